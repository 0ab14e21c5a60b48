/*
 * Tests for the multipart builder and its helpers. Each form is read back with parse_multipart,
 * which splits the body on the delimiter from the content type, parses each part's header lines
 * and picks name and filename from Content-Disposition, so the checks are on what a reader sees.
 * Scripted boundary generators drive the collision, give-up and bad-boundary cases. Separate tests
 * cover media type validation, content type lookup and the shape of random_boundary.
 */
#include "murvane/transfer/multipart_form.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "murvane/transfer/messages.h"

namespace murvane::transfer {
namespace {

// A small multipart/form-data reader written against RFC 7578, independent of
// the builder, so that the tests check what a server would read.
struct ParsedPart {
  // The headers in the order they were written, as name and value split at the first ": ".
  std::vector<std::pair<std::string, std::string>> headers;
  std::string name;
  std::optional<std::string> filename;
  std::string content;
};

// The marker begins with "; ", so looking up "name" never matches inside "filename". The value
// ends at the next quote; nothing is unescaped, so an escaped name is returned in its escaped
// form.
std::optional<std::string> quoted_param(const std::string& disposition, const std::string& key) {
  const std::string marker = "; " + key + "=\"";
  const std::size_t at = disposition.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + marker.size();
  const std::size_t end = disposition.find('"', start);
  if (end == std::string::npos) return std::nullopt;
  return disposition.substr(start, end - start);
}

std::optional<std::vector<ParsedPart>> parse_multipart(const std::string& body,
                                                       const std::string& content_type) {
  const std::string prefix = "multipart/form-data; boundary=";
  // rfind at position 0 is a starts-with test.
  if (content_type.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string delimiter = "--" + content_type.substr(prefix.size());
  // The body must start with the first delimiter; no preamble is accepted.
  if (body.rfind(delimiter + "\r\n", 0) != 0) return std::nullopt;
  std::vector<ParsedPart> parts;
  std::size_t pos = delimiter.size() + 2;
  while (true) {
    // A part's header block ends at its first blank line.
    const std::size_t header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string::npos) return std::nullopt;
    ParsedPart part;
    std::size_t line_start = pos;
    while (line_start < header_end) {
      std::size_t line_end = body.find("\r\n", line_start);
      // The last header line's CRLF is the start of the blank line, so its end is header_end and
      // the next start passes it, ending the loop.
      if (line_end > header_end) line_end = header_end;
      const std::string line = body.substr(line_start, line_end - line_start);
      const std::size_t colon = line.find(": ");
      // A header line without ": " fails the whole parse, so stray CR or LF in a header shows up
      // as a failed read.
      if (colon == std::string::npos) return std::nullopt;
      part.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
      line_start = line_end + 2;
    }
    const std::size_t content_start = header_end + 4;
    // A part's content runs up to CRLF and the delimiter, which is why the builder must keep the
    // boundary out of all content.
    const std::size_t next = body.find("\r\n" + delimiter, content_start);
    if (next == std::string::npos) return std::nullopt;
    part.content = body.substr(content_start, next - content_start);
    // If Content-Disposition appears more than once, the last one sets name and filename.
    for (const auto& [key, value] : part.headers) {
      if (key != "Content-Disposition") continue;
      if (value.rfind("form-data;", 0) != 0) return std::nullopt;
      part.name = quoted_param(value, "name").value_or("");
      part.filename = quoted_param(value, "filename");
    }
    parts.push_back(std::move(part));
    // After the delimiter comes either "--" CRLF, which must end the body exactly, or CRLF and the
    // next part.
    pos = next + 2 + delimiter.size();
    if (body.compare(pos, 4, "--\r\n") == 0) {
      if (pos + 4 != body.size()) return std::nullopt;
      return parts;
    }
    if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
    pos += 2;
  }
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// If the result holds an error, the EXPECT records it and std::get then throws bad_variant_access,
// which gtest reports as a failure.
const MultipartForm& form_of(const std::variant<MultipartForm, FormError>& result) {
  EXPECT_TRUE(std::holds_alternative<MultipartForm>(result));
  return std::get<MultipartForm>(result);
}

std::vector<std::string> header_names(const ParsedPart& part) {
  std::vector<std::string> names;
  for (const auto& header : part.headers) names.push_back(header.first);
  return names;
}

TEST(UploadForm, FieldsComeFirstInOrderAndTheFileLast) {
  const std::vector<FormField> fields = {{"key", "uploads/u1/photo.png"},
                                         {"Content-Type", "image/png"},
                                         {"policy", "eyJleHBpcmF0aW9uIjoi"},
                                         {"x-amz-signature", "abc123"},
                                         {"empty", ""}};
  // The explicit length keeps the NUL byte; the content also holds CRLF and "--" so that binary
  // data has to come back byte for byte.
  const std::string content = std::string("\x89PNG\r\n\x1A\n\0--\r\n--x", 15);
  const auto result = build_upload_form(fields, "photo.png", bytes_of(content));
  const MultipartForm& form = form_of(result);

  const auto parts = parse_multipart(form.body, form.content_type);
  ASSERT_TRUE(parts.has_value()) << form.body;
  ASSERT_EQ(parts->size(), fields.size() + 1);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ((*parts)[i].name, fields[i].name);
    EXPECT_EQ((*parts)[i].content, fields[i].value);
    EXPECT_FALSE((*parts)[i].filename.has_value());
    // Field parts carry only Content-Disposition; a Content-Type header appears only in the file
    // part.
    EXPECT_EQ(header_names((*parts)[i]), std::vector<std::string>{"Content-Disposition"});
  }
  const ParsedPart& file = parts->back();
  EXPECT_EQ(file.name, "file");
  EXPECT_EQ(file.filename, "photo.png");
  EXPECT_EQ(file.content, content);
  ASSERT_EQ(file.headers.size(), 2u);
  // In the file part, Content-Type comes second, after Content-Disposition.
  EXPECT_EQ(file.headers[1], (std::pair<std::string, std::string>{"Content-Type", "image/png"}));
}

TEST(UploadForm, FilePartHasNoContentTypeWithoutTheField) {
  const auto result = build_upload_form({{"key", "k"}}, "notes.txt", bytes_of("hello"));
  const MultipartForm& form = form_of(result);
  const auto parts = parse_multipart(form.body, form.content_type);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(header_names(parts->back()), std::vector<std::string>{"Content-Disposition"});
}

TEST(UploadForm, EmptyFileWithoutFields) {
  const auto result = build_upload_form({}, "empty.bin", {});
  const MultipartForm& form = form_of(result);
  const auto parts = parse_multipart(form.body, form.content_type);
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ(parts->front().filename, "empty.bin");
  EXPECT_EQ(parts->front().content, "");
}

TEST(FileContentType, ExactNameWinsOverLowerCaseAndBothAreSent) {
  const std::vector<FormField> both = {{"content-type", "text/plain"},
                                       {"Content-Type", "image/jpeg"}};
  EXPECT_EQ(file_content_type(both), "image/jpeg");
  EXPECT_EQ(file_content_type({{"content-type", "text/plain"}}), "text/plain");
  // Only the two exact spellings are looked up; other casings give no content type.
  EXPECT_EQ(file_content_type({{"CONTENT-TYPE", "text/plain"}}), std::nullopt);

  // Both content type fields are still sent as ordinary parts, in their given order.
  const auto result = build_upload_form(both, "a.jpg", bytes_of("x"));
  const MultipartForm& form = form_of(result);
  const auto parts = parse_multipart(form.body, form.content_type);
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].name, "content-type");
  EXPECT_EQ((*parts)[1].name, "Content-Type");
  EXPECT_EQ(parts->back().headers.back().second, "image/jpeg");
}

