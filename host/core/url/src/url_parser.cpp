// The basic URL parser: a state machine over the bytes of the (UTF-8) input.
// Every non-ASCII byte is percent-encoded byte by byte wherever code points
// are encoded, so walking bytes gives the same result as walking code points.
#include <cstdint>

#include "host_parser.h"
#include "murvane/url/percent_encoding.h"
#include "murvane/url/url.h"

namespace murvane::url {
namespace {

// Returned by at() for any index before the start or past the end. Bytes are read as unsigned
// 0..255, so no input byte can equal it.
constexpr int kEof = -1;

// Each value names the current step of Parser::run. Several states hand the same byte on to the
// next state by stepping pointer_ back before the loop advances it.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char ascii_lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

// Matches bytes 0x00 to 0x20. The cast to unsigned keeps UTF-8 lead and continuation bytes (0x80
// and up) from being trimmed.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// A drive letter counts only if it ends the string or is followed by a slash, backslash, '?' or
// '#'. So "c|/x" and "C:" match, but "c:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) !=
        ascii_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// "%2e" is matched without regard to case, so "%2E" is a single-dot segment too.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// Any mix of literal and percent-encoded dots counts, for example ".%2E" or "%2e.".
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// The first segment of a list path ("/seg/..."), without its slash.
std::string_view first_segment(std::string_view path) {
  // Example: "/C:/x" finds the next slash at 3 and returns "C:". "/C:" has no further slash and
  // also returns "C:".
  if (path.empty()) return {};
  const std::size_t next = path.find('/', 1);
  return path.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
}

}  // namespace

// Drives one parse of input_ against an optional base_ (nullptr when there is none). Fields of
// url_ are written directly as states finish, and pointer_ is the byte index shared by every
// state. run moves url_ out, so each Parser yields a single result.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

  std::optional<Url> run();

 private:
  // Returns the byte at i as 0..255, or kEof when i is out of range. Because of this, states may
  // look one byte ahead, or at index -1 after a restart, without a bounds check.
  int at(std::ptrdiff_t i) const {
    return (i >= 0 && static_cast<std::size_t>(i) < input_.size())
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  // Includes the byte at i. An index at or past the end gives an empty view.
  std::string_view remaining_from(std::ptrdiff_t i) const {
    return static_cast<std::size_t>(i) < input_.size() ? input_.substr(static_cast<std::size_t>(i))
                                                       : std::string_view{};
  }
  // Looks at the byte after the current one, not at the current one.
  bool remaining_starts_with(char c) const { return at(pointer_ + 1) == c; }

  // The special flag is recomputed here, so the scheme must always be set through this method.
  // Backslash handling, empty-host checks and encode sets all depend on that flag.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    url_.special_ = is_special_scheme(url_.scheme_);
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }
  void set_host(detail::ParsedHost host) {
    url_.host_ = std::move(host.serialized);
    url_.host_kind_ = host.kind;
  }
  void set_empty_host() {
    url_.host_.clear();
    url_.host_kind_ = HostKind::kEmpty;
  }
  // Drops the last segment by erasing from the last '/', so "/a/b" becomes "/a" and an empty path
  // stays empty. For file URLs, a path made only of a drive letter segment such as "/C:" is kept,
  // so ".." cannot climb above the drive.
  void shorten_path() {
    std::string& path = url_.path_;
    if (url_.scheme_ == "file" && path.find('/', 1) == std::string::npos &&
        is_normalized_windows_drive_letter(first_segment(path))) {
      return;
    }
    const std::size_t last = path.rfind('/');
    if (last != std::string::npos) path.erase(last);
  }
  // A backslash acts as a path or authority delimiter only in special schemes. Elsewhere it is an
  // ordinary byte.
  bool is_special_backslash(int c) const { return url_.special_ && c == '\\'; }

  std::string_view input_;
  const Url* base_;
  Url url_;
  std::ptrdiff_t pointer_ = 0;
};

