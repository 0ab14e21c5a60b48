/*
 * Parses an updater's JSON manifest, checks it, and decides whether it offers a newer release.
 * evaluate_update_response first checks the HTTP status. parse_update_manifest then reads version,
 * notes and pub_date and takes the archive from the first target key that has both a url and a
 * signature, or from the top level when there is no platforms object. It checks that url and
 * decodes its minisign signature. Versions follow semantic-version syntax and precedence through
 * parse_semantic_version and SemanticVersion's operator<=>, and each rejection throws UpdateError,
 * with outside text passed through in_quotes.
 */
#include "murvane/update_manifest.hpp"

#include <algorithm>
#include <array>

namespace murvane {
namespace {

// Outside text in messages is quoted and kept short: it ends up in the log.
std::string in_quotes(std::string_view text) {
  // A 70-character text becomes its first 64 characters plus "..." inside quotes.
  constexpr std::size_t kLimit = 64;
  std::string out = "\"";
  out.append(text.substr(0, kLimit));
  if (text.size() > kLimit) out.append("...");
  out.push_back('"');
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// A separator at either end, or two in a row, yields an empty part: "a..b" gives "a", "", "b", and
// an empty text gives one empty part, which callers reject.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Leading zeros are refused, so "0" passes but "01" does not.
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying that value * 10 + digit still fits in uint64. The largest accepted
    // text is UINT64_MAX itself, and one more digit returns nullopt.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Gives semantic-version precedence for one pre-release identifier. Numeric identifiers sort below
// alphanumeric ones, and two alphanumeric ones compare byte by byte.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros the longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length, string order equals numeric order, as with "10" against "12".
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// Callers must already have checked that both characters are digits.
int two_digits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
bool is_rfc3339(std::string_view text) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  // At least one character must follow the fixed part, so rest[0] below is always readable.
  if (text.size() < kShape.size() + 1) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char c = text[i];
    if (kShape[i] == 'd'   ? !is_digit(c)
        : kShape[i] == 'T' ? (c != 'T' && c != 't')
                           : c != kShape[i]) {
      return false;
    }
  }
  const int year = two_digits(text, 0) * 100 + two_digits(text, 2);
  const int month = two_digits(text, 5);
  const int day = two_digits(text, 8);
  if (month < 1 || month > 12 || day < 1) return false;
  // February allows 29 here. The leap test below removes it for other years, so a year divisible
  // by 100 but not by 400 loses it.
  constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  // Seconds up to 60 admit a leap second.
  if (two_digits(text, 11) > 23 || two_digits(text, 14) > 59 || two_digits(text, 17) > 60) {
    return false;
  }
  std::string_view rest = text.substr(kShape.size());
  if (rest[0] == '.') {
    // Index 0 is the '.', so digits counts the dot plus the fraction digits. A lone dot gives 1
    // and is rejected.
    std::size_t digits = 1;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    if (digits == 1) return false;
    rest.remove_prefix(digits);
  }
  if (rest == "Z" || rest == "z") return true;
  // An offset must be exactly six characters, in the form "+HH:MM" or "-HH:MM".
  if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':' ||
      !is_digit(rest[1]) || !is_digit(rest[2]) || !is_digit(rest[4]) || !is_digit(rest[5])) {
    return false;
  }
  return two_digits(rest, 1) <= 23 && two_digits(rest, 4) <= 59;
}

std::optional<std::string> optional_text(const Json& manifest, const char* key) {
  const auto it = manifest.find(key);
  // A missing key and a null value are treated alike; any other non-string throws.
  if (it == manifest.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw UpdateError(std::string("the manifest's ") + key + " is not a text");
  return it->get<std::string>();
}

struct Archive {
  std::string url;
  std::string signature;
};

// Both texts present: the archive; neither or only one: null.
std::optional<Archive> archive_of(const Json& entry, const std::string& where) {
  // Types are checked before presence, so a url of the wrong type throws even when the signature
  // is absent.
  if (!entry.is_object()) throw UpdateError(where + " is not an object");
  const auto url = entry.find("url");
  const auto signature = entry.find("signature");
  const bool has_url = url != entry.end() && !url->is_null();
  const bool has_signature = signature != entry.end() && !signature->is_null();
  if (has_url && !url->is_string()) throw UpdateError(where + ".url is not a text");
  if (has_signature && !signature->is_string()) {
    throw UpdateError(where + ".signature is not a text");
  }
  // Having only one of the two counts as no archive rather than an error, so the caller can try
  // another platform key.
  if (!has_url || !has_signature) return std::nullopt;
  return Archive{url->get<std::string>(), signature->get<std::string>()};
}

void check_archive_url(const std::string& url, const std::string& where) {
  const auto scheme_end = url.find("://");
  std::string scheme = url.substr(0, scheme_end == std::string::npos ? 0 : scheme_end);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  // An address with nothing after "://" is rejected as well.
  if ((scheme != "https" && scheme != "http") || url.size() == scheme_end + 3) {
    throw UpdateError(where + ".url " + in_quotes(url) + " is not an http or https address");
  }
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    throw UpdateError(where + ".url contains white space or control characters");
  }
}

}  // namespace

