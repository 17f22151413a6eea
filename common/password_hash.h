#pragma once
// Operator passwords are never stored in clear: OPERATOR.PASWORD holds
//   "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
// (PBKDF2-HMAC-SHA256, a random 16-byte salt, a 32-byte hash). The iteration
// count travels with the text, so raising the default later leaves the
// passwords already stored valid.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

inline constexpr int kPasswordHashIterations = 600000;
inline constexpr std::size_t kPasswordSaltBytes = 16;

// A new stored text for `password` (its bytes as given, UTF-8 by convention).
// Throws std::runtime_error when the random source or the hash fails.
std::string HashPassword(std::string_view password);

// True when `typed` is the password of `stored`. A stored text that is not of
// the form above (empty, clear text, damaged), or whose iterations or salt
// fall below what HashPassword writes, never matches. The hashes are compared
// in constant time.
//
// Every check costs at least one hash of the default strength, a refused
// stored text (an unknown operator has none) included: the time of an answer
// must not tell which operator codes exist.
bool VerifyPassword(std::string_view stored, std::string_view typed) noexcept;

// The iterations VerifyPassword spends on `stored`: its own count when it is
// a stored text VerifyPassword accepts, else the default count.
long PasswordCheckIterations(std::string_view stored) noexcept;

}  // namespace korvel
