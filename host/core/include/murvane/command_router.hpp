#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murvane {

// Keys keep their insertion order: results and event payloads have a fixed key order.
using Json = nlohmann::ordered_json;

// How a command call ends: with a JSON value, or rejected with a plain text.
struct CommandOutcome {
  bool ok = false;
  Json value;         // when ok
  std::string error;  // when rejected

  static CommandOutcome resolve(Json value) { return {true, std::move(value), {}}; }
  static CommandOutcome reject(std::string text) { return {false, nullptr, std::move(text)}; }
};

enum class ArgumentType {
  Boolean,
  Text,
  Number,
  Object,
  TextMap,    // object whose values are all texts
  ByteArray,  // array of integers 0..255
};

struct ArgumentSpec {
  std::string name;
  ArgumentType type;
  bool nullable = false;  // null is accepted in place of a value
};

// Checks that every declared argument is present with its type. Undeclared
// keys are ignored. Returns the rejection text, or nothing when valid.
std::optional<std::string> validate_arguments(std::string_view command, const Json& arguments,
                                              std::span<const ArgumentSpec> specs);

// Dispatches bridge calls by exact command name. Handlers answer through the
// reply callback exactly once, at once or later (from the event loop).
class CommandRouter {
 public:
  using Reply = std::function<void(CommandOutcome)>;
  using Handler = std::function<void(const Json& arguments, Reply reply)>;

  void add(std::string name, std::vector<ArgumentSpec> arguments, Handler handler);
  bool has(std::string_view name) const;

  // Parses `arguments_json` (a JSON object; empty text counts as {}), checks
  // the name and the arguments, and runs the handler. Every failure before the
  // handler runs is answered with a rejection text.
  void dispatch(std::string_view name, std::string_view arguments_json, Reply reply) const;

 private:
  struct Command {
    std::vector<ArgumentSpec> arguments;
    Handler handler;
  };
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace murvane