// For example, major 1, minor 2, patch 3, prerelease {"rc","1"} and build "b" give "1.2.3-rc.1+b".
std::string SemanticVersion::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < prerelease.size(); ++i) {
    out += (i == 0 ? "-" : ".") + prerelease[i];
  }
  if (!build.empty()) out += "+" + build;
  return out;
}

// Build metadata never takes part in the ordering.
std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (const auto c = major <=> other.major; c != 0) return c;
  if (const auto c = minor <=> other.minor; c != 0) return c;
  if (const auto c = patch <=> other.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (prerelease.empty() || other.prerelease.empty()) {
    // Here at most one side has pre-release identifiers. If both have none they are equal;
    // otherwise the side without any is greater, so 1.0.0 ranks above 1.0.0-rc.1.
    return other.prerelease.size() == prerelease.size() ? std::strong_ordering::equal
           : prerelease.empty()                         ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  }
  const auto common = std::min(prerelease.size(), other.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto c = compare_identifiers(prerelease[i], other.prerelease[i]); c != 0) return c;
  }
  // When all shared identifiers tie, the longer list ranks higher, so 1.0.0-alpha ranks below
  // 1.0.0-alpha.1.
  return prerelease.size() <=> other.prerelease.size();
}

SemanticVersion parse_semantic_version(std::string_view text) {
  const auto invalid = [&](std::string_view why) {
    return UpdateError(in_quotes(text) + " is not a semantic version: " + std::string(why));
  };
  SemanticVersion version;
  std::string_view rest = text;
  // The first '+' starts build metadata. Its dot-separated identifiers are checked but may keep
  // leading zeros.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    const auto build = rest.substr(plus + 1);
    for (const auto identifier : split(build, '.')) {
      if (identifier.empty() ||
          !std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
        throw invalid("bad build metadata");
      }
    }
    version.build = build;
    rest = rest.substr(0, plus);
  }
  // Only the part before any '+' is searched, and its first '-' starts the pre-release, so later
  // hyphens belong to identifiers. For "1.2.3-rc.1+x" the build is "x", the pre-release is
  // "rc","1" and the core is "1.2.3".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (const auto identifier : split(rest.substr(dash + 1), '.')) {
      if (identifier.empty() ||
          !std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
        throw invalid("bad pre-release identifier");
      }
      if (all_digits(identifier) && identifier.size() > 1 && identifier[0] == '0') {
        throw invalid("numeric pre-release identifier with a leading zero");
      }
      version.prerelease.emplace_back(identifier);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) throw invalid("expected MAJOR.MINOR.PATCH");
  std::array<std::uint64_t*, 3> fields = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto number = parse_number(core[i]);
    if (!number) throw invalid("bad number " + in_quotes(core[i]));
    *fields[i] = *number;
  }
  return version;
}

std::vector<std::string> update_target_keys(std::string_view os, std::string_view arch,
                                            std::string_view bundle_type) {
  const std::string base = std::string(os) + "-" + std::string(arch);
  if (bundle_type.empty()) return {base};
  // The bundle-specific key comes first: bundle type "b" on linux x86_64 gives "linux-x86_64-b"
  // then "linux-x86_64". parse_update_manifest tries the keys in this order.
  return {base + "-" + std::string(bundle_type), base};
}

// The architecture name comes from the compiler's target macros, or "unknown" when none matches;
// the operating system is always "linux".
std::vector<std::string> current_update_target_keys(std::string_view bundle_type) {
#if defined(__x86_64__)
  constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
  constexpr std::string_view kArch = "aarch64";
#elif defined(__i386__)
  constexpr std::string_view kArch = "i686";
#else
  constexpr std::string_view kArch = "unknown";
#endif
  return update_target_keys("linux", kArch, bundle_type);
}

