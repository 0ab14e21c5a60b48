#pragma once

// Custom emojis of servers and the files behind server pictures. Callers hold
// the connection and have checked rights.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::servers {

struct EmojiRow {
  std::string id;
  std::string server_id;
  std::string server_name;
  std::string name;
  std::string object_key;
  std::string image_url;
  bool is_animated = false;
};

std::vector<EmojiRow> emojis_of(db::Database& db, std::string_view server_id);
// The emojis of every server the user is a member of, by server and name.
std::vector<EmojiRow> emojis_of_member(db::Database& db, std::string_view user_id);
std::optional<EmojiRow> find_emoji(db::Database& db, std::string_view emoji_id);
// True when another emoji of the server has the name (letter case ignored).
bool emoji_name_taken(db::Database& db, std::string_view server_id, std::string_view name,
                      std::string_view except_id = {});
void insert_emoji(db::Database& db, const EmojiRow& emoji, std::string_view creator_id);
void rename_emoji(db::Database& db, std::string_view emoji_id, std::string_view name);
void delete_emoji(db::Database& db, std::string_view emoji_id);

// {id, name, imageUrl, isAnimated, isExternal, sourceServerName}
nlohmann::json emoji_json(const EmojiRow& emoji, bool is_external);

// Which server picture: the icon or the background.
enum class ServerPicture { Icon, Background };
// Sets (or with nothing, clears) the picture and answers the object key it
// replaced, whose file the caller deletes.
std::optional<std::string> set_server_picture(db::Database& db, std::string_view server_id,
                                              ServerPicture picture,
                                              std::optional<std::string_view> object_key,
                                              std::optional<std::string_view> url);

}  // namespace murvane::service::servers
