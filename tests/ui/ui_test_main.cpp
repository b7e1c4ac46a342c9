#include "ui_states.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include <filesystem>

// One home, settings store and documents folder for the run, set before Qt reads any of them.
int main(int argc, char** argv) {
    const std::filesystem::path home = tallyhive::ui::prepareRun("ui-tests");
    QApplication app(argc, argv);
    // The clock's time-server check stays on this machine: nothing answers on the discard port.
    QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk"))
        .setValue(QStringLiteral("clock.server"), QStringLiteral("127.0.0.1:9"));
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
