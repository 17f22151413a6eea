// Salted password hashes as OPERATOR.PASWORD keeps them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>
#include <vector>

#include "common/password_hash.h"

using namespace korvel;

namespace {

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// A stored text of the right form made by hand with the given strength, as
// an old, damaged or planted row may hold it.
std::string HandMade(std::string_view password, long iterations, std::size_t saltBytes) {
    std::vector<unsigned char> salt(saltBytes, 0x5A), hash(32);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                      static_cast<int>(iterations), EVP_sha256(), static_cast<int>(hash.size()), hash.data());
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + Hex(salt) + "$" + Hex(hash);
}

}  // namespace

TEST(PasswordHash, StoredTextVerifiesItsPasswordOnly) {
    const std::string stored = HashPassword("s3cret-パス");
    EXPECT_TRUE(std::regex_match(stored, std::regex(R"(pbkdf2-sha256\$600000\$[0-9a-f]{32}\$[0-9a-f]{64})")))
        << stored;
    EXPECT_TRUE(VerifyPassword(stored, "s3cret-パス"));
    for (const char* wrong : {"", "s3cret", "s3cret-パス ", "S3CRET-パス", "s3cret-ﾊﾟｽ"})
        EXPECT_FALSE(VerifyPassword(stored, wrong)) << wrong;
}

TEST(PasswordHash, EachHashHasItsOwnSalt) {
    const std::string a = HashPassword("same"), b = HashPassword("same");
    EXPECT_NE(a, b);
    EXPECT_TRUE(VerifyPassword(a, "same"));
    EXPECT_TRUE(VerifyPassword(b, "same"));
}

TEST(PasswordHash, TheEmptyPasswordIsAPasswordLikeAnyOther) {
    const std::string stored = HashPassword("");
    EXPECT_TRUE(VerifyPassword(stored, ""));
    EXPECT_FALSE(VerifyPassword(stored, " "));
}

TEST(PasswordHash, StoredTextsNotOfTheHashFormNeverMatch) {
    const std::string good = HashPassword("pw");
    const std::string salt = good.substr(good.find('$', 14) + 1, 32);
    const std::string hash = good.substr(good.rfind('$') + 1);
    struct Case {
        std::string stored;
        std::string typed;
    } cases[] = {
        {"", ""},                                              // no password stored
        {"pw", "pw"},                                          // a password kept in clear
        {"pbkdf2-sha1$600000$" + salt + "$" + hash, "pw"},     // another scheme
        {"pbkdf2-sha256$0$" + salt + "$" + hash, "pw"},        // no iterations
        {"pbkdf2-sha256$-600000$" + salt + "$" + hash, "pw"},
        {"pbkdf2-sha256$99999999$" + salt + "$" + hash, "pw"}, // would stall the server
        {"pbkdf2-sha256$600000x$" + salt + "$" + hash, "pw"},
        {"pbkdf2-sha256$600000$" + salt + "$" + hash.substr(2), "pw"},  // cut hash
        {"pbkdf2-sha256$600000$" + salt + "$" + hash + "$", "pw"},      // extra field
        {"pbkdf2-sha256$600000$zz" + salt.substr(2) + "$" + hash, "pw"},
        {"pbkdf2-sha256$600000$$" + hash, "pw"},
    };
    ASSERT_TRUE(VerifyPassword("pbkdf2-sha256$600000$" + salt + "$" + hash, "pw"));
    for (const auto& c : cases) EXPECT_FALSE(VerifyPassword(c.stored, c.typed)) << c.stored;
}

TEST(PasswordHash, HashesWeakerThanTheProgramWritesAreRefused) {
    struct Case {
        long iterations;
        std::size_t saltBytes;
        bool accepted;
    } cases[] = {
        {600000, 16, true},  // what HashPassword writes: the hand-made form is right
        {700000, 32, true},  // stronger is fine
        {1, 1, false},
        {1000, 16, false},
        {599999, 16, false},
        {600000, 8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VerifyPassword(HandMade("pw", c.iterations, c.saltBytes), "pw"), c.accepted)
            << c.iterations << " iterations, " << c.saltBytes << " bytes of salt";
}

TEST(PasswordHash, EveryCheckCostsAtLeastAFullHash) {
    // An unknown operator (no stored text) and a refused row cost what a
    // wrong password costs, so the time of an answer tells nothing.
    struct Case {
        std::string stored;
        long iterations;
    } cases[] = {
        {"", 600000},
        {"pw", 600000},
        {HandMade("pw", 1, 1), 600000},
        {HashPassword("pw"), 600000},
        {HandMade("pw", 700000, 16), 700000},
    };
    for (const auto& c : cases) EXPECT_EQ(PasswordCheckIterations(c.stored), c.iterations) << c.stored;
}
