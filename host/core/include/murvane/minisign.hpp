#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace murvane {

// A key or signature that cannot be read, or a signature that does not verify.
class MinisignError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};  // Ed25519
};

struct MinisignSignature {
  // `ED`: the signature covers the BLAKE2b-512 hash of the file; `Ed` (legacy):
  // the file itself.
  bool prehashed = true;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string untrusted_comment;
  // Signed together with `signature` by `global_signature`, so it cannot be
  // changed without the secret key.
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Strict standard base64 (padding required, no white space); null when invalid.
std::optional<std::string> decode_base64(std::string_view text);

// A key id as the hex number minisign shows (stored little-endian): 16
// upper-case digits, last byte first.
std::string minisign_key_id_text(const MinisignKeyId& key_id);

// Reads a public key: the two-line file (untrusted comment, key line) or the
// key line alone. Throws MinisignError.
MinisignPublicKey parse_minisign_public_key(std::string_view text);

// Reads a signature file: untrusted comment, signature line, trusted comment,
// global signature line. Throws MinisignError.
MinisignSignature parse_minisign_signature(std::string_view text);

// Throws MinisignError unless `signature` was made for `message` by `key` and
// its trusted comment is the one that was signed.
void verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                     std::span<const std::uint8_t> message);

// The same for a file on disk; prehashed signatures stream it.
void verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                          const std::filesystem::path& file);

}  // namespace murvane
