// Test programs with windows: one QApplication for the whole run, offscreen
// unless a display platform is asked for (screenshots under Xvfb).
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    korvel::test::FirebirdRoot();
    int result = RUN_ALL_TESTS();
    korvel::test::RemoveScratchFolder();
    return result;
}
