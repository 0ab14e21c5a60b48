/*
 * Turns the hub's text stream into records and back. RecordSplitter cuts incoming bytes at the
 * record separator under a size limit. parse_handshake checks the first record, and parse_message
 * turns each later one into a HubMessage or a ProtocolFault. Both parsers reject text nested
 * deeper than kMaxNestingDepth before the JSON parser sees it, and they report malformed JSON as a
 * value instead of throwing. The builders at the end render outgoing messages as compact JSON
 * followed by the separator.
 */
#include "hub/hub_protocol.hpp"

namespace murvane::service::hub {

using nlohmann::json;

// Returns the records that these bytes complete; an unfinished tail waits in pending_ for the next
// call. With a 10-byte limit, pending "abc" plus input "de", separator, "fgh" yields the record
// "abcde" and leaves "fgh" pending.
RecordSplitter::Result RecordSplitter::feed(std::string_view bytes) {
  Result result;
  // Once over the limit the splitter stays failed, and every later call only reports overflow.
  if (failed_) {
    result.overflow = true;
    return result;
  }
  while (!bytes.empty()) {
    const auto separator = bytes.find(kRecordSeparator);
    const std::string_view head =
        separator == std::string_view::npos ? bytes : bytes.substr(0, separator);
    // The limit covers record text without its separator and is checked before the separator
    // arrives, so a record that never ends fails as soon as it passes the limit; with a limit of
    // 10, exactly 10 bytes still pass.
    if (pending_.size() + head.size() > max_record_bytes_) {
      failed_ = true;
      pending_.clear();
      // Releases the memory of the discarded partial record.
      pending_.shrink_to_fit();
      result.overflow = true;
      return result;
    }
    if (separator == std::string_view::npos) {
      pending_.append(head);
      break;
    }
    // With nothing pending, the record is copied straight from the input.
    if (pending_.empty()) {
      result.records.emplace_back(head);
    } else {
      pending_.append(head);
      result.records.push_back(std::move(pending_));
      // Cleared after the move, since a moved-from string is only valid, not necessarily empty.
      pending_.clear();
    }
    // Drops the record and the separator after it.
    bytes.remove_prefix(separator + 1);
  }
  return result;
}

namespace {

// Whether arrays and objects in the JSON text nest deeper than `limit`
// (brackets inside strings do not count).
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  // One pass counting brackets: with a limit of 2, [[[1]]] returns true at the third bracket,
  // while three brackets inside a quoted string return false.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

json parse_object(std::string_view record) {
  // Too-deep text gives a discarded value, just as a failed parse does, so callers see either one
  // as not an object.
  if (nests_deeper_than(record, kMaxNestingDepth)) return json(json::value_t::discarded);
  json parsed = json::parse(record, nullptr, /*allow_exceptions=*/false);
  return parsed;
}

std::string with_separator(const json& value) {
  // Compact output; invalid UTF-8 in strings is replaced instead of throwing, so echoing a
  // client's text cannot make building a record fail.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  text += kRecordSeparator;
  return text;
}

}  // namespace

// Accepts only protocol "json" at version 1 and ignores other keys; version 2 gives the
// unsupported-version error, and a string version counts as missing.
HandshakeOutcome parse_handshake(std::string_view record) {
  const json request = parse_object(record);
  if (!request.is_object()) return {false, "The handshake request is not a JSON object."};
  const auto protocol = request.find("protocol");
  const auto version = request.find("version");
  if (protocol == request.end() || !protocol->is_string()) {
    return {false, "The handshake request has no 'protocol'."};
  }
  if (version == request.end() || !version->is_number_integer()) {
    return {false, "The handshake request has no 'version'."};
  }
  const auto name = protocol->get<std::string>();
  if (name != "json") return {false, "The protocol '" + name + "' is not supported."};
  if (version->get<std::int64_t>() != 1) {
    return {false,
            "The server does not support version " + version->dump() + " of the 'json' protocol."};
  }
  return {true, {}};
}

std::variant<HubMessage, ProtocolFault> parse_message(std::string_view record) {
  if (nests_deeper_than(record, kMaxNestingDepth)) {
    return ProtocolFault{"A message nests deeper than " + std::to_string(kMaxNestingDepth) +
                         " levels."};
  }
  // Parsed without exceptions; a failure shows up as a discarded value.
  const json message = json::parse(record, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return ProtocolFault{"A message is not valid JSON."};
  if (!message.is_object()) return ProtocolFault{"A message is not a JSON object."};
  const auto type_field = message.find("type");
  if (type_field == message.end() || !type_field->is_number_integer()) {
    return ProtocolFault{"A message has no integer 'type'."};
  }
  const std::int64_t type = type_field->get<std::int64_t>();

  // Missing and null both mean no value; any other non-string is a fault.
  const auto optional_text =
      [&](const char* name) -> std::variant<std::optional<std::string>, ProtocolFault> {
    const auto it = message.find(name);
    if (it == message.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) {
      return ProtocolFault{std::string("The field '") + name + "' must be a string."};
    }
    return std::optional<std::string>{it->get<std::string>()};
  };

  switch (type) {
    case static_cast<int>(MessageType::kInvocation):
    case static_cast<int>(MessageType::kStreamInvocation): {
      auto id = optional_text("invocationId");
      if (auto* fault = std::get_if<ProtocolFault>(&id)) return *fault;
      auto invocation_id = std::get<std::optional<std::string>>(std::move(id));
      const auto target = message.find("target");
      // An empty target counts as missing.
      if (target == message.end() || !target->is_string() ||
          target->get_ref<const std::string&>().empty()) {
        return ProtocolFault{"An invocation has no 'target'."};
      }
      const auto arguments = message.find("arguments");
      if (arguments == message.end() || !arguments->is_array()) {
        return ProtocolFault{"An invocation has no 'arguments' array."};
      }
      const auto streams = message.find("streamIds");
      // streamIds may be absent, null or an array; has_stream_ids below is true only for a
      // non-empty array.
      if (streams != message.end() && !streams->is_null() && !streams->is_array()) {
        return ProtocolFault{"The field 'streamIds' must be an array."};
      }
      if (type == static_cast<int>(MessageType::kStreamInvocation)) {
        // A stream invocation keeps only its id and target; its arguments are checked and then
        // dropped.
        if (!invocation_id) return ProtocolFault{"A stream invocation has no 'invocationId'."};
        return HubMessage{StreamInvocation{std::move(*invocation_id), target->get<std::string>()}};
      }
      return HubMessage{
          Invocation{std::move(invocation_id), target->get<std::string>(), *arguments,
                     streams != message.end() && streams->is_array() && !streams->empty()}};
    }
    // These are checked for a string invocationId and then ignored.
    case static_cast<int>(MessageType::kStreamItem):
    case static_cast<int>(MessageType::kCompletion):
    case static_cast<int>(MessageType::kCancelInvocation): {
      const auto id = message.find("invocationId");
      if (id == message.end() || !id->is_string()) {
        return ProtocolFault{"A message of type " + std::to_string(type) +
                             " has no 'invocationId'."};
      }
      return HubMessage{IgnoredMessage{static_cast<MessageType>(type)}};
    }
    case static_cast<int>(MessageType::kAck):
    // These are checked for an integer sequenceId and then ignored.
    case static_cast<int>(MessageType::kSequence): {
      const auto sequence = message.find("sequenceId");
      if (sequence == message.end() || !sequence->is_number_integer()) {
        return ProtocolFault{"A message of type " + std::to_string(type) + " has no 'sequenceId'."};
      }
      return HubMessage{IgnoredMessage{static_cast<MessageType>(type)}};
    }
    // A ping carries nothing to check.
    case static_cast<int>(MessageType::kPing):
      return HubMessage{PingMessage{}};
    case static_cast<int>(MessageType::kClose): {
      auto error = optional_text("error");
      if (auto* fault = std::get_if<ProtocolFault>(&error)) return *fault;
      return HubMessage{CloseMessage{std::get<std::optional<std::string>>(std::move(error))}};
    }
    default:
      // Type 99, for instance, yields "Unknown message type: 99."
      return ProtocolFault{"Unknown message type: " + std::to_string(type) + "."};
  }
}

// Success is an empty JSON object followed by the separator.
std::string handshake_success_record() { return std::string("{}") + kRecordSeparator; }

std::string handshake_error_record(std::string_view error) {
  return with_separator({{"error", error}});
}

std::string ping_record() { return with_separator({{"type", 6}}); }

// error and allowReconnect are left out when absent or false.
std::string close_record(std::optional<std::string_view> error, bool allow_reconnect) {
  json message = {{"type", 7}};
  if (error) message["error"] = *error;
  if (allow_reconnect) message["allowReconnect"] = true;
  return with_separator(message);
}

std::string completion_record(std::string_view invocation_id) {
  return with_separator({{"type", 3}, {"invocationId", invocation_id}});
}

std::string completion_result_record(std::string_view invocation_id, const json& result) {
  return with_separator({{"type", 3}, {"invocationId", invocation_id}, {"result", result}});
}

std::string completion_error_record(std::string_view invocation_id, std::string_view error) {
  return with_separator({{"type", 3}, {"invocationId", invocation_id}, {"error", error}});
}

std::string invocation_record(std::string_view target, const json& arguments) {
  return with_separator({{"type", 1}, {"target", target}, {"arguments", arguments}});
}

}  // namespace murvane::service::hub
