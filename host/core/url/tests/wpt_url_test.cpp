// Runs every case of the web-platform-tests URL suite (urltestdata.json).
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "murvane/url/percent_encoding.h"
#include "murvane/url/url.h"

namespace murvane::url {
namespace {

using nlohmann::json;

// Reads the file in binary so the JSON text reaches the parser byte for byte.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_high_surrogate_escape(const std::string& s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return false;
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 2])));
  const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 3])));
  return a == 'D' && (b == '8' || b == '9' || b == 'A' || b == 'B');
}

bool is_low_surrogate_escape(const std::string& s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return false;
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 2])));
  const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 3])));
  return a == 'D' && (b == 'C' || b == 'D' || b == 'E' || b == 'F');
}

// The suite's strings are JavaScript strings and may hold unpaired surrogates,
// which a browser turns into U+FFFD before parsing; do the same here so the
// text can be read as UTF-8.
std::string replace_lone_surrogate_escapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      i += 2;
    } else if (is_high_surrogate_escape(text, i)) {
      if (is_low_surrogate_escape(text, i + 6)) {
        out += text.substr(i, 12);
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
    } else if (is_low_surrogate_escape(text, i)) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Lines: a JSON string literal holding the input, then a reason.
std::set<std::string> read_known_failures(const std::string& path) {
  std::set<std::string> inputs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t end = 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    inputs.insert(json::parse(line.substr(0, end + 1)).get<std::string>());
  }
  return inputs;
}

// Returns an empty string when the case passes, else what went wrong.
std::string run_case(const json& test) {
  // A null base means the input is parsed alone. Otherwise the base string goes through the
  // two-argument parse.
  const std::string input = test.at("input").get<std::string>();
  std::optional<Url> url;
  if (test.at("base").is_null()) {
    url = parse(input);
  } else {
    url = parse(input, test.at("base").get<std::string>());
  }
  // A case marked as failing passes only when parsing fails.
  if (test.value("failure", false)) {
    return url ? "parsed to " + url->href() + " but should fail" : "";
  }
  if (!url) return "failed to parse";

  std::string problems;
  // Fields the case does not list are not checked. Every mismatch is appended, so one message
  // reports all of them.
  const auto check = [&](const char* field, const std::string& actual) {
    if (!test.contains(field)) return;
    const std::string expected = test.at(field).get<std::string>();
    if (actual != expected) {
      problems += std::string(field) + ": got \"" + actual + "\" want \"" + expected + "\"; ";
    }
  };
  check("href", url->href());
  check("origin", url->origin());
  check("protocol", url->protocol());
  check("username", std::string(url->username()));
  check("password", std::string(url->password()));
  check("host", url->host());
  check("hostname", std::string(url->hostname()));
  check("port", url->port());
  check("pathname", std::string(url->pathname()));
  check("search", url->search());
  check("hash", url->hash());
  // The query is parsed as form data and serialised again, with a missing query read as empty
  // text.
  check("searchParams",
        serialize_form_urlencoded(parse_form_urlencoded(url->query().value_or(""))));
  return problems;
}

// Cases that fail are allowed only if their input is on the known-failures list. A listed input
// that passes is reported too, so the list cannot keep stale entries.
TEST(WptUrl, EveryCaseMatchesOrIsAKnownFailure) {
  const std::string dir = MURVANE_URL_TESTDATA_DIR;
  const json cases =
      json::parse(replace_lone_surrogate_escapes(read_file(dir + "/urltestdata.json")));
  const std::set<std::string> known = read_known_failures(dir + "/known-failures.txt");

  int total = 0;
  int passed = 0;
  int known_failed = 0;
  std::map<std::string, bool> known_input_failed;
  for (const auto& input : known) known_input_failed[input] = false;

  for (const json& test : cases) {
    if (test.is_string()) continue;  // a comment
    ++total;
    const std::string input = test.at("input").get<std::string>();
    const std::string problem = run_case(test);
    if (problem.empty()) {
      ++passed;
      continue;
    }
    // Known failures are matched by input alone, so every case with that input, whatever its base,
    // is excused.
    if (known.count(input) != 0) {
      ++known_failed;
      known_input_failed[input] = true;
      continue;
    }
    ADD_FAILURE() << "input " << json(input).dump() << " base " << test.at("base").dump() << ": "
                  << problem;
  }
  for (const auto& [input, failed] : known_input_failed) {
    EXPECT_TRUE(failed) << json(input).dump()
                        << " is listed as a known failure but passes; remove it from the list";
  }
  std::cout << "WPT URL cases: " << passed << " passed, " << known_failed << " known failures of "
            << total << "\n";
  // A lower bound on the number of cases, so a truncated data file cannot pass quietly.
  EXPECT_GT(total, 500);
}

// A serialised address parses back to itself, so a link handed on as text
// (for example to the browser) means what the parser understood.
TEST(WptUrl, SerialisationParsesBackToItself) {
  const std::string dir = MURVANE_URL_TESTDATA_DIR;
  const json cases =
      json::parse(replace_lone_surrogate_escapes(read_file(dir + "/urltestdata.json")));
  int checked = 0;
  for (const json& test : cases) {
    // Cases expected to fail, and inputs this parser rejects, have nothing to reparse.
    if (test.is_string() || test.value("failure", false)) continue;
    const std::string input = test.at("input").get<std::string>();
    const auto url =
        test.at("base").is_null() ? parse(input) : parse(input, test.at("base").get<std::string>());
    if (!url) continue;
    // The href is reparsed without any base, so it must be absolute on its own. Equality compares
    // the whole Url, not just its text.
    const auto again = parse(url->href());
    ASSERT_TRUE(again.has_value()) << url->href();
    EXPECT_EQ(*again, *url) << json(input).dump() << " -> " << url->href();
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace murvane::url
