/*
 * Unpacks a gzip-compressed tar archive into a folder that must not exist yet, accepting only
 * plain files and folders whose paths stay below it. GzipReader inflates the file, across any
 * number of gzip members, into exact 512-byte blocks. Extractor reads the header blocks and keeps
 * pax and GNU long-name values until the next real entry uses them. It creates each file with
 * O_EXCL and O_NOFOLLOW, and checks limits on entries, per-file bytes, total bytes and metadata
 * size before writing data. extract_tar_gz removes the folder on any failure and reports every
 * std::exception as an ArchiveError.
 */
#include "murvane/safe_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace murvane {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;
// The largest pax extended header read, 1 MiB.
constexpr std::uint64_t kMaxPaxBytes = 1 << 20;
// The largest GNU long-name or long-link record, 64 KiB.
constexpr std::uint64_t kMaxLongNameBytes = 64 << 10;
// Tools pad archives to whole records of several blocks; more than this
// after the end marker is not padding.
constexpr std::uint64_t kMaxTrailingBytes = 1 << 20;

// Outside names in messages are quoted and kept short.
std::string in_quotes(std::string_view text) {
  constexpr std::size_t kLimit = 120;
  std::string out = "\"";
  for (const char c : text.substr(0, kLimit)) {
    // Bytes below 0x20 become '?', so names cannot put line breaks or terminal escapes into
    // messages.
    out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  }
  if (text.size() > kLimit) out.append("...");
  out.push_back('"');
  return out;
}

// The decompressed bytes of a gzip file (one or more members).
class GzipReader {
 public:
  explicit GzipReader(const fs::path& file) : in_(file, std::ios::binary), input_(1 << 16) {
    if (!in_) throw ArchiveError("cannot read " + file.string());
    // 15 is the largest window, and adding 16 makes zlib expect a gzip wrapper instead of raw zlib
    // data.
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw ArchiveError("cannot start zlib");
  }
  ~GzipReader() { inflateEnd(&stream_); }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Fills `out` entirely; false when the data had already ended. Throws when
  // the data ends part way through `out` or is corrupt.
  bool read(std::span<char> out) {
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    while (stream_.avail_out > 0 && !ended_) {
      // refill is false only at end of file. Outside a member, that is either an empty file or a
      // clean end after the last member.
      if (stream_.avail_in == 0 && !refill()) {
        if (!in_member_) {
          if (!started_) throw ArchiveError("the archive is empty");
          ended_ = true;
          break;
        }
        throw ArchiveError("the archive is truncated");
      }
      // Set as soon as input is fed, so running out of input from here until Z_STREAM_END counts
      // as truncation.
      in_member_ = started_ = true;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        // Another member may follow; anything else there is refused below.
        in_member_ = false;
        // inflateReset keeps the gzip setting, so whatever follows must parse as a new member
        // header.
        inflateReset(&stream_);
        continue;
      }
      // With room on both sides zlib always makes progress; guard against a loop anyway.
      if (result != Z_OK && !(result == Z_BUF_ERROR && stream_.avail_in == 0)) {
        throw ArchiveError(std::string("the archive is not valid gzip data") +
                           (stream_.msg ? std::string(": ") + stream_.msg : std::string()));
      }
    }
    const std::size_t produced = out.size() - stream_.avail_out;
    if (produced == 0 && ended_) return false;
    // E.g. asking for 512 bytes when the data ends after 200 throws; asking again after the end
    // gives 0 bytes and false.
    if (produced < out.size()) throw ArchiveError("the archive is truncated");
    return true;
  }

 private:
  bool refill() {
    // At end of file, read sets failbit and gcount holds the short count; only bad() means an I/O
    // error.
    in_.read(reinterpret_cast<char*>(input_.data()), static_cast<std::streamsize>(input_.size()));
    if (in_.bad()) throw ArchiveError("the archive could not be read");
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(in_.gcount());
    return stream_.avail_in > 0;
  }

  std::ifstream in_;
  std::vector<Bytef> input_;
  z_stream stream_{};
  // started_ means input was ever fed, in_member_ means a member is not yet finished, and ended_
  // is sticky, so later reads return false at once.
  bool started_ = false;
  bool in_member_ = false;
  bool ended_ = false;
};

using Block = std::array<char, kBlock>;

// Tar text fields end at the first NUL or else fill their whole width.
std::string_view field(const Block& block, std::size_t offset, std::size_t length) {
  const std::string_view raw(block.data() + offset, length);
  return raw.substr(0, raw.find('\0'));
}

