/*
 * Checks the updater's pure logic: the manifest parser, semantic version parsing and ordering, and
 * the check that turns an HTTP status and body into a newer release or none. It also checks the
 * release description sent to the client, the configured public key and the endpoint template. The
 * manifests are built from helpers that embed a real minisign signature file as base64, so each
 * case passes signature parsing unless it targets it. parse_update_manifest walks the target keys
 * in order and takes the first platform entry with both a url and a signature.
 */
#include "murvane/update_manifest.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "update_test_support.hpp"

namespace murvane {
namespace {

// A signature file as minisign writes it.
constexpr std::string_view kSignatureFile =
    "untrusted comment: signature from minisign secret key\n"
    "RURizkDtNcaThsK3kk1iIfcx/wApLfr+KWN8aeltvqrGx+UtiYQ96pS0q03k/"
    "WYeVCIjCmbG+r0t3E1+lSPEDuUgG4D9tESxfg4=\n"
    "trusted comment: timestamp:1797446510\tfile:f\thashed\n"
    "VbL1P/bXLeA8echqlCPRRZzYrAoaj3DvkOZDwsy1SeERMqo/ZvlE3NHfNzQ4Xm99FB2gKYOHbckB0x8ZovVZBg==\n";
// Its key file, and the key file in the form the build is configured with.
constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key 8693C635ED40CE62\n"
    "RWRizkDtNcaThpN1+Bqm0ja3i3KFmfNy/CGbF4t6ba+PEzlIiohNuoFb\n";

// Target keys in order of preference: the bundle-specific key before the plain one, as
// update_target_keys builds them.
const std::vector<std::string> kTargets = {"linux-x86_64-appimage", "linux-x86_64"};

// A manifest's signature field holds the whole signature file, encoded as base64.
std::string signature() { return test::base64(kSignatureFile); }

// A platform entry whose signature always parses, so only the url varies.
std::string entry(std::string_view url) {
  return R"({"url":")" + std::string(url) + R"(","signature":")" + signature() + R"("})";
}

// Builds a manifest with fixed notes and pub_date. platforms is pasted raw between braces, so an
// empty string gives an empty object.
std::string manifest(std::string_view version, std::string_view platforms) {
  return R"({"version":")" + std::string(version) + R"(","notes":"Faster start","pub_date":)" +
         R"("2026-12-01T10:00:00Z","platforms":{)" + std::string(platforms) + "}}";
}

// Returns "" when parsing succeeds and the error message otherwise; exceptions of other types are
// not caught and fail the test.
std::string error_of(std::string_view json) {
  try {
    parse_update_manifest(json, kTargets);
    return "";
  } catch (const UpdateError& error) {
    return error.what();
  }
}

TEST(UpdateManifest, PicksTheFirstTargetWithAnArchiveAndASignature) {
  struct Case {
    const char* name;
    std::string platforms;
    std::string key;
  };
  // The order of keys in the JSON does not matter. The first case lists the plain key first, yet
  // the bundle key wins, and an entry without a signature is skipped for the next key.
  const Case cases[] = {
      {"bundle key first",
       R"("linux-x86_64":)" + entry("https://x/plain.tgz") + R"(,"linux-x86_64-appimage":)" +
           entry("https://x/bundle.tgz"),
       "linux-x86_64-appimage"},
      {"bundle entry without signature",
       R"("linux-x86_64-appimage":{"url":"https://x/bundle.tgz"},"linux-x86_64":)" +
           entry("https://x/plain.tgz"),
       "linux-x86_64"},
      {"other platforms around",
       R"("darwin-x86_64":)" + entry("https://x/mac.tgz") + R"(,"linux-x86_64":)" +
           entry("https://x/plain.tgz"),
       "linux-x86_64"},
  };
  for (const auto& c : cases) {
    const auto release = parse_update_manifest(manifest("0.2.0", c.platforms), kTargets);
    EXPECT_EQ(release.target_key, c.key) << c.name;
    // The url must come from the entry of the chosen key.
    EXPECT_EQ(release.url, c.key == "linux-x86_64" ? "https://x/plain.tgz" : "https://x/bundle.tgz")
        << c.name;
    EXPECT_EQ(release.version.text(), "0.2.0");
    EXPECT_EQ(release.notes, "Faster start");
    EXPECT_EQ(release.pub_date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(release.signature.trusted_comment, "timestamp:1797446510\tfile:f\thashed");
    // The trusted comment is kept without its "trusted comment: " prefix.
    EXPECT_TRUE(release.signature.prehashed);
  }

  // One archive for every platform, and only optional fields left out.
  const auto top = parse_update_manifest(
      R"({"version":"1.0.0","url":"http://x/all.tgz","signature":")" + signature() + R"("})",
      kTargets);
  // With no platforms object the top-level url and signature are used and target_key stays empty.
  // Plain http is accepted, and missing notes and pub_date become "" and nullopt.
  EXPECT_EQ(top.url, "http://x/all.tgz");
  EXPECT_EQ(top.target_key, "");
  EXPECT_EQ(top.notes, "");
  EXPECT_EQ(top.pub_date, std::nullopt);

  EXPECT_EQ(update_target_keys("linux", "x86_64", "appimage"), kTargets);
  // An empty bundle type gives only the plain platform-arch key.
  EXPECT_EQ(update_target_keys("linux", "x86_64", ""), std::vector<std::string>{"linux-x86_64"});
}

TEST(UpdateManifest, SaysWhatIsWrongWithAManifest) {
  const auto ok = entry("https://x/a.tgz");
  struct Case {
    std::string json;
    std::string error;
  };
  // Each expected error is a substring. Field errors name their JSON path, such as
  // platforms.linux-x86_64.url. The no-match error lists both target keys and the keys the
  // manifest offers, or "none".
  const Case cases[] = {
      {"<html>", "not valid JSON"},
      {"", "not valid JSON"},
      {R"(["0.2.0"])", "not a JSON object"},
      {R"({"platforms":{}})", "has no version"},
      {R"({"version":2,"url":"https://x","signature":"AA=="})", "version is not a text"},
      {manifest("1.2", R"("linux-x86_64":)" + ok), "\"1.2\" is not a semantic version"},
      {manifest("v1.2.3", R"("linux-x86_64":)" + ok), "is not a semantic version"},
      {R"({"version":"1.0.0","notes":["a"],"url":"https://x/a","signature":")" + signature() +
           R"("})",
       "notes is not a text"},
      {R"({"version":"1.0.0","pub_date":"2026-02-30T10:00:00Z","url":"https://x/a",)"
       R"("signature":")" +
           signature() + R"("})",
       "not an RFC 3339 time"},
      {manifest("0.2.0", R"("darwin-aarch64":)" + ok),
       "no archive with a signature for linux-x86_64-appimage, linux-x86_64 (it lists "
       "\"darwin-aarch64\")"},
      {manifest("0.2.0", ""), "(it lists none)"},
      {manifest("0.2.0", R"("linux-x86_64":{"signature":"AA=="})"), "no archive with a signature"},
      {R"({"version":"0.2.0","platforms":[]})", "platforms is not an object"},
      {manifest("0.2.0", R"("linux-x86_64":"https://x/a.tgz")"),
       "platforms.linux-x86_64 is not an object"},
      {manifest("0.2.0", R"("linux-x86_64":{"url":7,"signature":"AA=="})"),
       "platforms.linux-x86_64.url is not a text"},
      {manifest("0.2.0", R"("linux-x86_64":)" + entry("file:///etc/passwd")),
       "is not an http or https address"},
      {manifest("0.2.0", R"("linux-x86_64":)" + entry("https://")), "not an http or https"},
      {manifest("0.2.0", R"("linux-x86_64":{"url":"https://x/a","signature":"not base64!"})"),
       "platforms.linux-x86_64.signature is not valid base64"},
      {manifest("0.2.0", R"("linux-x86_64":{"url":"https://x/a","signature":")" +
                             test::base64("just text") + R"("})"),
       "platforms.linux-x86_64.signature: a signature has four lines"},
      {R"({"version":"0.2.0"})", "neither platforms nor a url and signature"},
  };
  for (const auto& c : cases) {
    const auto error = error_of(c.json);
    // On failure this prints the manifest and the error it actually gave.
    EXPECT_NE(error.find(c.error), std::string::npos)
        << c.json << "\n  gave: " << (error.empty() ? "no error" : error);
  }
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Ascending; build metadata plays no part.
  const std::vector<std::string> ordered = {
      "0.1.6",         "0.1.7-alpha",  "0.1.7-alpha.1", "0.1.7-alpha.beta",
      "0.1.7-beta",    "0.1.7-beta.2", "0.1.7-beta.11", "0.1.7-rc.1",
      "0.1.7+build.5", "0.1.8",        "0.2.0",         "0.10.0",
      "1.0.0",         "2.0.0",        "10.0.0",        "18446744073709551615.0.0"};
  // Every pair is compared, so <=> must agree with the list order. For example, beta.2 sorts
  // before beta.11 because numeric identifiers compare as numbers. 0.1.7+build.5 ranks as 0.1.7,
  // above all its prereleases. The last entry is the largest 64-bit unsigned value.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const auto a = parse_semantic_version(ordered[i]);
    // text() gives back the input exactly, build metadata included.
    EXPECT_EQ(a.text(), ordered[i]);
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      const auto b = parse_semantic_version(ordered[j]);
      EXPECT_EQ(a <=> b, i <=> j) << ordered[i] << " vs " << ordered[j];
    }
  }
  // Equality also ignores build metadata.
  EXPECT_EQ(parse_semantic_version("0.1.7+a"), parse_semantic_version("0.1.7+b"));
  // Prerelease identifiers are split on dots only; hyphens stay inside an identifier.
  EXPECT_EQ(parse_semantic_version("1.0.0-x-y.z-9").prerelease,
            (std::vector<std::string>{"x-y", "z-9"}));
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
  // Refused: too few or too many parts, and leading zeros in numbers or numeric prerelease
  // identifiers. So are empty identifiers, characters other than ASCII letters, digits and hyphen,
  // surrounding spaces, a v prefix, and a major number one past the 64-bit limit.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                          "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", "v1.2.3", " 1.2.3",
                          "1.2.3 ", "1.-2.3", "1.2.x", "18446744073709551616.0.0", "1.2.3-é"}) {
    EXPECT_THROW(parse_semantic_version(bad), UpdateError) << bad;
  }
}

