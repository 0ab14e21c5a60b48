/*
 * Tests the HTML side of link previews without any network: entity decoding, scanning of head
 * tags, charset conversion to UTF-8, text cleaning with length caps, and building a preview with
 * its fallbacks. Each helper is called directly. preview_from_html combines them, taking the URL
 * to echo, the parsed page address used for resolving images, the body and the Content-Type
 * header.
 */
#include <gtest/gtest.h>

#include <string>

#include "linkpreview/html_head.hpp"
#include "linkpreview/link_preview_service.hpp"
#include "linkpreview/web_address.hpp"

namespace murvane::service::linkpreview {
namespace {

// Named, decimal and hex references decode to UTF-8. Null, surrogate and out-of-range numbers
// become U+FFFD. Some legacy names such as &amp and &copy decode without ';', but a trailing
// &eacute stays. Unknown or incomplete references are kept as written, and output is never decoded
// twice.
TEST(LinkPreviewHtmlTest, DecodesCharacterReferences) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&lt;b&gt; &quot;q&quot; &apos;a&apos; &#39;s&#39;", "<b> \"q\" 'a' 's'"},
      {"caf&eacute; &Uuml;ber &szlig;",
       "caf\xC3\xA9 \xC3\x9C"
       "ber \xC3\x9F"},
      {"&#x2014;&#8212;&#X2014;", "\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94"},
      {"&#287;&#x131;&#350;", "\xC4\x9F\xC4\xB1\xC5\x9E"},  // Turkish letters
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#150;", "\xE2\x80\x93"},  // Windows-1252 reading, as browsers do
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"AT&amp T &copy 2024", "AT& T \xC2\xA9 2024"},  // legacy forms without ';'
      {"&hellip;&nbsp;&euro;", "\xE2\x80\xA6\xC2\xA0\xE2\x82\xAC"},
      {"&unknown; & &; &#; &#x; &eacute", "&unknown; & &; &#; &#x; &eacute"},
      {"&amp;amp;", "&amp;"},  // decoded once only
  };
  for (const auto& c : cases) EXPECT_EQ(decode_entities(c.input), c.expected) << c.input;
}

// Tag and attribute names match case-insensitively, attributes come in any order and with single,
// double or no quotes. Comments, script and style contents are skipped. The first og:title wins
// over a later one, og:description is also read from a name attribute, and og:image:secure_url
// fills og_image. Nothing after </head> is read.
TEST(LinkPreviewHtmlTest, ScansHeadTags) {
  const auto meta = scan_html_head(R"(<!DOCTYPE html>
<html lang="en"><HEAD>
<!-- <meta property="og:title" content="commented out"> -->
<script>var s = "<meta property='og:title' content='in script'>";</script>
<style>/* <title>in style</title> */</style>
<META PROPERTY="OG:TITLE" CONTENT="First &amp; best">
<meta property="og:title" content="Second">
<meta name='og:description' content='Single quoted'>
<meta property=og:site_name content=Unquoted>
<meta content="/img/card.png" property="og:image:secure_url"/>
<meta name="twitter:image" content="https://cdn.example/t.png">
<meta name="description" content="Plain description">
<base href="https://static.example/assets/">
<title>Page &lt;title&gt;</title>
</head><body><meta property="og:description" content="in body"></body></html>)");
  EXPECT_EQ(meta.og_title, "First & best");
  EXPECT_EQ(meta.og_description, "Single quoted");
  EXPECT_EQ(meta.og_site_name, "Unquoted");
  EXPECT_EQ(meta.og_image, "/img/card.png");
  EXPECT_EQ(meta.twitter_image, "https://cdn.example/t.png");
  EXPECT_EQ(meta.meta_description, "Plain description");
  EXPECT_EQ(meta.title, "Page <title>");
  EXPECT_EQ(meta.base_href, "https://static.example/assets/");
}

