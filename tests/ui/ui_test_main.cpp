#include "ui_states.h"

#include "support/run_home.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

// One home, settings store and documents folder for the run, set before Qt reads any of them.
int main(int argc, char** argv) {
    const std::filesystem::path home = tallyhive::ui::prepareRun("ui-tests");
    QApplication app(argc, argv);
    tallyhive::testing::useRunHomeSettings(home);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