// Octal, or GNU base-256 for values that do not fit.
std::optional<std::uint64_t> parse_number(const Block& block, std::size_t offset,
                                          std::size_t length) {
  // E.g. a size field "00000001750" followed by a NUL reads as 1000 (512 + 7·64 + 5·8).
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data() + offset);
  std::uint64_t value = 0;
  if (bytes[0] & 0x80) {
    if (bytes[0] != 0x80) return std::nullopt;  // negative, or more than 64 bits
    for (std::size_t i = 1; i < length; ++i) {
      // Checked before shifting so no bit is lost: of the 11 bytes after 0x80 in a 12-byte field,
      // the first three must be zero.
      if (value >> 56) return std::nullopt;
      value = (value << 8) | bytes[i];
    }
    return value;
  }
  std::size_t i = 0;
  while (i < length && bytes[i] == ' ') ++i;
  const std::size_t start = i;
  for (; i < length && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
    // Likewise, a value above 61 bits would lose digits on the next 3-bit shift.
    if (value >> 61) return std::nullopt;
    value = (value << 3) | (bytes[i] - '0');
  }
  // A field that is empty, all spaces, or starts with a non-digit is refused instead of being read
  // as 0.
  if (i == start) return std::nullopt;
  for (; i < length; ++i) {
    if (bytes[i] != ' ' && bytes[i] != '\0') return std::nullopt;
  }
  return value;
}

// The stored checksum field counts as eight spaces (8 × 32 = 256) in both sums.
bool checksum_matches(const Block& block) {
  const auto stored = parse_number(block, 148, 8);
  if (!stored) return false;
  std::uint64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const bool in_field = i >= 148 && i < 156;
    unsigned_sum += in_field ? ' ' : static_cast<unsigned char>(block[i]);
    signed_sum += in_field ? ' ' : static_cast<signed char>(block[i]);
  }
  // Some old writers summed signed bytes.
  return *stored == unsigned_sum || static_cast<std::int64_t>(*stored) == signed_sum;
}

// Up to 19 digits always fits in 64 bits, so stoull cannot overflow here.
std::uint64_t parse_decimal(std::string_view text, std::string_view what) {
  if (text.empty() || text.size() > 19 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw ArchiveError("the archive has a bad " + std::string(what));
  }
  return std::stoull(std::string(text));
}

struct PaxValues {
  std::optional<std::string> path;
  std::optional<std::uint64_t> size;
};

// Records of the form "<length> <key>=<value>\n".
PaxValues parse_pax(std::string_view data) {
  // E.g. in "18 path=dir/a.txt\n", 18 counts the whole record, digits, space and newline included,
  // so the record text is the 14 bytes between the space and the newline.
  PaxValues values;
  while (!data.empty()) {
    const auto space = data.find(' ');
    if (space == std::string_view::npos) throw ArchiveError("the archive has a bad pax header");
    const auto length = parse_decimal(data.substr(0, space), "pax record length");
    // Requiring length ≥ space + 2 leaves room for the newline, so length - space - 2 below cannot
    // wrap.
    if (length <= space + 1 || length > data.size() || data[length - 1] != '\n') {
      throw ArchiveError("the archive has a bad pax record");
    }
    const auto record = data.substr(space + 1, length - space - 2);
    data.remove_prefix(length);
    const auto equals = record.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      throw ArchiveError("the archive has a bad pax record");
    }
    const auto key = record.substr(0, equals);
    const auto value = record.substr(equals + 1);
    // Only path and size are kept; other keys are ignored, and a repeated key keeps its last
    // value.
    if (key == "path") {
      values.path = std::string(value);
    } else if (key == "size") {
      values.size = parse_decimal(value, "pax size");
    }
  }
  return values;
}

// The entry's path below the target; refuses anything that would leave it.
fs::path relative_path(const std::string& name) {
  if (name.empty()) throw ArchiveError("an entry of the archive has no name");
  if (name.find('\0') != std::string::npos) {
    throw ArchiveError("entry " + in_quotes(name) + " has a NUL in its name");
  }
  if (name.front() == '/') throw ArchiveError("entry " + in_quotes(name) + " has an absolute path");
  fs::path relative;
  std::string_view rest = name;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Empty and "." parts are dropped, so "./a//b" becomes a/b and "./" becomes an empty path
    // meaning the target itself.
    if (part.empty() || part == ".") continue;
    if (part == "..") throw ArchiveError("entry " + in_quotes(name) + " leaves the target folder");
    relative /= std::string(part);
  }
  return relative;
}

// Types not listed here return an empty view and are handled in entry().
std::string_view entry_kind_refused(char type) {
  switch (type) {
    case '1':
      return "a hard link";
    case '2':
      return "a symbolic link";
    case '3':
      return "a character device";
    case '4':
      return "a block device";
    case '6':
      return "a FIFO";
    case 'S':
      return "a sparse file";
    default:
      return "";
  }
}

class Extractor {
 public:
  Extractor(const fs::path& archive, const fs::path& target, const ArchiveLimits& limits)
      : gzip_(archive), target_(target), limits_(limits) {}

