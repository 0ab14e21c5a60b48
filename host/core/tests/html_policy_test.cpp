/*
 * Tests the helpers that put a Content-Security-Policy meta element into an HTML page. They cover
 * where it is inserted, which directives the meta copy may carry, and how its attribute is
 * escaped.
 */
#include "murvane/html_policy.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

constexpr std::string_view kMeta =
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'self'">)";

TEST(HtmlPolicy, PlacesMetaAsFirstChildOfHead) {
  struct Case {
    std::string_view html;
    std::string expected;
  };
  const std::string meta(kMeta);
  // The meta goes right after the first real head start tag, matched regardless of case and past a
  // quoted > inside its attributes. A head inside a comment does not count, and neither does a
  // header tag. Without a head, a new one is inserted after the html start tag, or at the very
  // start of the text.
  const Case cases[] = {
      {"<!doctype html><html><head><script src=/a.js></script></head></html>",
       "<!doctype html><html><head>" + meta + "<script src=/a.js></script></head></html>"},
      {"<!DOCTYPE html>\n<html lang=\"en\">\n  <HEAD data-x=\"a>b\">\n<title>x</title>",
       "<!DOCTYPE html>\n<html lang=\"en\">\n  <HEAD data-x=\"a>b\">" + meta +
           "\n<title>x</title>"},
      // A comment that mentions a head tag is not the head.
      {"<!-- <head> --><html><head></head>", "<!-- <head> --><html><head>" + meta + "</head>"},
      // No head tag: the meta goes before any content, inside an explicit head.
      {"<!doctype html><html><body><header>x</header></body></html>",
       "<!doctype html><html><head>" + meta + "</head><body><header>x</header></body></html>"},
      {"<header>x</header>", "<head>" + meta + "</head><header>x</header>"},
      {"", "<head>" + meta + "</head>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insert_policy_meta(c.html, "default-src 'self'"), c.expected) << c.html;
  }
}

TEST(HtmlPolicy, LeavesHeaderOnlyDirectivesOutOfTheMetaPolicy) {
  struct Case {
    std::string_view policy;
    std::string_view expected;
  };
  // frame-ancestors, sandbox and report-uri are dropped whatever their case. Empty directives
  // vanish, and spacing around semicolons is normalised to "; ".
  const Case cases[] = {
      {"default-src 'self'; frame-ancestors 'none'; img-src data:",
       "default-src 'self'; img-src data:"},
      {"Frame-Ancestors 'none';sandbox;report-uri /r; script-src 'self';", "script-src 'self'"},
      // Only whole directive names count.
      {"frame-ancestors-x a; sandboxed b", "frame-ancestors-x a; sandboxed b"},
      {" ; ;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_for_meta_element(c.policy), c.expected) << c.policy;

  const std::string html =
      insert_policy_meta("<head></head>", "object-src 'none'; frame-ancestors 'none'");
  EXPECT_EQ(
      html,
      R"(<head><meta http-equiv="Content-Security-Policy" content="object-src 'none'"></head>)");
}

TEST(HtmlPolicy, EscapesThePolicyForTheAttribute) {
  EXPECT_EQ(escape_html_attribute(R"(a"b<c>&d 'e')"), "a&quot;b&lt;c&gt;&amp;d 'e'");
  // A policy that tries to close the attribute and open a script stays inside the escaped content
  // value, so no script tag appears.
  const std::string html = insert_policy_meta("<head></head>", "x\"><script>alert(1)</script>");
  EXPECT_EQ(html.find("<script>"), std::string::npos);
}

}  // namespace
}  // namespace murvane