TEST(UpdateResponse, OnlyANewerReleaseCounts) {
  const auto current = parse_semantic_version("0.1.7");
  const auto body = [](std::string_view version) {
    return manifest(version, R"("linux-x86_64":)" + entry("https://x/a.tgz"));
  };
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> version;  // null: no release
  };
  // 201 counts as success, and only a strictly newer version is a release. Equal precedence
  // (+rebuild), a prerelease of the current version and an older version all give none, as does
  // 204 with an empty body.
  const Case cases[] = {
      {200, body("0.1.8"), "0.1.8"},
      {201, body("1.0.0-beta.1"), "1.0.0-beta.1"},
      {200, body("0.1.7"), std::nullopt},
      {200, body("0.1.7+rebuild"), std::nullopt},
      {200, body("0.1.7-rc.1"), std::nullopt},
      {200, body("0.1.6"), std::nullopt},
      {204, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto release = evaluate_update_response(c.status, c.body, kTargets, current);
    EXPECT_EQ(release ? std::optional(release->version.text()) : std::nullopt, c.version) << c.body;
  }
  // A failing endpoint, and an old but broken manifest, are errors, not "no release".
  for (const int status : {199, 304, 404, 500}) {
    // These statuses throw even though the body holds a valid and newer manifest.
    EXPECT_THROW(evaluate_update_response(status, body("0.2.0"), kTargets, current), UpdateError)
        << status;
  }
  // The body is parsed before its version is compared, so an older manifest with no usable
  // platform still throws.
  EXPECT_THROW(evaluate_update_response(200, manifest("0.1.0", ""), kTargets, current),
               UpdateError);
}

