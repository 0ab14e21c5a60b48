// Hub records as a client sends them: a byte stream cut into records at the
// record separator, each record read as a hub message.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "fuzz_check.hpp"
#include "hub/hub_protocol.hpp"
#include "json_depth.hpp"

namespace hub = murvane::service::hub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how the stream arrives: in reads of 1 to 64 bytes.
  const std::size_t chunk = data[0] % 64 + 1;
  const auto stream = murvane::fuzz::as_text(data + 1, size - 1);

  constexpr std::size_t kLimit = 2048;
  hub::RecordSplitter splitter(kLimit);
  std::string joined;
  bool overflow = false;
  for (std::size_t at = 0; at < stream.size() && !overflow; at += chunk) {
    auto result = splitter.feed(stream.substr(at, chunk));
    overflow = result.overflow;
    for (auto& record : result.records) {
      FUZZ_CHECK(record.size() <= kLimit);
      FUZZ_CHECK(record.find(hub::kRecordSeparator) == std::string::npos);
      joined += record;
      joined += hub::kRecordSeparator;

      auto parsed = hub::parse_message(record);
      if (auto* fault = std::get_if<hub::ProtocolFault>(&parsed)) {
        FUZZ_CHECK(!fault->message.empty());
        continue;
      }
      auto& message = std::get<hub::HubMessage>(parsed);
      if (auto* invocation = std::get_if<hub::Invocation>(&message)) {
        FUZZ_CHECK(invocation->arguments.is_array());
        // Nothing nested deeper than the hub's limit gets through to a method.
        FUZZ_CHECK(murvane::fuzz::json_depth(invocation->arguments) + 1 <= hub::kMaxNestingDepth);
        FUZZ_CHECK(!invocation->target.empty());
        // What the hub answers with: the completion names the invocation.
        if (invocation->invocation_id) {
          const auto answer =
              hub::completion_error_record(*invocation->invocation_id, invocation->target);
          FUZZ_CHECK(answer.back() == hub::kRecordSeparator);
          FUZZ_CHECK(std::holds_alternative<hub::HubMessage>(
              hub::parse_message(std::string_view(answer).substr(0, answer.size() - 1))));
        }
      } else if (auto* stream_call = std::get_if<hub::StreamInvocation>(&message)) {
        const auto answer = hub::completion_error_record(stream_call->invocation_id,
                                                         "cannot be invoked as a stream");
        FUZZ_CHECK(answer.back() == hub::kRecordSeparator);
      } else if (auto* close = std::get_if<hub::CloseMessage>(&message)) {
        const auto answer = hub::close_record(close->error, false);
        FUZZ_CHECK(answer.back() == hub::kRecordSeparator);
      }
    }
  }
  // Without an overflow, the records are the stream cut at its separators,
  // and whatever follows the last separator waits for more bytes.
  if (!overflow) {
    const auto last = stream.rfind(hub::kRecordSeparator);
    const std::size_t complete = last == std::string_view::npos ? 0 : last + 1;
    FUZZ_CHECK(joined == stream.substr(0, complete));
    FUZZ_CHECK(splitter.pending_bytes() == stream.size() - complete);
  }
  return 0;
}
