// Slash commands of the built-in bot: the bot answers in the channel.

#include <sodium.h>

#include <cctype>

#include "messages/content_rules.hpp"
#include "messages/message_access.hpp"
#include "messages/message_store.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"
#include "servers/server_setup.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;

// A roll with no arguments uses six sides; a given count must lie in 2..kMaxDieSides.
constexpr std::int64_t kDefaultDieSides = 6;
constexpr std::int64_t kMaxDieSides = 1000;

// The command's name, the key of the bot that answers it, and the name shown as the answer's
// author.
struct StoredCommand {
  std::string name;
  std::string bot_key;
  std::string bot_name;
};

std::optional<StoredCommand> find_command(db::Database& db, std::string_view server_id,
                                          std::string_view command_id) {
  // Filtering by server_id as well as id makes a command id from another server find nothing,
  // which execute_command turns into a 404.
  auto stmt = db.prepare(
      "SELECT name, bot_key, bot_display_name FROM server_commands WHERE id = ? AND "
      "server_id = ?");
  stmt.bind(1, command_id).bind(2, server_id);
  if (!stmt.step()) return std::nullopt;
  return StoredCommand{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2)};
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text after "/name", or nothing when the input does not begin with the
// command's name (any letter case) followed by white space or the end.
std::optional<std::string> arguments_of(std::string_view input, std::string_view name) {
  // The size check guarantees that input[i + 1] exists. For example, name "roll" with input "/ROLL
  // 20" matches case-insensitively, leaves " 20" and returns "20". "/rolling" fails because 'i' is
  // not white space, and "/roll" alone returns empty.
  if (input.size() < name.size() + 1 || input[0] != '/') return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(input[i + 1])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return std::nullopt;
    }
  }
  const auto rest_text = input.substr(name.size() + 1);
  if (!rest_text.empty() && !is_space(rest_text.front())) return std::nullopt;
  return std::string(rest::trim(rest_text));
}

[[noreturn]] void invalid_arguments(std::string message) {
  fail(bhttp::status::bad_request, "messages.command_validation_failed", std::move(message));
}

// The demo bot's answer to one of its commands.
std::string demo_bot_answer(std::string_view name, const std::string& arguments,
                            const std::string& user_id) {
  const std::string who = "<@" + user_id + ">";
  if (name == "roll") {
    std::int64_t sides = kDefaultDieSides;
    // Text that is not wholly an integer, such as "20x" where stoll uses only two characters, or a
    // value stoll cannot convert, becomes 0 and falls into the range error below.
    if (!arguments.empty()) {
      try {
        std::size_t used = 0;
        sides = std::stoll(arguments, &used);
        if (used != arguments.size()) sides = 0;
      } catch (const std::exception&) {
        sides = 0;
      }
      if (sides < 2 || sides > kMaxDieSides) {
        invalid_arguments("A die needs 2 to " + std::to_string(kMaxDieSides) + " sides.");
      }
    }
    // randombytes_uniform yields 0..sides-1, so adding 1 gives 1..sides; sides fits in uint32
    // because it lies in 2..1000 here.
    const auto roll = 1 + randombytes_uniform(static_cast<std::uint32_t>(sides));
    return who + " rolled " + std::to_string(roll) + " (1-" + std::to_string(sides) + ").";
  }
  if (name == "flip") {
    return who + " flipped " + (randombytes_uniform(2) == 0 ? "heads." : "tails.");
  }
  if (name == "echo") {
    if (arguments.empty()) invalid_arguments("Tell the bot what to repeat.");
    // echo posts the trimmed arguments as the whole message, without naming the user.
    return arguments;
  }
  // fail throws, so any other command name of the demo bot ends in this 404 and no value is
  // returned.
  fail(bhttp::status::not_found, "messages.command_target_not_found",
       "No bot answers this command.");
}

http::Response execute_command(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto body = rest::JsonBody::parse(ctx.request);
  const auto command_id = body.required_text("commandId");
  servers::require_uuid(command_id, "commandId");
  // rawInput goes through the same rules as message content, so it is trimmed and a missing or
  // null value reads as empty.
  const auto raw_input =
      checked_content(body.value().contains("rawInput") ? &body.value().at("rawInput") : nullptr);
  if (raw_input.empty()) {
    fail(bhttp::status::bad_request, "messages.command_format_invalid",
         "A command begins with a slash and its name.");
  }

  std::string message_id;
  // Access, command lookup, name match, bot key and the bot's answer are all checked before
  // take_send_budget, so a refused command spends nothing from the send budget.
  s.db.transaction([&](db::Database& db) {
    const auto access = require_channel(db, channel_id, user_id);
    require_may_post(db, access);
    const auto command = find_command(db, access.channel.server_id, command_id);
    if (!command) {
      fail(bhttp::status::not_found, "messages.command_target_not_found",
           "This command is not offered in this server.");
    }
    const auto arguments = arguments_of(raw_input, command->name);
    if (!arguments) {
      fail(bhttp::status::bad_request, "messages.command_name_mismatch",
           "The text does not begin with /" + command->name + ".",
           {{"commandName", command->name}});
    }
    if (command->bot_key != servers::kDemoBotKey) {
      fail(bhttp::status::not_found, "messages.command_target_not_found",
           "No bot answers this command.");
    }
    NewMessage answer;
    answer.channel_id = channel_id;
    // The stored author is derived from the bot key, not from the user who typed the command.
    answer.author_id = bot_author_id(command->bot_key);
    answer.bot_name = command->bot_name;
    answer.content = demo_bot_answer(command->name, *arguments, user_id);
    answer.created_at = rest::now_iso();
    take_send_budget(s, user_id);
    message_id = insert_message(db, answer);
  });
  // The record is built after the transaction, with attachment addresses lasting record_url_ttl,
  // and it reaches the channel's readers as NewMessage; the caller receives no record in the
  // response.
  const auto record = s.db.with_connection([&](db::Database& db) {
    return message_record(db, message_id, [&s](std::string_view id) {
      return s.attachment_url(id, s.settings.record_url_ttl);
    });
  });
  s.to_channel_readers(channel_id, "NewMessage", record);
  return no_content(ctx);
}

}  // namespace

void add_command_routes(http::Router& router, MessageServices& s) {
  // The 64 KiB body limit is set for this route alone.
  router.add(
      bhttp::verb::post, "/api/channels/{channelId}/interactions/commands",
      [&s](const http::RequestContext& ctx) { return execute_command(s, ctx); },
      http::RouteOptions{.max_body_bytes = 64 * 1024});
}

}  // namespace murvane::service::messages