std::string expand_update_endpoint(std::string_view endpoint, std::string_view current_version,
                                   std::string_view target, std::string_view arch,
                                   std::string_view bundle_type) {
  const std::array<std::pair<std::string_view, std::string_view>, 4> placeholders = {{
      {"{{current_version}}", current_version},
      {"{{target}}", target},
      {"{{arch}}", arch},
      {"{{bundle_type}}", bundle_type},
  }};
  std::string out;
  // Scans left to right, replacing a placeholder that starts at the current position or else
  // copying one character. Substituted values are not scanned again, and an unmatched "{{" is
  // copied as it is. For example, "/{{target}}/{{arch}}" with target "linux" and arch "x86_64"
  // becomes "/linux/x86_64".
  while (!endpoint.empty()) {
    bool replaced = false;
    for (const auto& [name, value] : placeholders) {
      if (endpoint.starts_with(name)) {
        out += value;
        endpoint.remove_prefix(name.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out.push_back(endpoint.front());
      endpoint.remove_prefix(1);
    }
  }
  return out;
}

// Both a base64 failure and a key-parsing failure are reported as UpdateError.
MinisignPublicKey parse_configured_public_key(std::string_view base64) {
  const auto text = decode_base64(base64);
  if (!text) throw UpdateError("the updater's public key is not valid base64");
  try {
    return parse_minisign_public_key(*text);
  } catch (const MinisignError& error) {
    throw UpdateError(std::string("the updater's public key: ") + error.what());
  }
}

UpdateRelease parse_update_manifest(std::string_view json,
                                    std::span<const std::string> target_keys) {
  const Json manifest = Json::parse(json.begin(), json.end(), nullptr, false);
  if (manifest.is_discarded()) throw UpdateError("the manifest is not valid JSON");
  if (!manifest.is_object()) throw UpdateError("the manifest is not a JSON object");

  UpdateRelease release;
  const auto version = optional_text(manifest, "version");
  if (!version) throw UpdateError("the manifest has no version");
  // The version is required and must parse. Notes default to empty, and pub_date stays unset when
  // it is absent or null.
  release.version = parse_semantic_version(*version);
  release.notes = optional_text(manifest, "notes").value_or("");
  release.pub_date = optional_text(manifest, "pub_date");
  if (release.pub_date && !is_rfc3339(*release.pub_date)) {
    throw UpdateError("the manifest's pub_date " + in_quotes(*release.pub_date) +
                      " is not an RFC 3339 time");
  }

  std::optional<Archive> archive;
  std::string where;
  if (const auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) throw UpdateError("the manifest's platforms is not an object");
    // Keys are tried in the given order. An absent key is skipped, and an entry lacking a url or
    // signature moves on to the next key, but a malformed entry throws at once.
    for (const auto& key : target_keys) {
      const auto entry = platforms->find(key);
      if (entry == platforms->end()) continue;
      where = "platforms." + key;
      archive = archive_of(*entry, where);
      if (archive) {
        release.target_key = key;
        break;
      }
    }
    if (!archive) {
      std::string wanted;
      // The message lists both the keys that were wanted and, quoted, the keys the manifest
      // offers.
      for (const auto& key : target_keys) wanted += (wanted.empty() ? "" : ", ") + key;
      std::string listed;
      for (const auto& item : platforms->items()) {
        listed += (listed.empty() ? "" : ", ") + in_quotes(item.key());
      }
      throw UpdateError("the manifest has no archive with a signature for " +
                        (wanted.empty() ? std::string("this platform") : wanted) + " (it lists " +
                        (listed.empty() ? std::string("none") : listed) + ")");
    }
  } else {
    where = "the manifest";
    // With no platforms object, the url and signature are read from the manifest's top level.
    archive = archive_of(manifest, where);
    if (!archive) throw UpdateError("the manifest has neither platforms nor a url and signature");
  }

  // Only the chosen archive's url and signature are checked.
  check_archive_url(archive->url, where);
  release.url = archive->url;
  const auto signature_text = decode_base64(archive->signature);
  if (!signature_text) throw UpdateError(where + ".signature is not valid base64");
  try {
    release.signature = parse_minisign_signature(*signature_text);
  } catch (const MinisignError& error) {
    throw UpdateError(where + ".signature: " + error.what());
  }
  return release;
}

std::optional<UpdateRelease> evaluate_update_response(int status, std::string_view body,
                                                      std::span<const std::string> target_keys,
                                                      const SemanticVersion& current) {
  // 204 means no update, and the body is not read.
  if (status == 204) return std::nullopt;
  if (status < 200 || status > 299) {
    throw UpdateError("the manifest request answered with status " + std::to_string(status));
  }
  // A malformed manifest throws even when its version would not be newer.
  auto release = parse_update_manifest(body, target_keys);
  // An equal or older version, by semantic precedence, counts as no update.
  if (release.version <= current) return std::nullopt;
  return release;
}

Json app_update_info(const UpdateRelease& release, const SemanticVersion& current) {
  Json info = Json::object();
  info["version"] = release.version.text();
  info["currentVersion"] = current.text();
  info["notes"] = release.notes;
  // pubDate becomes JSON null when the manifest gave none.
  info["pubDate"] = release.pub_date ? Json(*release.pub_date) : Json(nullptr);
  return info;
}

}  // namespace murvane