TEST(MediaType, AcceptsMediaTypesAndRejectsAnythingElse) {
  for (const char* valid : {"image/png", "text/plain; charset=utf-8", "application/vnd.api+json",
                            "multipart/x;boundary=\"a b\"", "audio/webm;codecs=opus"}) {
    EXPECT_TRUE(is_valid_media_type(valid)) << valid;
  }
  // The refused cases include CRLF after a valid type, a space in the type, a parameter without a
  // value, an open quote, non-ASCII in a token and CRLF inside a quoted value.
  for (const char* invalid :
       {"", "image", "image/", "/png", "image/png\r\nX-Evil: 1", "image/png\nX: y", "a b/c",
        "text/plain; charset", "text/plain; =x", "text/plain; a=\"open", "image/p\xC3\xA7g",
        "text/plain; a=\"x\r\ny\""}) {
    EXPECT_FALSE(is_valid_media_type(invalid)) << invalid;
  }
}

TEST(UploadForm, InvalidContentTypeFieldIsRejected) {
  const auto result =
      build_upload_form({{"Content-Type", "image/png\r\nX-Injected: yes"}}, "a.png", bytes_of("x"));
  ASSERT_TRUE(std::holds_alternative<FormError>(result));
  EXPECT_EQ(std::get<FormError>(result), FormError::kInvalidFileContentType);
  // The content type is refused before any boundary is generated.
  EXPECT_EQ(form_error_text(FormError::kInvalidFileContentType), kFileTypeNotAttachable);
}

