/*
 * Wraps libsodium's Argon2id string API. limits maps a PasswordCost to opslimit and memlimit,
 * hash_password produces the encoded string, and verify_password checks a password against it.
 * verify_against_dummy hashes a fixed password once per cost and then verifies against that hash.
 */
#include "accounts/passwords.hpp"

#include <sodium.h>

#include <stdexcept>

namespace murvane::service::accounts {

namespace {
// minimal picks libsodium's lowest limits; every other value picks the interactive ones.
void limits(PasswordCost cost, unsigned long long& ops, std::size_t& mem) {
  if (cost == PasswordCost::minimal) {
    ops = crypto_pwhash_argon2id_OPSLIMIT_MIN;
    mem = crypto_pwhash_argon2id_MEMLIMIT_MIN;
  } else {
    ops = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
    mem = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
  }
}
}  // namespace

std::string hash_password(std::string_view password, PasswordCost cost) {
  // sodium_init returns 0 on first success and 1 when libsodium is already initialised, so only a
  // negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium is unavailable");
  unsigned long long ops = 0;
  std::size_t mem = 0;
  limits(cost, ops, mem);
  char out[crypto_pwhash_argon2id_STRBYTES];
  // libsodium writes a NUL-terminated string into out, so the std::string built below stops at
  // that NUL.
  if (crypto_pwhash_argon2id_str(out, password.data(), password.size(), ops, mem) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return std::string(out);
}

bool verify_password(std::string_view encoded_hash, std::string_view password) {
  // The copy below needs room for a terminating NUL, so a hash of STRBYTES characters or more is
  // rejected rather than truncated.
  if (encoded_hash.empty() || encoded_hash.size() >= crypto_pwhash_argon2id_STRBYTES) return false;
  // Zero-filling supplies the NUL after the copied characters.
  char stored[crypto_pwhash_argon2id_STRBYTES] = {};
  encoded_hash.copy(stored, encoded_hash.size());
  return crypto_pwhash_argon2id_str_verify(stored, password.data(), password.size()) == 0;
}

void verify_against_dummy(std::string_view password, PasswordCost cost) {
  // Each hash is made on first use only: tests never pay for the slow one.
  if (cost == PasswordCost::minimal) {
    // A function-local static is built on the first call and reused; C++ runs that first
    // initialisation once even with concurrent callers.
    static const std::string minimal = hash_password("unused dummy password", cost);
    (void)verify_password(minimal, password);
  } else {
    static const std::string interactive = hash_password("unused dummy password", cost);
    (void)verify_password(interactive, password);
  }
}

}  // namespace murvane::service::accounts
