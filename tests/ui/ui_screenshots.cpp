// Saves every screen of the window as a PNG: `ui_screenshots FOLDER`.
#include "ui_states.h"

#include "support/run_home.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QSettings>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <functional>

using namespace tallyhive;
using namespace tallyhive::ui;

namespace {

bool save(Screen& screen, const QString& folder, const QString& name) {
    const QImage image = screen.grab();
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

void click(QQuickItem* item) {
    // A click in the middle of the item, as a user makes it.
    if (!item || !item->window()) return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path home = prepareRun("tallyhive-screenshots", Home::fixed);
    QApplication app(argc, argv);
    tallyhive::testing::useRunHomeSettings(home);
    // This laptop's identity travels in the join code: one fixed identity, one picture.
    QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk"))
        .setValue(QStringLiteral("deviceID"), QStringLiteral("0D5E7A11-2B3C-4D5E-8F90-A1B2C3D4E5F6"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    bool ok = true;
    // The join panel as the window shows it while the phone page serves: one certificate, at an
    // address of a home network, whatever machine makes the pictures.
    const FixedJoinPage joinPage;

    {
        auto state = welcome();
        Screen screen(*state->presenter);
        // The proposed name carries today's date: the pictures show the shoot's day instead.
        screen.find(QStringLiteral("deskView"))->setProperty("name", QStringLiteral("SHOOT 12 MAR"));
        ok &= save(screen, folder, QStringLiteral("welcome"));
        click(screen.find(QStringLiteral("dropdownHeader")));
        ok &= save(screen, folder, QStringLiteral("welcome-frame-rates"));
    }
    {
        auto state = sessionOfThreeCameras();
        Screen screen(*state->presenter);
        ok &= save(screen, folder, QStringLiteral("session"));
        state->model->open({state->folder / "SHOOT 12 MAR.tallyhive"});
        ok &= save(screen, folder, QStringLiteral("import-report"));
    }
    {
        auto state = liveSession();
        state->presenter->setJoinPage(&joinPage);
        Screen screen(*state->presenter);
        ok &= save(screen, folder, QStringLiteral("live"));
        screen.find(QStringLiteral("deskView"))->setProperty("confirmEnd", true);
        ok &= save(screen, folder, QStringLiteral("end-session"));
    }
    {
        auto state = liveSession();
        state->presenter->setJoinPage(&joinPage);
        Screen screen(*state->presenter, Style::smallestWindowWidth, Style::smallestWindowHeight);
        ok &= save(screen, folder, QStringLiteral("live-smallest"));
    }
    {
        auto state = liveWithoutCameras();
        state->presenter->setJoinPage(&joinPage);
        Screen screen(*state->presenter);
        ok &= save(screen, folder, QStringLiteral("live-waiting"));
    }
    {
        auto state = sessionOfThreeCameras();
        Screen screen(*state->presenter, Style::smallestWindowWidth, Style::smallestWindowHeight);
        ok &= save(screen, folder, QStringLiteral("session-smallest"));
    }
    {
        // Tall enough to show every camera of the demo at once.
        auto state = demoShoot();
        if (!state) {
            std::fprintf(stderr, "the demo shoot could not be written, read or heard\n");
            ok = false;
        } else {
            Screen screen(*state->presenter, Style::windowWidth, 1560);
            ok &= save(screen, folder, QStringLiteral("demo-window"));
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return ok ? 0 : 1;
}