// The buffer collects the scheme, userinfo, host, port, path segment or query text of the current
// state. at_sign_seen and password_token_seen track the userinfo split across '@' bytes, and
// inside_brackets keeps an IPv6 literal's colons out of the port split.
std::optional<Url> Parser::run() {
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const auto size = static_cast<std::ptrdiff_t>(input_.size());

  // Each pass reads one byte, and one extra pass reads kEof when pointer_ equals size. A state
  // reconsumes by decrementing pointer_ and skips by incrementing it. Because the exit check runs
  // after the switch, a state that reconsumes kEof sees kEof again in its new state.
  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state) {
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          buffer += ascii_lower(c);
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          // An empty input also lands here. It reaches kNoScheme with kEof and resolves to the
          // base without its fragment.
          --pointer_;
        }
        break;

      case State::kScheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(c);
        } else if (c == ':') {
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::kFile;
          } else if (url_.special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (url_.special_) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::kPathOrAuthority;
            // Skips the first '/', so kPathOrAuthority decides on the byte after it.
            ++pointer_;
          } else {
            url_.opaque_path_ = true;
            state = State::kOpaquePath;
          }
        } else {
          // The bytes were not a scheme after all. pointer_ = -1 becomes 0 after the loop's
          // increment, so the whole input is reread as scheme-less, for example "foo/bar" against
          // a base.
          buffer.clear();
          state = State::kNoScheme;
          pointer_ = -1;
        }
        break;

      case State::kNoScheme:
        // With no base, any scheme-less input fails, which is why parse("d") fails. A base with an
        // opaque path can only take a fragment-only input such as "#x".
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
          return std::nullopt;
        } else if (base_->opaque_path_ && c == '#') {
          set_scheme(base_->scheme_);
          url_.path_ = base_->path_;
          url_.opaque_path_ = true;
          url_.query_ = base_->query_;
          url_.fragment_.emplace();
          state = State::kFragment;
        } else if (base_->scheme_ != "file") {
          state = State::kRelative;
          --pointer_;
        } else {
          state = State::kFile;
          --pointer_;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state = State::kRelative;
          --pointer_;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --pointer_;
        }
        break;

      case State::kRelative:
        // The scheme is copied before the slash check, so both branches below resolve within the
        // base's scheme.
        set_scheme(base_->scheme_);
        if (c == '/' || is_special_backslash(c)) {
          state = State::kRelativeSlash;
        } else {
          // Input such as "d", "?x" or "#g" keeps the base's userinfo, host and port. A bare path
          // also drops the base's last segment, so "d" against "/a/b/c" becomes "/a/b/d".
          copy_authority_from_base();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::kFragment;
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state = State::kPath;
            --pointer_;
          }
        }
        break;

      case State::kRelativeSlash:
        if (url_.special_ && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // A single slash means an absolute path on the base's authority, for example "/d".
          copy_authority_from_base();
          state = State::kPath;
          --pointer_;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        // "//" is skipped in one step. Otherwise the missing slashes are tolerated and the byte is
        // reconsumed, so "http:d" still gets host "d".
        if (c == '/' && remaining_starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state = State::kSpecialAuthorityIgnoreSlashes;
          --pointer_;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --pointer_;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // Every '@' after the first belongs to the userinfo, so it goes in as "%40" to the field
          // then being filled. Example: "a@b@h" gives username "a%40b" and host "h".
          std::string& first = password_token_seen ? url_.password_ : url_.username_;
          if (at_sign_seen) first += "%40";
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ':' splits username from password. Later colons are encoded into the
            // password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            std::string& target = password_token_seen ? url_.password_ : url_.username_;
            percent_encode_append(target, std::string_view(&b, 1), EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // The buffer still holds everything since the last '@', and host state must reread it.
          // Example: "h:8" ending at '/' moves back 4 bytes to just before 'h'.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kHost:
        // Colons inside brackets belong to an IPv6 literal such as "[::1]:8080", not to a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          // The second argument is true exactly when the scheme is not special.
          auto host = detail::parse_host(buffer, !url_.special_);
          if (!host) return std::nullopt;
          set_host(std::move(*host));
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
          --pointer_;
          if (url_.special_ && buffer.empty()) return std::nullopt;
          auto host = detail::parse_host(buffer, !url_.special_);
          if (!host) return std::nullopt;
          set_host(std::move(*host));
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPort:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // The check runs after every digit, so the value never exceeds 655359 and a very
              // long digit string fails at once rather than wrapping.
              if (port > 0xFFFF) return std::nullopt;
            }
            const auto default_port_value = default_port(url_.scheme_);
            if (default_port_value && *default_port_value == port) {
              url_.port_.reset();
            } else {
              url_.port_ = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --pointer_;
        } else {
          // Any other byte in the port, as in "h:8a", fails the parse.
          return std::nullopt;
        }
        break;

      case State::kFile:
        // The host starts out empty and is replaced below when a file base or an explicit host
        // supplies one.
        set_scheme("file");
        set_empty_host();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.host_kind_ = base_->host_kind_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::kFragment;
          } else if (c != kEof) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(remaining_from(pointer_))) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state = State::kPath;
            --pointer_;
          }
        } else {
          state = State::kPath;
          --pointer_;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.host_kind_ = base_->host_kind_;
            if (!starts_with_windows_drive_letter(remaining_from(pointer_)) &&
                !base_->opaque_path_ &&
                is_normalized_windows_drive_letter(first_segment(base_->path_))) {
              url_.path_ += '/';
              url_.path_ += first_segment(base_->path_);
            }
          }
          state = State::kPath;
          --pointer_;
        }
        break;

      case State::kFileHost:
        // A backslash ends the host even though file is always special. The host is judged only
        // after the whole buffer is collected.
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer)) {
            // The buffer is kept: the path state turns it into the first segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            set_empty_host();
            state = State::kPathStart;
          } else {
            auto host = detail::parse_host(buffer, false);
            if (!host) return std::nullopt;
            if (host->kind == HostKind::kDomain && host->serialized == "localhost") {
              set_empty_host();
            } else {
              set_host(std::move(*host));
            }
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPathStart:
        // One leading slash or backslash is consumed here because the path state writes its own
        // '/' before each segment.
        if (url_.special_) {
          state = State::kPath;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query_.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --pointer_;
        }
        break;

      case State::kPath:
        // A segment ends at a slash, '?', '#' or the end. Each finished segment is appended as "/"
        // followed by the segment.
        if (c == kEof || c == '/' || is_special_backslash(c) || c == '?' || c == '#') {
          const bool slash = c == '/' || is_special_backslash(c);
          // A trailing ".." still leaves a directory: "/a/b/.." becomes "/a" and then "/a/". A
          // non-final ".." adds nothing, since the next segment brings its own slash.
          if (is_double_dot_segment(buffer)) {
            shorten_path();
            if (!slash) url_.path_ += '/';
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url_.path_ += '/';
          } else {
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url_.path_ += '/';
            url_.path_ += buffer;
          }
          buffer.clear();
          if (c == '?') {
            url_.query_.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::kFragment;
          }
        } else {
          const char byte = static_cast<char>(c);
          // Bytes are encoded one at a time into the segment. The dot-segment tests above
          // therefore see "%2E" forms as well as literal dots.
          percent_encode_append(buffer, std::string_view(&byte, 1), EncodeSet::kPath);
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url_.query_.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state = State::kFragment;
        } else if (c == ' ') {
          const int next = at(pointer_ + 1);
          // A space right before '?' or '#' is encoded, as in "sc:a b ?q" giving "a b%20?q". Other
          // spaces stay literal.
          url_.path_ += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          const char byte = static_cast<char>(c);
          percent_encode_append(url_.path_, std::string_view(&byte, 1), EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == '#' || c == kEof) {
          // The whole query is encoded at once when it ends. Special schemes use a separate encode
          // set from the others.
          percent_encode_append(*url_.query_, buffer,
                                url_.special_ ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          buffer.clear();
          if (c == '#') {
            url_.fragment_.emplace();
            state = State::kFragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          const char byte = static_cast<char>(c);
          // Each fragment byte is encoded as it arrives.
          percent_encode_append(*url_.fragment_, std::string_view(&byte, 1), EncodeSet::kFragment);
        }
        break;
    }
    if (pointer_ >= size) break;
  }
  return std::move(url_);
}

// The cleaned string owns any rewritten text, and input views it until run has returned.
std::optional<Url> parse(std::string_view input, const Url* base) {
  // Leading and trailing C0 controls and spaces are dropped, then every tab
  // and newline; invalid UTF-8 reads as U+FFFD.
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);

  std::string cleaned;
  // A copy is made only when a tab or newline is actually present.
  if (input.find_first_of("\t\n\r") != std::string_view::npos) {
    cleaned.reserve(input.size());
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    input = cleaned;
  }
  if (!is_valid_utf8(input)) {
    cleaned = utf8_replace_invalid(input);
    input = cleaned;
  }
  return Parser(input, base).run();
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
  // The base is parsed on its own, without a base. If it fails, the whole call fails, as in
  // parse("d", "not a base").
  const auto base_url = parse(base);
  if (!base_url) return std::nullopt;
  return parse(input, &*base_url);
}

}  // namespace murvane::url