TEST(UpdateResponse, DescribesTheReleaseForTheClient) {
  const auto current = parse_semantic_version("0.1.7");
  const auto release = parse_update_manifest(
      manifest("0.2.0", R"("linux-x86_64":)" + entry("https://x/a.tgz")), kTargets);
  // Keys come in this order, pub_date is renamed pubDate, and currentVersion comes from the
  // running version.
  EXPECT_EQ(app_update_info(release, current).dump(),
            R"({"version":"0.2.0","currentVersion":"0.1.7","notes":"Faster start",)"
            R"("pubDate":"2026-12-01T10:00:00Z"})");

  auto bare = release;
  bare.notes.clear();
  bare.pub_date.reset();
  // Empty notes stay "" while a missing date becomes null.
  EXPECT_EQ(app_update_info(bare, current).dump(),
            R"({"version":"0.2.0","currentVersion":"0.1.7","notes":"","pubDate":null})");
}

TEST(UpdateManifest, AcceptsRfc3339TimesOnly) {
  const auto with_date = [](std::string_view date) {
    return R"({"version":"1.0.0","pub_date":")" + std::string(date) +
           R"(","url":"https://x/a","signature":")" + signature() + R"("})";
  };
  // Accepted: a leap second of 60, a fraction, lower-case t and z, a negative offset with minutes,
  // and a leap day in a leap year.
  for (const char* good : {"2026-12-01T10:00:00Z", "2024-02-29T23:59:60.123+03:00",
                           "2026-01-01t00:00:00z", "2026-06-30T12:00:00-09:30"}) {
    EXPECT_EQ(error_of(with_date(good)), "") << good;
  }
  // Refused: a date alone, a time without offset, a leap day in a common year, month 13, hour 24,
  // an empty fraction, a one-digit offset hour and a space instead of T.
  for (const char* bad : {"2026-12-01", "2026-12-01T10:00:00", "2025-02-29T00:00:00Z",
                          "2026-13-01T00:00:00Z", "2026-12-01T24:00:00Z", "2026-12-01T10:00:00.Z",
                          "2026-12-01T10:00:00+3:00", "2026-12-01 10:00:00Z"}) {
    EXPECT_NE(error_of(with_date(bad)), "") << bad;
  }
}

