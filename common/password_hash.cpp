/*
 * Hashes operator passwords with PBKDF2-HMAC-SHA256 and checks them against the stored text
 * "scheme$iterations$salt-hex$hash-hex". HashPassword draws a random salt and writes that text.
 * VerifyPassword parses the text, derives the typed password with the stored salt and count, and
 * compares the result in constant time. A stored text that does not parse still costs one
 * derivation at the default count. PasswordCheckIterations returns the count a check will run
 * with, which is the default when the text does not parse.
 */
#include "common/password_hash.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace korvel {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kHashBytes = 32;
// A damaged or hostile stored text must not make a logon hang the server.
constexpr long kMaxIterations = 10000000;

// Lower-case hex, two digits per byte, high nibble first.
std::string ToHex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// Accepts both letter cases; -1 marks a character that is not a hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Rejects empty and odd-length text. When a later digit is invalid, out keeps the bytes decoded so
// far ("ab0g" leaves 0xab), so out is only valid after true.
bool FromHex(std::string_view hex, std::vector<unsigned char>& out) {
    if (hex.empty() || hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return true;
}

// Writes out.size() bytes, so the caller sizes out before the call. Returns false when OpenSSL
// reports a failure.
bool Derive(std::string_view password, const std::vector<unsigned char>& salt, long iterations,
            std::vector<unsigned char>& out) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(out.size()), out.data()) == 1;
}

// Splits "a$b$c$d" into its four fields.
bool SplitFields(std::string_view text, std::string_view (&fields)[4]) {
    // Needs exactly three separators: fewer fail inside the loop and a fourth fails the check
    // after it. Empty fields pass here and are rejected by the checks that follow.
    for (int i = 0; i < 3; ++i) {
        std::size_t p = text.find('$');
        if (p == std::string_view::npos) return false;
        fields[i] = text.substr(0, p);
        text.remove_prefix(p + 1);
    }
    if (text.find('$') != std::string_view::npos) return false;
    fields[3] = text;
    return true;
}

// The parts of a stored text VerifyPassword accepts.
struct Stored {
    long iterations = 0;
    std::vector<unsigned char> salt, hash;
};

bool Parse(std::string_view stored, Stored& out) {
    std::string_view f[4];
    if (!SplitFields(stored, f) || f[0] != kScheme) return false;
    // The digits must fill the whole field. Trailing text, a plus sign, or a value too large for
    // long fails, and a negative count fails the range check below.
    auto [end, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), out.iterations);
    if (ec != std::errc() || end != f[1].data() + f[1].size()) return false;
    // Weaker than what HashPassword writes is a damaged or planted row.
    if (out.iterations < kPasswordHashIterations || out.iterations > kMaxIterations) return false;
    // The salt must be at least kPasswordSaltBytes long and the hash exactly 32 bytes, the length
    // of a SHA-256 digest.
    return FromHex(f[2], out.salt) && out.salt.size() >= kPasswordSaltBytes && FromHex(f[3], out.hash) &&
           out.hash.size() == kHashBytes;
}

}  // namespace

std::string HashPassword(std::string_view password) {
    std::vector<unsigned char> salt(kPasswordSaltBytes), hash(kHashBytes);
    // A failed random source throws rather than hashing with an unfilled salt.
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for a password salt");
    if (!Derive(password, salt, kPasswordHashIterations, hash)) throw std::runtime_error("password hashing failed");
    return std::string(kScheme) + "$" + std::to_string(kPasswordHashIterations) + "$" + ToHex(salt) + "$" + ToHex(hash);
}

// Never throws: a parse failure or an exception falls back to the default count.
long PasswordCheckIterations(std::string_view stored) noexcept {
    try {
        Stored s;
        return Parse(stored, s) ? s.iterations : kPasswordHashIterations;
    } catch (...) {
        return kPasswordHashIterations;
    }
}

bool VerifyPassword(std::string_view stored, std::string_view typed) noexcept {
    try {
        Stored s;
        const bool usable = Parse(stored, s);
        if (!usable) {
            // The same work as for a real operator, then no.
            s.iterations = kPasswordHashIterations;
            s.salt.assign(kPasswordSaltBytes, 0);
            s.hash.assign(kHashBytes, 0);
        }
        std::vector<unsigned char> actual(kHashBytes);
        if (!Derive(typed, s.salt, s.iterations, actual)) return false;
        // usable is tested only after the derivation, so a text that does not parse costs the same
        // work and still gives false. CRYPTO_memcmp takes the same time wherever the bytes differ.
        return usable && CRYPTO_memcmp(actual.data(), s.hash.data(), kHashBytes) == 0;
    } catch (...) {
        return false;
    }
}

}  // namespace korvel
