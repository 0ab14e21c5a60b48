/*
 * Tests the two multipart/form-data entry points: multipart_boundary pulls the boundary out of a
 * Content-Type value, and parse_multipart splits a body on that boundary into parts, each with a
 * name, its content and an optional file name and content type. A refused input gives an empty
 * optional rather than a list. MultipartLimits caps the number of parts and the size of each
 * part's header block.
 */
#include "files/multipart.hpp"

#include <gtest/gtest.h>

namespace murvane::service::files {
namespace {

TEST(MultipartBoundary, ReadsTheBoundaryParameter) {
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=abc"), "abc");
  // The media type and parameter names match whatever their case, and quotes let the value hold a
  // space and a colon.
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data;boundary=\"a b:c\""), "a b:c");
  EXPECT_EQ(multipart_boundary("multipart/form-data; charset=utf-8; BOUNDARY=x-y"), "x-y");
  EXPECT_FALSE(multipart_boundary("multipart/mixed; boundary=abc"));
  EXPECT_FALSE(multipart_boundary("application/json"));
  EXPECT_FALSE(multipart_boundary("multipart/form-data"));
  // An empty value, an unclosed quote and a value longer than the 70 characters RFC 2046 allows
  // for a boundary all give no boundary.
  EXPECT_FALSE(multipart_boundary("multipart/form-data; boundary="));
  EXPECT_FALSE(multipart_boundary("multipart/form-data; boundary=\"unclosed"));
  EXPECT_FALSE(multipart_boundary("multipart/form-data; boundary=" + std::string(71, 'a')));
}

TEST(Multipart, SplitsFieldsAndFiles) {
  using namespace std::string_literals;
  // The s suffix makes the whole joined literal one std::string, so the NUL byte in the file
  // content and everything after it are kept.
  const std::string body =
      "preamble to ignore\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"key\"\r\n"
      "\r\n"
      "avatar_1\r\n"
      "--XyZ  \r\n"  // transport padding after a delimiter is allowed
      "content-disposition: form-data; name=\"empty\"\r\n"
      "\r\n"
      "\r\n"
      "--XyZ\r\n"
      // Browsers percent-encode '"' in names; a backslash stands for itself.
      "Content-Disposition: form-data; name=\"file\"; filename=\"a %22b%22\\c.png\"\r\n"
      "Content-Type: image/png\r\n"
      "\r\n"
      "\x89PNG\r\n--XyNot a boundary\r\n\0binary\r\n"
      "--XyZ--\r\n"
      "epilogue"s;
  // The CRLF before each delimiter belongs to the delimiter, so contents end without it, and the
  // line that only starts with the boundary text stays inside the file content.
  const auto parts = parse_multipart(body, "XyZ");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].name, "key");
  EXPECT_EQ((*parts)[0].content, "avatar_1");
  EXPECT_FALSE((*parts)[0].file_name);
  EXPECT_EQ((*parts)[1].name, "empty");
  EXPECT_EQ((*parts)[1].content, "");
  EXPECT_EQ((*parts)[2].name, "file");
  EXPECT_EQ((*parts)[2].file_name, "a %22b%22\\c.png");
  EXPECT_EQ((*parts)[2].content_type, "image/png");
  EXPECT_EQ((*parts)[2].content, "\x89PNG\r\n--XyNot a boundary\r\n\0binary"s);
}

// Every byte value, including CR, LF and '-', must pass through unchanged when no full delimiter
// follows it.
TEST(Multipart, BinaryContentKeepsEveryByte) {
  std::string content;
  for (int i = 0; i < 256; ++i) content += static_cast<char>(i);
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x\"\r\n\r\n" + content +
      "\r\n--b--";
  const auto parts = parse_multipart(body, "b");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].content, content);
}

TEST(Multipart, RefusesMalformedBodies) {
  const std::string ok_part = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"empty", ""},
      {"no boundary at all", "just text"},
      {"never closed", ok_part},
      {"cut inside a part", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nval"},
      {"no CRLF after delimiter", "--bX\r\n\r\n--b--"},
      {"headers never end", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n--b--"},
      {"no disposition", "--b\r\nContent-Type: text/plain\r\n\r\nv\r\n--b--"},
      {"empty header block", "--b\r\n\r\nv\r\n--b--"},
      {"not form-data", "--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nv\r\n--b--"},
      {"no name", "--b\r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\nv\r\n--b--"},
      {"empty name", "--b\r\nContent-Disposition: form-data; name=\"\"\r\n\r\nv\r\n--b--"},
      {"unclosed quote", "--b\r\nContent-Disposition: form-data; name=\"a\r\n\r\nv\r\n--b--"},
      {"header without colon", "--b\r\nContent-Disposition form-data\r\n\r\nv\r\n--b--"},
      {"two dispositions",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Disposition: form-data; "
       "name=\"c\"\r\n\r\nv\r\n--b--"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_multipart(c.body, "b")) << c.name;
  }
  // The same part with a closing delimiter parses, so the never closed case fails only for lacking
  // it; an empty boundary is refused even then.
  EXPECT_TRUE(parse_multipart(ok_part + "--b--", "b"));
  EXPECT_FALSE(parse_multipart(ok_part + "--b--", ""));
}

TEST(Multipart, EnforcesLimits) {
  std::string body;
  for (int i = 0; i < 5; ++i) {
    body +=
        "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nv\r\n";
  }
  body += "--b--";
  // max_parts is inclusive: five parts pass with a cap of five and fail with a cap of four.
  EXPECT_TRUE(parse_multipart(body, "b", MultipartLimits{.max_parts = 5}));
  EXPECT_FALSE(parse_multipart(body, "b", MultipartLimits{.max_parts = 4}));

  const std::string long_header =
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\nX-Pad: " + std::string(100, 'p') +
      "\r\n\r\nv\r\n--b--";
  // A 100-byte header line passes with the default limits but not once the header block is capped
  // at 64 bytes.
  EXPECT_TRUE(parse_multipart(long_header, "b"));
  EXPECT_FALSE(parse_multipart(long_header, "b",
                               MultipartLimits{.max_parts = 32, .max_part_header_bytes = 64}));
}

}  // namespace
}  // namespace murvane::service::files
