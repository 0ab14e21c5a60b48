#pragma once

#include <string>
#include <string_view>

namespace murvane::service::accounts {

// Argon2id cost of new password hashes. `minimal` exists for tests only,
// where hundreds of hashes would otherwise take minutes.
enum class PasswordCost { interactive, minimal };

// An Argon2id hash in the encoded form of libsodium's crypto_pwhash_str
// (salt and parameters included).
std::string hash_password(std::string_view password, PasswordCost cost);

// Checks `password` against an encoded hash; false for a wrong password or
// a malformed hash.
bool verify_password(std::string_view encoded_hash, std::string_view password);

// Spends about the time of one verification, so that an unknown account
// answers as slowly as a wrong password.
void verify_against_dummy(std::string_view password, PasswordCost cost);

}  // namespace murvane::service::accounts
