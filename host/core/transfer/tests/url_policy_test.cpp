/*
 * Tests the transfer layer's address rules and status messages. A parameterised table checks that
 * check_web_url sorts each raw text into allowed, wrong scheme or unparsable. Plain tests check
 * the Turkish rejection messages for each use and the serialised form that an allowed check
 * carries. They also check which https hosts is_local_development_https accepts, and how
 * upload_status_error turns HTTP status codes into an optional message.
 */
#include "murvane/transfer/url_policy.h"

#include <gtest/gtest.h>

namespace murvane::transfer {
namespace {

// One table row: the raw text is passed exactly as written, surrounding spaces included, with the
// verdict expected for it.
struct PolicyCase {
  const char* input;
  UrlVerdict verdict;
};

class CheckWebUrl : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(CheckWebUrl, ClassifiesAddress) {
  // Streaming the input names the failing address in the output, which the parameter index alone
  // would not show.
  EXPECT_EQ(check_web_url(GetParam().input).verdict, GetParam().verdict) << GetParam().input;
}

// The table expects padded text and inner spaces to pass, and scheme-less or relative text to fail
// because no base is given. It expects a port above 65535 to fail to parse. mailto, javascript, ws
// and custom schemes parse but are refused by scheme.
INSTANTIATE_TEST_SUITE_P(
    Addresses, CheckWebUrl,
    ::testing::Values(PolicyCase{"https://files.example.com/u/1?X-Amz=1", UrlVerdict::kAllowed},
                      PolicyCase{"http://localhost:9000/bucket", UrlVerdict::kAllowed},
                      PolicyCase{"HTTPS://Example.COM", UrlVerdict::kAllowed},
                      PolicyCase{"  https://example.com/a b  ", UrlVerdict::kAllowed},
                      PolicyCase{"ftp://files.example.com/x", UrlVerdict::kSchemeNotAllowed},
                      PolicyCase{"file:///etc/passwd", UrlVerdict::kSchemeNotAllowed},
                      PolicyCase{"mailto:someone@example.com", UrlVerdict::kSchemeNotAllowed},
                      PolicyCase{"javascript:alert(1)", UrlVerdict::kSchemeNotAllowed},
                      PolicyCase{"murvane://invite/abc", UrlVerdict::kSchemeNotAllowed},
                      PolicyCase{"ws://example.com/", UrlVerdict::kSchemeNotAllowed},
                      PolicyCase{"/relative/path", UrlVerdict::kUnparsable},
                      PolicyCase{"example.com", UrlVerdict::kUnparsable},
                      PolicyCase{"https://", UrlVerdict::kUnparsable},
                      PolicyCase{"http://exa mple.com/", UrlVerdict::kUnparsable},
                      PolicyCase{"https://example.com:99999/", UrlVerdict::kUnparsable},
                      PolicyCase{"", UrlVerdict::kUnparsable}));

// Each of the three uses has its own text for the two failing verdicts, and kAllowed maps to an
// empty string.
TEST(RejectionText, MatchesEachCommand) {
  EXPECT_EQ(rejection_text(UrlUse::kUpload, UrlVerdict::kUnparsable),
            "Geçersiz yükleme bağlantısı.");
  EXPECT_EQ(rejection_text(UrlUse::kUpload, UrlVerdict::kSchemeNotAllowed),
            "Yalnızca http veya https yükleme bağlantıları desteklenir.");
  EXPECT_EQ(rejection_text(UrlUse::kDownload, UrlVerdict::kUnparsable),
            "Geçersiz dosya bağlantısı.");
  EXPECT_EQ(rejection_text(UrlUse::kDownload, UrlVerdict::kSchemeNotAllowed),
            "Yalnızca http veya https dosyaları indirilebilir.");
  EXPECT_EQ(rejection_text(UrlUse::kOpenExternal, UrlVerdict::kUnparsable), "Geçersiz bağlantı.");
  EXPECT_EQ(rejection_text(UrlUse::kOpenExternal, UrlVerdict::kSchemeNotAllowed),
            "Yalnızca http veya https bağlantıları açılabilir.");
  EXPECT_EQ(rejection_text(UrlUse::kUpload, UrlVerdict::kAllowed), "");
}

TEST(CheckWebUrl, OpensTheParsersEscapedFormNotTheText) {
  const UrlCheck check = check_web_url("https://Example.com/a b?q=ç d#x y");
  // ASSERT rather than EXPECT stops the test before check.url is dereferenced when the verdict is
  // not kAllowed.
  ASSERT_EQ(check.verdict, UrlVerdict::kAllowed);
  // Shows that the host is lower-cased, spaces become %20 in path, query and fragment, and ç
  // becomes its two UTF-8 bytes %C3%A7.
  EXPECT_EQ(check.url->href(), "https://example.com/a%20b?q=%C3%A7%20d#x%20y");
}

TEST(LocalDevelopmentHosts, OnlyHttpsToTheFiveHosts) {
  // Returns false when parsing fails, so is_local_development_https only ever receives a parsed
  // address.
  const auto is_local = [](const char* text) {
    const auto url = url::parse(text);
    return url && is_local_development_https(*url);
  };
  EXPECT_TRUE(is_local("https://localhost:5001/api"));
  EXPECT_TRUE(is_local("https://LOCALHOST/"));
  EXPECT_TRUE(is_local("https://127.0.0.1/"));
  EXPECT_TRUE(is_local("https://[::1]:8443/"));
  // Passes because the parser re-serialises the IPv6 host as [::1], so the check sees the same
  // text as in the case above.
  EXPECT_TRUE(is_local("https://[0:0::1]/"));
  EXPECT_TRUE(is_local("https://host.docker.internal/"));
  EXPECT_TRUE(is_local("https://host.containers.internal/"));
  // Expected rejections: plain http, a host that only begins with localhost, another loopback
  // address, localhost in the query, and localhost as userinfo in front of the real host.
  EXPECT_FALSE(is_local("http://localhost/"));
  EXPECT_FALSE(is_local("https://localhost.example.com/"));
  EXPECT_FALSE(is_local("https://127.0.0.2/"));
  EXPECT_FALSE(is_local("https://evil.com/?localhost"));
  EXPECT_FALSE(is_local("https://localhost@evil.com/"));
}

TEST(UploadStatus, MapsStatusToText) {
  // The expectations treat 200 through 299 as success with no message. 413 and 404 get fixed
  // texts, and every other status, 300 included, gets a generic text with the code in parentheses.
  EXPECT_EQ(upload_status_error(200), std::nullopt);
  EXPECT_EQ(upload_status_error(204), std::nullopt);
  EXPECT_EQ(upload_status_error(299), std::nullopt);
  EXPECT_EQ(upload_status_error(413), "Dosya boyutu izin verilen sınırı aşıyor.");
  EXPECT_EQ(upload_status_error(404), "Dosya depolama alanı hazır değil.");
  EXPECT_EQ(upload_status_error(403), "Dosya yüklenemedi (403).");
  EXPECT_EQ(upload_status_error(300), "Dosya yüklenemedi (300).");
  EXPECT_EQ(upload_status_error(500), "Dosya yüklenemedi (500).");
  EXPECT_FALSE(is_success_status(500));
  EXPECT_FALSE(is_success_status(199));
  EXPECT_TRUE(is_success_status(200));
}

}  // namespace
}  // namespace murvane::transfer
