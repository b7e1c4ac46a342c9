#include "desk_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <string>

namespace tallyhive::fixtures {
namespace {

std::filesystem::path runHome;
std::atomic<int> folderCount{0};

}  // namespace

const std::filesystem::path& home() {
    return runHome;
}

const std::filesystem::path& documents() {
    static const std::filesystem::path folder = runHome / "Documents";
    return folder;
}

TempFolder::TempFolder() {
    path_ = runHome / "tmp" / std::to_string(++folderCount);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have left a folder without write permission behind.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tallyhive::fixtures

// The whole run gets its own home, documents folder and settings, set before Qt reads any of them.
int main(int argc, char** argv) {
    using namespace tallyhive::fixtures;
    std::string pattern = (std::filesystem::temp_directory_path() / "desk-tests-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    runHome = pattern;
    const std::filesystem::path config = runHome / "config";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(documents());
    writeBytes(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + documents().string() + "\"\n");
    ::setenv("HOME", runHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (runHome / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (runHome / "cache").c_str(), 1);

    QCoreApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.string()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The clock's time-server check stays on this machine: nothing answers on the discard port.
    QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk"))
        .setValue(QStringLiteral("clock.server"), QStringLiteral("127.0.0.1:9"));

    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(runHome, ignored);
    return status;
}
