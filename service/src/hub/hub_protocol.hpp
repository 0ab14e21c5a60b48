#pragma once

// The SignalR hub protocol in its JSON form: records of JSON text, each ended
// by the record separator 0x1E; a handshake request opens the conversation.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace murvane::service::hub {

inline constexpr char kRecordSeparator = '\x1e';

// No hub method takes values nested deeper than this. Deeper records are
// refused before parsing: copying or writing out a JSON value recurses once
// per level, and a megabyte of brackets would exhaust a thread's stack.
inline constexpr std::size_t kMaxNestingDepth = 64;

// Splits a byte stream into records at the record separator. Bytes after the
// last separator are kept until more arrive; a record that grows past the
// limit without its separator is a protocol fault.
class RecordSplitter {
 public:
  explicit RecordSplitter(std::size_t max_record_bytes) : max_record_bytes_(max_record_bytes) {}

  struct Result {
    std::vector<std::string> records;  // complete records, without the separator
    bool overflow = false;             // a record passed the limit; nothing more can be read
  };

  Result feed(std::string_view bytes);
  std::size_t pending_bytes() const { return pending_.size(); }

 private:
  std::size_t max_record_bytes_;
  std::string pending_;
  bool failed_ = false;
};

// The client's first record: {"protocol":"json","version":1}.
struct HandshakeOutcome {
  bool ok = false;
  std::string error;  // set when !ok, sent back to the client
};
HandshakeOutcome parse_handshake(std::string_view record);

enum class MessageType : int {
  kInvocation = 1,
  kStreamItem = 2,
  kCompletion = 3,
  kStreamInvocation = 4,
  kCancelInvocation = 5,
  kPing = 6,
  kClose = 7,
  kAck = 8,
  kSequence = 9,
};

struct Invocation {
  std::optional<std::string> invocation_id;  // none: the client wants no completion
  std::string target;
  nlohmann::json arguments;  // always an array
  bool has_stream_ids = false;
};

struct StreamInvocation {
  std::string invocation_id;
  std::string target;
};

// Client messages the hub reads but has nothing to do for (stream items,
// completions, cancellations, acks and sequence messages: this hub neither
// streams nor invokes the client with results).
struct IgnoredMessage {
  MessageType type;
};

struct PingMessage {};

struct CloseMessage {
  std::optional<std::string> error;
};

using HubMessage =
    std::variant<Invocation, StreamInvocation, IgnoredMessage, PingMessage, CloseMessage>;

// A record that breaks the protocol (not JSON, not an object, an unknown type,
// a required field missing or of the wrong kind). The connection cannot go on.
struct ProtocolFault {
  std::string message;
};

std::variant<HubMessage, ProtocolFault> parse_message(std::string_view record);

// Ready-to-send records, separator included.
std::string handshake_success_record();
std::string handshake_error_record(std::string_view error);
std::string ping_record();
std::string close_record(std::optional<std::string_view> error, bool allow_reconnect);
std::string completion_record(std::string_view invocation_id);  // a method without a result
std::string completion_result_record(std::string_view invocation_id, const nlohmann::json& result);
std::string completion_error_record(std::string_view invocation_id, std::string_view error);
std::string invocation_record(std::string_view target, const nlohmann::json& arguments);

}  // namespace murvane::service::hub
