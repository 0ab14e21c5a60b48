// The first record of a hub connection: the handshake request.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.hpp"
#include "hub/hub_protocol.hpp"
#include "json_depth.hpp"

namespace hub = murvane::service::hub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto record = murvane::fuzz::as_text(data, size);
  const auto outcome = hub::parse_handshake(record);
  if (outcome.ok) {
    // Only the JSON protocol in version 1 is accepted.
    const auto request = nlohmann::json::parse(record, nullptr, false);
    FUZZ_CHECK(request.is_object());
    FUZZ_CHECK(request.at("protocol") == "json");
    FUZZ_CHECK(request.at("version") == 1);
    FUZZ_CHECK(murvane::fuzz::json_depth(request) <= hub::kMaxNestingDepth);
    return 0;
  }
  FUZZ_CHECK(!outcome.error.empty());
  // The refusal goes back to the client as one well-formed record, whatever
  // bytes the request held.
  const auto answer = hub::handshake_error_record(outcome.error);
  FUZZ_CHECK(answer.back() == hub::kRecordSeparator);
  const auto echoed = nlohmann::json::parse(answer.substr(0, answer.size() - 1), nullptr, false);
  FUZZ_CHECK(echoed.is_object() && echoed.contains("error") && echoed["error"].is_string());
  return 0;
}
