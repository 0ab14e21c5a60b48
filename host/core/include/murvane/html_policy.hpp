#pragma once

#include <string>
#include <string_view>

namespace murvane {

// Escapes text for a double-quoted HTML attribute value.
std::string escape_html_attribute(std::string_view text);

// The policy without the directives a <meta> element cannot carry
// (frame-ancestors, report-uri, sandbox), directives kept in their order.
std::string policy_for_meta_element(std::string_view policy);

// Returns the page with a <meta http-equiv="Content-Security-Policy"> element
// placed as the first child of <head>, ahead of every script and style sheet.
// A page without a <head> tag gets the element right after the doctype and the
// <html> tag, where the parser puts it into the implied head. Directives that
// only a response header can carry are left out (see policy_for_meta_element).
std::string insert_policy_meta(std::string_view html, std::string_view policy);

}  // namespace murvane
