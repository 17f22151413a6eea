#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The engine reads FIREBIRD once, at its first use.
    korvel::test::FirebirdRoot();
    int result = RUN_ALL_TESTS();
    korvel::test::RemoveScratchFolder();
    return result;
}