TEST(UploadForm, BoundaryFoundInTheContentIsReplaced) {
  const std::vector<std::string> offered = {"AAAA", "BBBB", "CCCC", "0D", "DDDD"};
  std::size_t calls = 0;
  // at() throws if the builder asks for more candidates than offered.
  const BoundaryGenerator generator = [&] { return offered.at(calls++); };
  // AAAA is in the bytes, BBBB in a value, CCCC in the file name and "0D" in
  // the escaped form of a name holding CR.
  const auto result =
      build_upload_form({{"a\r", "xBBBBx"}}, "CCCC.txt", bytes_of("--AAAA\r\n"), generator);
  const MultipartForm& form = form_of(result);
  // Four candidates are rejected and the fifth, "DDDD", is used.
  EXPECT_EQ(calls, 5u);
  EXPECT_EQ(form.content_type, "multipart/form-data; boundary=DDDD");
  const auto parts = parse_multipart(form.body, form.content_type);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->back().content, "--AAAA\r\n");
}

TEST(UploadForm, GivesUpWhenEveryBoundaryCollides) {
  // "same" occurs in the file bytes, so every attempt fails until kBoundaryAttempts is reached.
  const BoundaryGenerator always = [] { return std::string("same"); };
  const auto result = build_upload_form({}, "f", bytes_of("the same bytes"), always);
  ASSERT_TRUE(std::holds_alternative<FormError>(result));
  EXPECT_EQ(std::get<FormError>(result), FormError::kNoUsableBoundary);
}

TEST(UploadForm, BoundaryWithHeaderBreakingCharactersIsNotUsed) {
  std::size_t calls = 0;
  const BoundaryGenerator generator = [&]() -> std::string {
    // The first candidate holds CR, LF and a space, none of them boundary characters, so the
    // second one is used.
    return ++calls == 1 ? "a\r\nX-Evil: 1" : "safe-boundary";
  };
  const auto result = build_upload_form({}, "f", bytes_of("x"), generator);
  const MultipartForm& form = form_of(result);
  EXPECT_EQ(form.content_type, "multipart/form-data; boundary=safe-boundary");
}

TEST(UploadForm, NamesCannotInjectHeadersOrParameters) {
  const std::vector<FormField> fields = {
      {"a\"; filename=\"evil.sh", "v1"},
      {"x\r\nContent-Type: text/html", "v2"},
  };
  const std::string file_name = "evil\"\r\nContent-Type: text/html\r\n\r\nboom";
  const auto result = build_upload_form(fields, file_name, bytes_of("data"));
  const MultipartForm& form = form_of(result);
  const auto parts = parse_multipart(form.body, form.content_type);
  ASSERT_TRUE(parts.has_value()) << form.body;
  ASSERT_EQ(parts->size(), 3u);
  // The quote inside the name is escaped as %22, so no filename parameter appears in this part.
  EXPECT_EQ((*parts)[0].name, "a%22; filename=%22evil.sh");
  EXPECT_FALSE((*parts)[0].filename.has_value());
  EXPECT_EQ((*parts)[1].name, "x%0D%0AContent-Type: text/html");
  EXPECT_EQ((*parts)[0].headers.size(), 1u);
  // Each field part still has its single header, so the CRLF in the name did not add one.
  EXPECT_EQ((*parts)[1].headers.size(), 1u);
  EXPECT_EQ(parts->back().filename, "evil%22%0D%0AContent-Type: text/html%0D%0A%0D%0Aboom");
  EXPECT_EQ(header_names(parts->back()), std::vector<std::string>{"Content-Disposition"});
  EXPECT_EQ(parts->back().content, "data");
}

TEST(RandomBoundary, IsFreshAndUsesOnlyLettersDigitsAndHyphens) {
  const std::string first = random_boundary();
  const std::string second = random_boundary();
  // Two fresh boundaries differ except by a very unlikely coincidence of 32 random picks.
  EXPECT_NE(first, second);
  EXPECT_LE(first.size(), 70u);
  EXPECT_GE(first.size(), 32u);
  for (char c : first) {
    // Matches random_boundary's alphabet plus the hyphens of its prefix.
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-') << first;
  }
}

}  // namespace
}  // namespace murvane::transfer