// Truncated or malformed input must neither crash nor hang, and each result is discarded. An
// unclosed title keeps its text to the end of input, and a title after <body> is ignored.
TEST(LinkPreviewHtmlTest, ToleratesBrokenMarkup) {
  for (const char* html :
       {"", "<", "<<<>>>", "<meta", "<meta property=\"og:title\" content=\"unterminated",
        "<title>never closed", "<!-- never closed", "<script>never closed", "</", "<!", "&#",
        "<meta =x content=y>", "<a href=x"}) {
    const auto meta = scan_html_head(html);
    (void)meta;
  }
  const auto meta = scan_html_head("<title>never closed");
  EXPECT_EQ(meta.title, "never closed");
  EXPECT_FALSE(scan_html_head("<body><title>late</title>").title);
}

TEST(LinkPreviewHtmlTest, DecodesDocumentCharsets) {
  EXPECT_EQ(to_utf8("caf\xE9 \x93q\x94", "ISO-8859-1"), "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
  EXPECT_EQ(to_utf8("\xD0\xDD\xDE\xF0\xFD\xFE", "windows-1254"),
            "\xC4\x9E\xC4\xB0\xC5\x9E\xC4\x9F\xC4\xB1\xC5\x9F");
  // The leading byte order mark is dropped. In the invalid case below, each bad byte is replaced
  // on its own: the overlong pair gives two U+FFFD, the surrogate three and the truncated sequence
  // two.
  EXPECT_EQ(to_utf8("\xEF\xBB\xBFok \xC3\xA9", "utf-8"), "ok \xC3\xA9");
  // Invalid UTF-8 (stray bytes, overlong, surrogate, truncated) becomes U+FFFD.
  EXPECT_EQ(to_utf8("a\xFF"
                    "b\xC0\xAF"
                    "c\xED\xA0\x80"
                    "d\xE2\x82",
                    ""),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD"
            "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "d\xEF\xBF\xBD\xEF\xBF\xBD");
  // Charset names taken from a Content-Type header or from either meta form come back lowercased
  // and unquoted. An empty result means no charset was given.
  EXPECT_EQ(charset_of_content_type("text/html; Charset=\"ISO-8859-9\""), "iso-8859-9");
  EXPECT_EQ(charset_of_content_type("text/html"), "");
  EXPECT_EQ(scan_html_head("<meta charset=\"Windows-1252\">").declared_charset, "windows-1252");
  EXPECT_EQ(scan_html_head("<meta http-equiv=\"Content-Type\" "
                           "content=\"text/html; charset=iso-8859-9\">")
                .declared_charset,
            "iso-8859-9");
}

// Runs of whitespace, no-break spaces included, collapse to one space and the ends are trimmed.
// Control characters are dropped, and blank or empty input gives no value.
TEST(LinkPreviewHtmlTest, CleansTexts) {
  EXPECT_EQ(clean_text("  a \n\t b\xC2\xA0\xC2\xA0 c  ", 100), "a b c");
  EXPECT_EQ(clean_text("bell\x07 and\x7F del\xC2\x85", 100), "bell and del");
  EXPECT_FALSE(clean_text(" \n\t ", 100));
  EXPECT_FALSE(clean_text("", 100));
  // Cut by code points, never inside a character, ending in an ellipsis.
  EXPECT_EQ(clean_text("\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7", 4),
            "\xC3\xA7\xC3\xA7\xC3\xA7\xE2\x80\xA6");
  // The limit counts the ellipsis: four code points fit in 4 and stay whole. Five are cut to three
  // plus the ellipsis, and "ab cdef" keeps only "ab" before it, with no space.
  EXPECT_EQ(clean_text("abcd", 4), "abcd");
  EXPECT_EQ(clean_text("ab cdef", 4), "ab\xE2\x80\xA6");
}

// The url field is taken from the first argument, while images resolve against the parsed page
// address or a <base> href.
TEST(LinkPreviewHtmlTest, BuildsPreviewsWithFallbacks) {
  const auto page = parse_web_address("https://example.com/blog/post?id=1");
  ASSERT_TRUE(page);

  const auto og = preview_from_html(
      "https://example.com/blog/post?id=1", *page,
      "<head><title>Fallback</title><meta property=\"og:title\" content=\" Caf&eacute;  "
      "&amp;\n Bar \">"
      "<meta property=\"og:description\" content=\"Line one\nline &#x27;two&#x27;\">"
      "<meta property=\"og:site_name\" content=\"Example\">"
      "<meta property=\"og:image\" content=\"../img/cover.jpg\"></head>",
      "text/html; charset=utf-8");
  ASSERT_TRUE(og);
  EXPECT_EQ(og->url, "https://example.com/blog/post?id=1");
  EXPECT_EQ(og->title, "Caf\xC3\xA9 & Bar");
  EXPECT_EQ(og->description, "Line one line 'two'");
  EXPECT_EQ(og->site_name, "Example");
  // ../img/cover.jpg taken from /blog/post climbs from /blog/ to the root, giving /img/cover.jpg.
  EXPECT_EQ(og->image_url, "https://example.com/img/cover.jpg");
  // to_json writes camelCase keys in key order, and absent fields come out as null, as the plain
  // case shows.
  EXPECT_EQ(
      to_json(*og).dump(),
      R"({"description":"Line one line 'two'","imageUrl":"https://example.com/img/cover.jpg",)"
      R"("siteName":"Example","title":"Café & Bar","url":"https://example.com/blog/post?id=1"})");

  const auto plain =
      preview_from_html("https://example.com/", *page,
                        "<title>Just a title</title><meta name=\"description\" content=\"Desc\">"
                        "<meta property=\"og:title\" content=\"   \">"
                        "<meta property=\"og:image\" content=\"javascript:alert(1)\">",
                        "text/html");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->title, "Just a title");  // a blank og:title falls back
  EXPECT_EQ(plain->description, "Desc");
  EXPECT_FALSE(plain->site_name);
  EXPECT_FALSE(plain->image_url);  // only http(s) images
  EXPECT_EQ(to_json(*plain)["imageUrl"], nullptr);
  EXPECT_EQ(to_json(*plain)["siteName"], nullptr);

  const auto based = preview_from_html(
      "https://example.com/", *page,
      "<base href=\"https://static.example/assets/\"><meta name=\"twitter:image\" "
      "content=\"card.png\"><meta name=\"twitter:title\" content=\"Card\">",
      "text/html");
  ASSERT_TRUE(based);
  // twitter:title is used because the page has no og:title and no title.
  EXPECT_EQ(based->title, "Card");
  // card.png resolves against the base href, not the page address.
  EXPECT_EQ(based->image_url, "https://static.example/assets/card.png");

  // The meta charset drives the conversion even though the Content-Type names no charset.
  const auto latin1 =
      preview_from_html("https://example.com/", *page,
                        "<meta charset=\"iso-8859-1\"><title>Caf\xE9</title>", "text/html");
  ASSERT_TRUE(latin1);
  EXPECT_EQ(latin1->title, "Caf\xC3\xA9");

  // Nothing worth showing: no preview. A site name alone is not a preview.
  EXPECT_FALSE(preview_from_html("https://example.com/", *page,
                                 "<html><head><meta property=\"og:site_name\" content=\"X\">"
                                 "</head><body><h1>Hi</h1></body></html>",
                                 "text/html"));
  EXPECT_FALSE(preview_from_html("https://example.com/", *page, "", "text/html"));

  const std::string long_title(5000, 'x');
  const auto capped = preview_from_html("https://example.com/", *page,
                                        "<title>" + long_title + "</title>", "text/html");
  ASSERT_TRUE(capped);
  // The cap counts code points with the ellipsis among them, so the one-byte letters plus the
  // three-byte ellipsis give this size in bytes.
  EXPECT_EQ(capped->title->size(), kMaxTitleChars - 1 + 3);  // 299 letters and an ellipsis
}

}  // namespace
}  // namespace murvane::service::linkpreview
