// Minisign public keys and signatures as the updater reads them (the key from
// its configuration, the signature from the release manifest) and the
// verification of the archive. Input: key text, NUL, signature text, NUL,
// the signed file.

#include "murvane/minisign.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.hpp"
#include "murvane/update_manifest.hpp"

namespace {

void check_base64(std::string_view text) {
  const auto bytes = murvane::decode_base64(text);
  if (!bytes) return;
  // Canonical padded form: four characters for every three bytes or part of them.
  FUZZ_CHECK(text.size() % 4 == 0);
  FUZZ_CHECK((bytes->size() + 2) / 3 * 4 == text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = murvane::fuzz::split_at_nul(murvane::fuzz::as_text(data, size), 3);
  for (const auto part : parts) check_base64(part);

  std::optional<murvane::MinisignPublicKey> key;
  try {
    key = murvane::parse_minisign_public_key(parts[0]);
    FUZZ_CHECK(murvane::minisign_key_id_text(key->key_id).size() == 16);
  } catch (const murvane::MinisignError&) {
  }
  try {
    murvane::parse_configured_public_key(parts[0]);
  } catch (const murvane::UpdateError&) {
  }
  if (parts.size() < 2) return 0;

  std::optional<murvane::MinisignSignature> signature;
  try {
    signature = murvane::parse_minisign_signature(parts[1]);
    FUZZ_CHECK(signature->trusted_comment.find('\n') == std::string::npos);
  } catch (const murvane::MinisignError&) {
  }
  if (!key || !signature) return 0;

  const auto message = parts.size() > 2 ? parts[2] : std::string_view();
  bool verified = true;
  try {
    murvane::verify_minisign(
        *key, *signature, {reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
  } catch (const murvane::MinisignError&) {
    verified = false;
  }
  // A signature made with another key never verifies.
  if (signature->key_id != key->key_id) FUZZ_CHECK(!verified);
  return 0;
}
