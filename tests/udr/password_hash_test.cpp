// Salted password hashes as OPERATOR.PASWORD keeps them.
#include <gtest/gtest.h>

#include <regex>

#include "common/password_hash.h"

using namespace korvel;

namespace {
constexpr int kFast = 1000;  // the stored text carries its count; tests need not pay for the default
}

TEST(PasswordHash, StoredTextVerifiesItsPasswordOnly) {
    const std::string stored = HashPassword("s3cret-パス");
    EXPECT_TRUE(std::regex_match(stored, std::regex(R"(pbkdf2-sha256\$600000\$[0-9a-f]{32}\$[0-9a-f]{64})")))
        << stored;
    EXPECT_TRUE(VerifyPassword(stored, "s3cret-パス"));
    for (const char* wrong : {"", "s3cret", "s3cret-パス ", "S3CRET-パス", "s3cret-ﾊﾟｽ"})
        EXPECT_FALSE(VerifyPassword(stored, wrong)) << wrong;
}

TEST(PasswordHash, EachHashHasItsOwnSalt) {
    const std::string a = HashPassword("same", kFast), b = HashPassword("same", kFast);
    EXPECT_NE(a, b);
    EXPECT_TRUE(VerifyPassword(a, "same"));
    EXPECT_TRUE(VerifyPassword(b, "same"));
}

TEST(PasswordHash, TheEmptyPasswordIsAPasswordLikeAnyOther) {
    const std::string stored = HashPassword("", kFast);
    EXPECT_TRUE(VerifyPassword(stored, ""));
    EXPECT_FALSE(VerifyPassword(stored, " "));
}

TEST(PasswordHash, StoredTextsNotOfTheHashFormNeverMatch) {
    const std::string good = HashPassword("pw", kFast);
    const std::string salt = good.substr(good.find('$', 14) + 1, 32);
    const std::string hash = good.substr(good.rfind('$') + 1);
    struct Case {
        std::string stored;
        std::string typed;
    } cases[] = {
        {"", ""},                                              // no password stored
        {"pw", "pw"},                                          // a password kept in clear
        {"pbkdf2-sha1$1000$" + salt + "$" + hash, "pw"},       // another scheme
        {"pbkdf2-sha256$0$" + salt + "$" + hash, "pw"},        // no iterations
        {"pbkdf2-sha256$-1000$" + salt + "$" + hash, "pw"},
        {"pbkdf2-sha256$99999999$" + salt + "$" + hash, "pw"}, // would stall the server
        {"pbkdf2-sha256$1000x$" + salt + "$" + hash, "pw"},
        {"pbkdf2-sha256$1000$" + salt + "$" + hash.substr(2), "pw"},  // cut hash
        {"pbkdf2-sha256$1000$" + salt + "$" + hash + "$", "pw"},      // extra field
        {"pbkdf2-sha256$1000$zz" + salt.substr(2) + "$" + hash, "pw"},
        {"pbkdf2-sha256$1000$$" + hash, "pw"},
    };
    ASSERT_TRUE(VerifyPassword("pbkdf2-sha256$1000$" + salt + "$" + hash, "pw"));
    for (const auto& c : cases) EXPECT_FALSE(VerifyPassword(c.stored, c.typed)) << c.stored;
}
