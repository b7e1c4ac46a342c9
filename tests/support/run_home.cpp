/*
 * Builds a private home folder and redirects the process to it through environment variables and
 * the QSettings path. makeRunHome creates the folder and leaves the rest to useAsRunHome;
 * useRunHomeSettings comes later and must get the same home, as it works out the config folder
 * again from it.
 */
#include "support/run_home.h"

#include <QSettings>
#include <QString>

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace tallyhive::testing {
namespace {

std::filesystem::path configOf(const std::filesystem::path& home) {
    return home / "config";
}

}  // namespace

std::filesystem::path documentsOf(const std::filesystem::path& home) {
    return home / "Documents";
}

std::filesystem::path makeRunHome(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data())) std::abort();
    return useAsRunHome(pattern);
}

std::filesystem::path useAsRunHome(const std::filesystem::path& home) {
    std::filesystem::create_directories(configOf(home));
    std::filesystem::create_directories(documentsOf(home));
    std::ofstream(configOf(home) / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << documentsOf(home).string() << "\"\n";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", configOf(home).c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    return home;
}

void useRunHomeSettings(const std::filesystem::path& home) {
    // Must come before the QSettings below, since a changed path does not affect objects that
    // already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(configOf(home).string()));
    QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk"))
        .setValue(QStringLiteral("clock.server"), QStringLiteral("127.0.0.1:9"));
}

RunHome::~RunHome() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tallyhive::testing
