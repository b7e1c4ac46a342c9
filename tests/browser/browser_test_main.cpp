// One QCoreApplication for the whole program and settings and certificates of its own in a temporary
// folder, so that no test touches the user's real ones. As root the program moves into a private
// network of its own first (the peer tests' lab), where native phones find the desk over real Avahi.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string_view>
#include <unistd.h>

#include "browser/phone_page_harness.h"
#include "peer/peer_lab.h"

namespace tallyhive {
namespace {
std::unique_ptr<lab::PeerLab> runLab;
std::string labProblem;
}  // namespace

const lab::PeerLab* browserLab(std::string* why) {
    if (why) *why = labProblem;
    return runLab && runLab->ready() ? runLab.get() : nullptr;
}

}  // namespace tallyhive

int main(int argc, char** argv) {
    using namespace tallyhive;
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::string_view(argv[i]) == "--gtest_list_tests";
    if (!listing) {
        labProblem = lab::PeerLab::isolate();
        if (labProblem.empty()) {
            runLab = std::make_unique<lab::PeerLab>(3);
            if (!runLab->ready()) labProblem = runLab->error();
        }
    }
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));
    QCoreApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    runLab.reset();
    return status;
}
