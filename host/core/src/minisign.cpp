/*
 * Parses minisign-style public keys and signatures from text and checks data against them with
 * libsodium's Ed25519. A key line decodes to a two-byte algorithm tag, an eight-byte key id and
 * the key. A signature has four lines: the second decodes to tag, key id and signature, and the
 * fourth holds a global signature over that signature plus the trusted comment. Both verify
 * functions call check_key_and_comment first, then check the data itself, or its 64-byte BLAKE2b
 * hash when the tag marks the signature as prehashed.
 */
#include "murvane/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace murvane {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Tag, key id and Ed25519 public key, 42 bytes once decoded.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
// Tag, key id and Ed25519 signature, 74 bytes once decoded.
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;

void ensure_sodium() {
  // The static local runs sodium_init once, on first use. Since sodium_init returns 1 when
  // libsodium is already initialised, both 0 and 1 count as ready, and a failure throws again on
  // every later call.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw MinisignError("libsodium could not be initialised");
}

// Only the standard alphabet is accepted. '=', whitespace and the URL-safe '-' and '_' give -1,
// which makes decode_base64 refuse the text.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Splits at '\n', dropping one '\r' before it; trailing empty lines are ignored.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Both failures name the line through `what`, e.g. a public key line of 41 bytes gives "the public
// key line decodes to 41 bytes instead of 42".
std::string decode_line(std::string_view line, std::size_t expected, std::string_view what) {
  auto bytes = decode_base64(line);
  if (!bytes) throw MinisignError(std::string(what) + " is not valid base64");
  if (bytes->size() != expected) {
    throw MinisignError(std::string(what) + " decodes to " + std::to_string(bytes->size()) +
                        " bytes instead of " + std::to_string(expected));
  }
  return std::move(*bytes);
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view from) {
  std::memcpy(out.data(), from.data(), N);
}

// The key id is compared first, so a wrong key gives a readable message rather than a bare
// signature failure. The global signature covers the signature bytes followed by the trusted
// comment text, so editing the comment, or pairing the signature with another comment, fails here.
void check_key_and_comment(const MinisignPublicKey& key, const MinisignSignature& signature) {
  ensure_sodium();
  if (signature.key_id != key.key_id) {
    throw MinisignError("the signature was made with key " +
                        minisign_key_id_text(signature.key_id) + ", not with key " +
                        minisign_key_id_text(key.key_id));
  }
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key.key.data()) != 0) {
    throw MinisignError("the trusted comment does not match its signature");
  }
}

// Does not call ensure_sodium itself; both callers reach it only after check_key_and_comment has
// done so.
void check_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                     std::span<const std::uint8_t> signed_bytes) {
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(),
                                  signed_bytes.size(), key.key.data()) != 0) {
    throw MinisignError("the file does not match its signature");
  }
}

}  // namespace

// The length must be a multiple of 4, and at most the last two characters are skipped as padding;
// an '=' anywhere else reaches base64_value and is refused. Each character adds 6 bits, and a byte
// comes out whenever 8 are waiting: a group with one '=' has 3 characters, 18 bits, 2 bytes and 2
// bits left over. Empty text gives an empty string.
std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int value = base64_value(text[i]);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<char>((bits >> bit_count) & 0xff));
    }
  }
  // Only one encoding of every byte string is accepted: the bits left over
  // before the padding must be zero.
  if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
  return out;
}

// Prints the bytes last first, as two uppercase hex digits each, so a key id ending in 0xAB 0x01
// prints starting "01AB".
std::string minisign_key_id_text(const MinisignKeyId& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    text.push_back(kHex[*it >> 4]);
    text.push_back(kHex[*it & 0xf]);
  }
  return text;
}

// Accepts either the key line alone or an untrusted comment followed by it; the comment's text is
// not kept.
MinisignPublicKey parse_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  std::string_view key_line;
  if (lines.size() == 1) {
    key_line = lines[0];
  } else if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix)) {
    key_line = lines[1];
  } else {
    throw MinisignError("a public key is an untrusted comment line and a key line");
  }
  const auto bytes = decode_line(key_line, kKeyLineBytes, "the public key line");
  // Unlike signatures, keys accept only the "Ed" tag.
  if (bytes.compare(0, 2, "Ed") != 0) throw MinisignError("the public key is not an Ed25519 key");
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(bytes).substr(10));
  return key;
}

MinisignSignature parse_minisign_signature(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() != 4) {
    throw MinisignError("a signature has four lines, not " + std::to_string(lines.size()));
  }
  if (!lines[0].starts_with(kUntrustedPrefix)) {
    throw MinisignError("the signature does not start with an untrusted comment");
  }
  if (!lines[2].starts_with(kTrustedPrefix)) {
    throw MinisignError("the signature's third line is not a trusted comment");
  }
  MinisignSignature signature;
  // Both comments are stored without their prefixes; the trusted text is what the global signature
  // covers.
  signature.untrusted_comment = lines[0].substr(kUntrustedPrefix.size());
  signature.trusted_comment = lines[2].substr(kTrustedPrefix.size());

  const auto bytes = decode_line(lines[1], kSignatureLineBytes, "the signature line");
  const std::string_view algorithm = std::string_view(bytes).substr(0, 2);
  // "ED" marks a signature over the BLAKE2b hash of the data, and "Ed" marks one over the data
  // itself; both verify functions branch on prehashed.
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm == "Ed") {
    signature.prehashed = false;
  } else {
    throw MinisignError("the signature uses an unknown algorithm");
  }
  copy_bytes(signature.key_id, std::string_view(bytes).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(bytes).substr(10));

  const auto global = decode_line(lines[3], 64, "the trusted comment's signature");
  copy_bytes(signature.global_signature, global);
  return signature;
}

void verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                     std::span<const std::uint8_t> message) {
  check_key_and_comment(key, signature);
  if (!signature.prehashed) {
    check_signature(key, signature, message);
    return;
  }
  // This is unkeyed BLAKE2b at its 64-byte maximum, the same hash verify_minisign_file builds
  // chunk by chunk, so both paths accept the same signatures.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
  check_signature(key, signature, hash);
}

void verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                          const std::filesystem::path& file) {
  // The file is opened before the signature checks, so an unreadable file is reported even when
  // the signature is also bad.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw MinisignError("cannot read " + file.string());
  check_key_and_comment(key, signature);

  std::vector<char> buffer(1 << 16);
  if (!signature.prehashed) {
    // Legacy signatures cover the file itself, so it has to be read whole.
    std::vector<std::uint8_t> content;
    // A short last read fails the stream but still sets gcount, so the loop handles that chunk
    // before it stops. After the loop, bad() separates a read error from an ordinary end of file.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
      content.insert(content.end(), buffer.data(), buffer.data() + in.gcount());
    }
    if (in.bad()) throw MinisignError("cannot read " + file.string());
    check_signature(key, signature, content);
    return;
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) throw MinisignError("cannot read " + file.string());
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  check_signature(key, signature, hash);
}

}  // namespace murvane
