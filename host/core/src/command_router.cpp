/*
 * Holds named commands, each with an argument spec list and a handler. dispatch looks up the name,
 * parses the JSON arguments and validates them against the specs, then calls the handler with the
 * reply callback. Each failure before the handler replies once with a rejection and returns.
 */
#include "murvane/command_router.hpp"

namespace murvane {
namespace {

std::string_view type_name(ArgumentType type) {
  switch (type) {
    case ArgumentType::Boolean:
      return "a boolean";
    case ArgumentType::Text:
      return "a text";
    case ArgumentType::Number:
      return "a number";
    case ArgumentType::Object:
      return "an object";
    case ArgumentType::TextMap:
      return "an object of texts";
    case ArgumentType::ByteArray:
      return "an array of bytes (0-255)";
  }
  return "a value";
}

// A TextMap passes if it is an empty object, and a ByteArray passes if it is an empty array.
// Negative or fractional numbers fail is_number_unsigned, so [0, 255] passes while [-1] and [256]
// fail.
bool has_type(const Json& value, ArgumentType type) {
  switch (type) {
    case ArgumentType::Boolean:
      return value.is_boolean();
    case ArgumentType::Text:
      return value.is_string();
    case ArgumentType::Number:
      return value.is_number();
    case ArgumentType::Object:
      return value.is_object();
    case ArgumentType::TextMap:
      if (!value.is_object()) return false;
      for (const auto& item : value.items()) {
        if (!item.value().is_string()) return false;
      }
      return true;
    case ArgumentType::ByteArray:
      if (!value.is_array()) return false;
      for (const auto& item : value) {
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

// Checks the specs in order and reports only the first failure. Keys that no spec names are
// accepted. A nullable spec allows a null value, but the key must still be present.
std::optional<std::string> validate_arguments(std::string_view command, const Json& arguments,
                                              std::span<const ArgumentSpec> specs) {
  if (!arguments.is_object()) {
    return "invalid arguments for command " + std::string(command) + ": expected a JSON object";
  }
  for (const auto& spec : specs) {
    const auto it = arguments.find(spec.name);
    if (it == arguments.end()) {
      return "invalid arguments for command " + std::string(command) + ": missing " + spec.name;
    }
    if (spec.nullable && it->is_null()) continue;
    if (!has_type(*it, spec.type)) {
      return "invalid arguments for command " + std::string(command) + ": " + spec.name +
             " must be " + std::string(type_name(spec.type));
    }
  }
  return std::nullopt;
}

void CommandRouter::add(std::string name, std::vector<ArgumentSpec> arguments, Handler handler) {
  // Adding a name that is already registered replaces the earlier command.
  commands_[std::move(name)] = Command{std::move(arguments), std::move(handler)};
}

bool CommandRouter::has(std::string_view name) const {
  return commands_.find(name) != commands_.end();
}

void CommandRouter::dispatch(std::string_view name, std::string_view arguments_json,
                             Reply reply) const {
  const auto it = commands_.find(name);
  if (it == commands_.end()) {
    reply(CommandOutcome::reject("unknown command: " + std::string(name)));
    return;
  }
  // Empty argument text counts as an empty object, so commands without specs can be called without
  // arguments.
  Json arguments = Json::object();
  if (!arguments_json.empty()) {
    // Parsing without exceptions returns a discarded value on malformed input, which is checked
    // next.
    arguments = Json::parse(arguments_json, nullptr, /*allow_exceptions=*/false);
    if (arguments.is_discarded()) {
      reply(CommandOutcome::reject("invalid arguments for command " + std::string(name) +
                                   ": malformed JSON"));
      return;
    }
  }
  if (auto error = validate_arguments(name, arguments, it->second.arguments)) {
    reply(CommandOutcome::reject(std::move(*error)));
    return;
  }
  // Only exceptions derived from std::exception are turned into a rejection; any other exception
  // propagates.
  try {
    it->second.handler(arguments, reply);
  } catch (const std::exception& e) {
    // A handler that throws has not replied; the call must still end.
    reply(CommandOutcome::reject("command " + std::string(name) + " failed: " + e.what()));
  }
}

}  // namespace murvane