  // Stops at the first all-zero block; the second zero block that tar writes is then read as
  // trailing padding below.
  ArchiveSummary run() {
    Block block;
    while (true) {
      if (!gzip_.read(block)) throw ArchiveError("the archive ends without its end marker");
      if (std::all_of(block.begin(), block.end(), [](char c) { return c == 0; })) break;
      // Every header is counted, pax and long-name headers included.
      if (++headers_ > limits_.max_entries) {
        throw ArchiveError("the archive has more than " + std::to_string(limits_.max_entries) +
                           " entries");
      }
      entry(block);
    }
    // Only padding may follow the end marker, and the gzip data must be whole.
    std::uint64_t trailing = 0;
    // Reading to the very end also makes GzipReader check the rest of the gzip data, and it throws
    // on a partial block or corruption.
    while (gzip_.read(block)) {
      trailing += kBlock;
      if (trailing > kMaxTrailingBytes) throw ArchiveError("the archive goes on after its end");
    }
    return summary_;
  }

 private:
  void entry(const Block& header) {
    if (!checksum_matches(header)) throw ArchiveError("the archive has a damaged header");
    const auto magic = std::string_view(header.data() + 257, 8);
    const bool posix = magic == std::string_view(
                                    "ustar\0"
                                    "00",
                                    8);
    const bool gnu = magic == std::string_view("ustar  \0", 8);
    if (!posix && !gnu) throw ArchiveError("the archive is not a ustar, GNU or pax tar archive");

    const char type = header[156];
    auto size = parse_number(header, 124, 12);
    if (!size) throw ArchiveError("the archive has a header with a bad size");

    switch (type) {
      case 'x':
        // Kept in pax_ for the next real entry only; a second 'x' header before that entry
        // replaces the first.
        pax_ = parse_pax(read_meta(*size, kMaxPaxBytes));
        return;
      case 'g':
        read_meta(*size, kMaxPaxBytes);  // defaults for all entries; none matter here
        return;
      case 'L': {
        const auto data = read_meta(*size, kMaxLongNameBytes);
        long_name_ = data.substr(0, data.find('\0'));
        return;
      }
      case 'K':
        read_meta(*size, kMaxLongNameBytes);  // the target of a link, refused below
        return;
      default:
        break;
    }

    std::string name;
    // The name comes from the pax path first, then the GNU long name, then the header's own prefix
    // and name fields.
    if (pax_.path) {
      name = *pax_.path;
    } else if (long_name_) {
      name = *long_name_;
    } else {
      const auto prefix = posix ? field(header, 345, 155) : std::string_view();
      name = prefix.empty() ? std::string(field(header, 0, 100))
                            : std::string(prefix) + "/" + std::string(field(header, 0, 100));
    }
    // A pax size overrides the header's size field.
    if (pax_.size) size = pax_.size;
    // Cleared here so these values never carry over to a later entry.
    pax_ = {};
    long_name_.reset();

    if (const auto refused = entry_kind_refused(type); !refused.empty()) {
      throw ArchiveError("entry " + in_quotes(name) + " is " + std::string(refused));
    }
    const auto relative = relative_path(name);
    if (type == '5') {
      directory(relative, name);
      skip(*size);
    } else if (type == '0' || type == '\0' || type == '7') {
      // An unreadable mode gives 0, so the file ends up with 0644.
      const auto mode = parse_number(header, 100, 8).value_or(0);
      file(relative, name, *size, mode);
    } else {
      throw ArchiveError("entry " + in_quotes(name) + " has the unsupported type " +
                         in_quotes(std::string(1, type)));
    }
  }

  std::string read_meta(std::uint64_t size, std::uint64_t limit) {
    if (size > limit) throw ArchiveError("the archive has an oversized extended header");
    // The size is checked before allocating; the record is read padded to whole blocks, then
    // trimmed back.
    std::string data(padded(size), '\0');
    read_exact(data);
    data.resize(size);
    return data;
  }

  void skip(std::uint64_t size) {
    // gzip input cannot be skipped, so the data is read and discarded 64 KiB at a time.
    std::vector<char> buffer(kBlock * 128);
    for (std::uint64_t left = padded(size); left > 0;) {
      const auto chunk = std::min<std::uint64_t>(left, buffer.size());
      read_exact(std::span(buffer.data(), chunk));
      left -= chunk;
    }
  }

  void directory(const fs::path& relative, const std::string& name) {
    if (relative.empty()) return;  // "./": the target itself
    std::error_code error;
    // create_directories returns false without an error when the folder already exists.
    // symlink_status then refuses a link or file at that name, and a folder that already existed
    // is accepted but not counted.
    const bool created = fs::create_directories(target_ / relative, error);
    if (error || !fs::is_directory(fs::symlink_status(target_ / relative))) {
      throw ArchiveError("cannot create folder " + in_quotes(name));
    }
    if (created) ++summary_.directories;
  }

