#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The engine reads FIREBIRD once, at its first use.
    korvel::test::FirebirdRoot();
    return RUN_ALL_TESTS();
}
