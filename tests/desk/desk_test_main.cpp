#include "desk_fixtures.h"

#include "support/run_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include <atomic>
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
    static const std::filesystem::path folder = tallyhive::testing::documentsOf(runHome);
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
    runHome = tallyhive::testing::makeRunHome("desk-tests");

    QCoreApplication app(argc, argv);
    tallyhive::testing::useRunHomeSettings(runHome);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));

    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(runHome, ignored);
    return status;
}