  void file(const fs::path& relative, const std::string& name, std::uint64_t size,
            std::uint64_t mode) {
    if (relative.empty()) throw ArchiveError("entry " + in_quotes(name) + " has no file name");
    if (size > limits_.max_file_bytes) {
      throw ArchiveError("entry " + in_quotes(name) + " is larger than " +
                         std::to_string(limits_.max_file_bytes) + " bytes");
    }
    // Subtracting avoids overflow, because summary_.bytes stays at most max_total_bytes once every
    // added size has passed this test. E.g. with a limit of 100, 90 used and size 20, 20 > 10
    // throws.
    if (size > limits_.max_total_bytes - summary_.bytes) {
      throw ArchiveError("the archive unpacks to more than " +
                         std::to_string(limits_.max_total_bytes) + " bytes");
    }
    const auto path = target_ / relative;
    // Parent folders are made as a folder entry would be, and any new ones are counted.
    if (relative.has_parent_path()) directory(relative.parent_path(), name);

    // O_EXCL: a second entry of the same name, or a name that exists in any
    // other form, is refused rather than followed or overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      throw ArchiveError("cannot create " + in_quotes(name) + ": " + std::strerror(errno));
    }
    try {
      std::vector<char> buffer(kBlock * 128);
      for (std::uint64_t left = size; left > 0;) {
        const auto chunk = std::min<std::uint64_t>(left, buffer.size());
        // Reads whole blocks, so the last chunk also consumes the entry's padding. E.g. size 70000
        // reads 65536 then 4608 bytes, writes 65536 then 4464, and leaves the stream at the next
        // header.
        const auto whole = std::min<std::uint64_t>(padded(chunk), buffer.size());
        read_exact(std::span(buffer.data(), whole));
        write_all(fd, std::span<const char>(buffer.data(), chunk), name);
        left -= chunk;
      }
      // Only the execute bits come from the archive, so mode 0750 gives 0644 | 0110 = 0754.
      const mode_t permissions = 0644 | static_cast<mode_t>(mode & 0111);
      if (::fchmod(fd, permissions) != 0) {
        throw ArchiveError("cannot set the mode of " + in_quotes(name));
      }
    } catch (...) {
      ::close(fd);
      // The partly written file stays until extract_tar_gz removes the whole target.
      throw;
    }
    // close can report a write error that write itself did not.
    if (::close(fd) != 0) throw ArchiveError("cannot write " + in_quotes(name));
    ++summary_.files;
    summary_.bytes += size;
  }

  static void write_all(int fd, std::span<const char> data, const std::string& name) {
    while (!data.empty()) {
      const auto written = ::write(fd, data.data(), data.size());
      if (written < 0 && errno == EINTR) continue;
      // A zero-byte write counts as a failure so the loop cannot spin.
      if (written <= 0) throw ArchiveError("cannot write " + in_quotes(name));
      data = data.subspan(static_cast<std::size_t>(written));
    }
  }

  void read_exact(std::span<char> out) {
    if (!gzip_.read(out)) throw ArchiveError("the archive is truncated");
  }

  // E.g. 0 → 0, 1 → 512, 512 → 512, 513 → 1024.
  static std::uint64_t padded(std::uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

  GzipReader gzip_;
  fs::path target_;
  ArchiveLimits limits_;
  ArchiveSummary summary_;
  // Every header block seen, checked against max_entries.
  std::uint64_t headers_ = 0;
  // pax_ and long_name_ hold values from metadata headers until the next real entry uses them.
  PaxValues pax_;
  std::optional<std::string> long_name_;
};

}  // namespace

ArchiveSummary extract_tar_gz(const fs::path& archive, const fs::path& target,
                              const ArchiveLimits& limits) {
  std::error_code error;
  // create_directory returns false without an error when the name exists, so extraction never
  // merges into existing content; the parent must already exist.
  if (!fs::create_directory(target, error) || error) {
    throw ArchiveError("cannot create the new folder " + target.string() +
                       (error ? ": " + error.message() : ": it exists already"));
  }
  try {
    Extractor extractor(archive, target, limits);
    return extractor.run();
  } catch (...) {
    // The error_code form does not throw, so cleanup cannot replace the original exception.
    fs::remove_all(target, error);
    try {
      // Rethrowing inside a nested try sorts the exception: an ArchiveError passes unchanged,
      // other std::exception types are wrapped, and anything else propagates as it is.
      throw;
    } catch (const ArchiveError&) {
      throw;
    } catch (const std::exception& other) {
      throw ArchiveError(std::string("cannot unpack the archive: ") + other.what());
    }
  }
}

}  // namespace murvane
