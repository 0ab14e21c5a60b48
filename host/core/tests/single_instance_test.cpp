/*
 * Checks three single-instance helpers. The first builds the instance name from the user and the
 * data folder. The second encodes and decodes the JSON message that carries links to the running
 * instance. The third builds the desktop entry that registers the app as the handler of its link
 * scheme. Messages are checked by round trip and also by hand-written inputs, so the decoder's
 * filtering and rejection rules are pinned apart from the encoder.
 */
#include "murvane/single_instance.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

TEST(SingleInstance, NameDependsOnUserAndDataFolder) {
  const std::string a = single_instance_name("ada", "/home/ada/.local/share/Murvane");
  EXPECT_EQ(a, single_instance_name("ada", "/home/ada/.local/share/Murvane"));
  EXPECT_NE(a, single_instance_name("bob", "/home/ada/.local/share/Murvane"));
  EXPECT_NE(a, single_instance_name("ada", "/tmp/other/Murvane"));
  // The name must begin with the fixed prefix and the user name; rfind from position 0 can only
  // match at the start, so this is a prefix check.
  EXPECT_EQ(a.rfind("murvane-ada-", 0), 0u);
  // A user name with a path separator and a space must not carry either character into the name.
  const std::string odd = single_instance_name("../x y", "/d");
  EXPECT_EQ(odd.find('/'), std::string::npos);
  EXPECT_EQ(odd.find(' '), std::string::npos);
}

TEST(SingleInstance, MessagesCarryOnlyMurvaneLinks) {
  // The scheme is matched without regard to case, and an upper-case link comes back unchanged.
  const std::vector<std::string> links = {"murvane://invite/XyZ", "MURVANE://auth?code=1"};
  EXPECT_EQ(decode_instance_message(encode_instance_message(links)), links);
  EXPECT_EQ(decode_instance_message(encode_instance_message({})), std::vector<std::string>{});

  struct Case {
    std::string_view message;
    std::optional<std::vector<std::string>> links;
  };
  // Entries that are not strings, or not links of this scheme, are dropped one by one and the
  // message stays valid. The whole message is refused when links is not an array, the top level is
  // not an object, the JSON is cut off or the input is empty.
  const Case cases[] = {
      {R"({"links":["https://x","murvane:x",3,null,"file:///etc/passwd"]})",
       std::vector<std::string>{"murvane:x"}},
      {R"({"links":"murvane:x"})", std::nullopt},
      {R"(["murvane:x"])", std::nullopt},
      {R"({"links":[)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_instance_message(c.message), c.links) << c.message;
  }
  // The string inside already reaches kInstanceMessageLimit, so the whole message is over the
  // limit and is refused even though it is well-formed.
  const std::string huge = R"({"links":[")" + std::string(kInstanceMessageLimit, 'a') + R"("]})";
  EXPECT_EQ(decode_instance_message(huge), std::nullopt);
}

TEST(SingleInstance, DesktopEntryFileNameCarriesOneSuffix) {
  // The suffix is added only when it is missing; a bare ".desktop" still gets one, so the stem is
  // never empty.
  EXPECT_EQ(desktop_entry_file_name("app.murvane.desktop"), "app.murvane.desktop");
  EXPECT_EQ(desktop_entry_file_name("org.example.Chat"), "org.example.Chat.desktop");
  EXPECT_EQ(desktop_entry_file_name(".desktop"), ".desktop.desktop");
}

TEST(SingleInstance, DesktopEntryQuotesTheExecutable) {
  const std::string entry =
      scheme_handler_desktop_entry("Murvane", "/opt/murvane/murvane", "murvane");
  EXPECT_EQ(entry,
            "[Desktop Entry]\nType=Application\nName=Murvane\n"
            "Exec=\"/opt/murvane/murvane\" %u\nTerminal=false\nNoDisplay=true\n"
            "MimeType=x-scheme-handler/murvane;\n");
  EXPECT_EQ(desktop_entry_exec_argument("/a b/c"), "\"/a b/c\"");
  // Inside the quotes a double quote, a dollar sign or a backtick each get two backslashes in
  // front, and a percent sign is doubled.
  EXPECT_EQ(desktop_entry_exec_argument("/a\"$`/100%"), R"("/a\\"\\$\\`/100%%")");
  EXPECT_EQ(desktop_entry_exec_argument("/a\\b"), R"("/a\\\\b")");
  // A newline becomes a space, so the Exec line stays a single line.
  EXPECT_EQ(desktop_entry_exec_argument("/a\nb"), "\"/a b\"");
}

}  // namespace
}  // namespace murvane
