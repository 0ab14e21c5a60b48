// Bridge calls from the web view: a command name and its arguments as JSON
// text, checked against the command's declared arguments before it runs.
// Input: the name, a NUL, the arguments.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "murvane/command_router.hpp"

using murvane::ArgumentType;
using murvane::CommandOutcome;
using murvane::Json;

namespace {

// Declarations given both to the router and to matches, so the router's acceptance is compared
// with an independent reading of the same specs.
const std::vector<murvane::ArgumentSpec> kUpload = {{"url", ArgumentType::Text},
                                                    {"fields", ArgumentType::TextMap},
                                                    {"bytes", ArgumentType::ByteArray},
                                                    {"name", ArgumentType::Text, true}};
const std::vector<murvane::ArgumentSpec> kNotify = {{"options", ArgumentType::Object},
                                                    {"delay", ArgumentType::Number, true},
                                                    {"silent", ArgumentType::Boolean}};

// The declared arguments, checked here without the router's help.
bool matches(const Json& arguments, const std::vector<murvane::ArgumentSpec>& specs) {
  // Every declared argument must be present, while undeclared extra keys are not looked at and so
  // pass; a null passes only for a nullable spec, before its type is tested.
  for (const auto& spec : specs) {
    const auto it = arguments.find(spec.name);
    if (it == arguments.end()) return false;
    if (spec.nullable && it->is_null()) continue;
    switch (spec.type) {
      case ArgumentType::Boolean:
        if (!it->is_boolean()) return false;
        break;
      case ArgumentType::Text:
        if (!it->is_string()) return false;
        break;
      case ArgumentType::Number:
        if (!it->is_number()) return false;
        break;
      case ArgumentType::Object:
        if (!it->is_object()) return false;
        break;
      // Any object whose values are all strings, including an empty object.
      case ArgumentType::TextMap:
        if (!it->is_object()) return false;
        for (const auto& [key, value] : it->items()) {
          if (!value.is_string()) return false;
        }
        break;
      // An array of integers from 0 to 255, so 256, -1 or 1.5 fail and an empty array passes.
      case ArgumentType::ByteArray:
        if (!it->is_array()) return false;
        for (const auto& item : *it) {
          if (!item.is_number_integer() || item.get<std::int64_t>() < 0 ||
              item.get<std::int64_t>() > 255) {
            return false;
          }
        }
        break;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // At most two parts: the first NUL ends the name and later NULs stay in the argument text;
  // without a NUL the arguments are empty.
  const auto input = murvane::fuzz::split_at_nul(murvane::fuzz::as_text(data, size), 2);
  const std::string_view name = input[0];
  const std::string_view arguments = input.size() > 1 ? input[1] : std::string_view{};

  // Built once per process and reused for every input; handlers echo their arguments as the
  // result, and fail throws so the router's handling of a throwing handler is exercised too.
  static const murvane::CommandRouter router = [] {
    murvane::CommandRouter r;
    const auto echo = [](const Json& args, const murvane::CommandRouter::Reply& reply) {
      reply(CommandOutcome::resolve(args));
    };
    r.add("upload", kUpload, echo);
    r.add("notify", kNotify, echo);
    r.add("ping", {}, echo);
    r.add("fail", {}, [](const Json&, const murvane::CommandRouter::Reply&) {
      throw std::runtime_error("handler failed");
    });
    return r;
  }();

  // Counting replies lets the check below catch a dispatch that replies twice or never, including
  // when the handler throws.
  int replies = 0;
  CommandOutcome outcome;
  router.dispatch(name, arguments, [&](CommandOutcome o) {
    ++replies;
    outcome = std::move(o);
  });
  FUZZ_CHECK(replies == 1);
  // A failure must carry an error text; failing outcomes are checked no further.
  if (!outcome.ok) {
    FUZZ_CHECK(!outcome.error.empty());
    return 0;
  }
  // The handler ran, so the call named a command and met its declaration.
  FUZZ_CHECK(name == "upload" || name == "notify" || name == "ping");
  // The echoed value is the argument text as parsed, which must be an object.
  FUZZ_CHECK(outcome.value.is_object());
  // Whatever upload or notify call the router let through must also satisfy the declaration
  // checked independently; ping declares nothing, so it has nothing to compare.
  if (name == "upload") FUZZ_CHECK(matches(outcome.value, kUpload));
  if (name == "notify") FUZZ_CHECK(matches(outcome.value, kNotify));
  return 0;
}