TEST(UpdaterConfig, ReadsTheConfiguredKeyAndEndpoint) {
  const auto configured = test::base64(kPublicKeyFile);
  // The configured value is the whole key file in base64, comment line included.
  EXPECT_EQ(configured.size(), 152u);
  const auto key = parse_configured_public_key(configured);
  EXPECT_EQ(minisign_key_id_text(key.key_id), "8693C635ED40CE62");
  // The key the sample signature was made with.
  EXPECT_EQ(key.key_id, parse_minisign_signature(kSignatureFile).key_id);

  // Four base64 characters are exactly three bytes, so the cut value still decodes, but to the
  // file minus its first three bytes, and is refused. A key line of only AAAA is refused too.
  EXPECT_THROW(parse_configured_public_key(configured.substr(4)), UpdateError);
  EXPECT_THROW(parse_configured_public_key(test::base64("untrusted comment: x\nAAAA\n")),
               UpdateError);

  // An address with no placeholders comes back unchanged.
  EXPECT_EQ(expand_update_endpoint("https://h/downloads/desktop/latest.json", "0.1.7", "linux",
                                   "x86_64", "appimage"),
            "https://h/downloads/desktop/latest.json");
  // Only the four known placeholders are replaced; an unknown one such as {{other}} is left as
  // written.
  EXPECT_EQ(expand_update_endpoint("https://h/{{target}}/{{arch}}/{{bundle_type}}?v="
                                   "{{current_version}}&x={{other}}",
                                   "0.1.7", "linux", "x86_64", "appimage"),
            "https://h/linux/x86_64/appimage?v=0.1.7&x={{other}}");
}

}  // namespace
}  // namespace murvane
