#pragma once
// Operator passwords are never stored in clear: OPERATOR.PASWORD holds
//   "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
// (PBKDF2-HMAC-SHA256, a random 16-byte salt, a 32-byte hash). The iteration
// count travels with the text, so raising the default later leaves the
// passwords already stored valid.
#include <string>
#include <string_view>

namespace korvel {

inline constexpr int kPasswordHashIterations = 600000;

// A new stored text for `password` (its bytes as given, UTF-8 by convention).
// Throws std::runtime_error when the random source or the hash fails.
std::string HashPassword(std::string_view password, int iterations = kPasswordHashIterations);

// True when `typed` is the password of `stored`. A stored text that is not of
// the form above (empty, clear text, damaged) never matches. The hashes are
// compared in constant time.
bool VerifyPassword(std::string_view stored, std::string_view typed) noexcept;

}  // namespace korvel
