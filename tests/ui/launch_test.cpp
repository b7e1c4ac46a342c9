// The tallyhive-desk program as a user starts it: its answers without a display, a second launch
// handing its files to the window already open, and the window on a display of its own.
#include <gtest/gtest.h>

#include "session/session_doc.h"
#include "session/session_link.h"
#include "ui_states.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>

namespace tallyhive {
namespace {

const QString program = QStringLiteral(TALLYHIVE_DESK);

// The process environment of a terminal with no display at all.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    return env;
}

struct Ran {
    int status = -1;
    QString out, err;
};

Ran runProgram(const QString& name, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(name, arguments);
    Ran result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Ran run(const QStringList& arguments, const QProcessEnvironment& env) { return runProgram(program, arguments, env); }

TEST(Launch, HelpAndVersionAnswerWithoutADisplay) {
    const struct {
        const char* argument;
        const char* starts;
    } cases[] = {
        {"--help", "Usage: tallyhive-desk [LOG...]"},
        {"-h", "Usage: tallyhive-desk [LOG...]"},
        {"--version", "tallyhive-desk 0.1\n"},
    };
    for (const auto& c : cases) {
        const Ran r = run({QString::fromLatin1(c.argument)}, withoutDisplay());
        EXPECT_EQ(r.status, 0) << c.argument << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QString::fromLatin1(c.starts))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(Launch, WithoutADisplayItSaysSoInOneLine) {
    const Ran r = run({}, withoutDisplay());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tallyhive-desk: no display"))) << r.err.toStdString();
}

TEST(Launch, HostingOnABusyPortSaysWhyAndHowToFixItInsteadOfALinkThatLeadsNowhere) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    const Ran r = run({QStringLiteral("--host"), QStringLiteral("DAY 1"), QStringLiteral("--port"),
                       QString::number(taken.serverPort())},
                      env);
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << "no join link: " << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tallyhive-desk: PHONES CANNOT LOAD THE PHONE PAGE\n"))) << r.err.toStdString();
    for (const QString& part : {QStringLiteral("port %1: ").arg(taken.serverPort()), QStringLiteral("phonePage.port"),
                                QStringLiteral("--port")})
        EXPECT_TRUE(r.err.contains(part)) << part.toStdString() << " in: " << r.err.toStdString();
}

TEST(Launch, ASecondLaunchHandsItsFilesOverAndSaysSo) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    const QString socket = home.filePath(QStringLiteral("tallyhive-desk"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(60000));
    // The socket is the user's runtime folder's, not the shared temporary folder's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    const QString log = home.filePath(QStringLiteral("SHOOT.tallyhive"));
    const Ran second = run({log}, env);
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, QStringLiteral("Tallyhive Desk is already open on this display: handed it 1 file.\n"));
    const Ran third = run({}, env);
    EXPECT_EQ(third.status, 0);
    EXPECT_TRUE(third.out.contains(QStringLiteral("brought its window to the front"))) << third.out.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(60000)) {
        first.kill();
        first.waitForFinished();
    }
}


// An X server of the test's own on the first free display: the window as a desktop shows it, to be
// clicked and photographed from outside the program.
class VirtualDisplay {
public:
    VirtualDisplay() {
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!server_.waitForStarted(60000)) return;
        // The server writes its display number once it takes clients.
        QByteArray number;
        const bool told = QTest::qWaitFor(
            [&] {
                number += server_.readAllStandardOutput();
                return number.contains('\n') || server_.state() == QProcess::NotRunning;
            },
            60000);
        if (told && number.contains('\n')) name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~VirtualDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(60000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    // ":N"; empty when the server did not start.
    QString name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// A port nobody listens on now.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0)) return 0;
    return probe.serverPort();
}

TEST(Launch, TheFirstSessionAfterTheWindowOpensShowsAJoinCodeThatScansToItsLink) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("config/Tallyhive")));
    {
        std::ofstream settings(home.filePath(QStringLiteral("config/Tallyhive/Tallyhive Desk.conf")).toStdString());
        settings << "[General]\nphonePage.port=" << port << "\n";
    }
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // Nothing of this desktop's own buses: no keeping this machine awake, no tray.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));

    QProcess desk;
    desk.setProcessEnvironment(env);
    desk.start(program, {});
    ASSERT_TRUE(desk.waitForStarted(60000));
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.kill();
            process.waitForFinished(60000);
        }
    } stop{desk};

    // Where the window is on the display.
    QRect window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Ran found = runProgram(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                    QStringLiteral("--pid"), QString::number(desk.processId())},
                                         env);
            const QString id = found.out.section(u'\n', 0, 0).trimmed();
            if (id.isEmpty()) return false;
            const Ran shape = runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, env);
            QMap<QString, int> value;
            for (const QString& line : shape.out.split(u'\n', Qt::SkipEmptyParts))
                value[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
            window = QRect(value.value(QStringLiteral("X")), value.value(QStringLiteral("Y")), value.value(QStringLiteral("WIDTH")),
                           value.value(QStringLiteral("HEIGHT")));
            return window.width() > 0;
        },
        60000))
        << desk.readAllStandardError().toStdString();
    ASSERT_EQ(window.size(), QSize(Style::windowWidth, Style::windowHeight));

    const QString picture = home.filePath(QStringLiteral("window.png"));
    const auto photograph = [&] {
        const Ran grab = runProgram(QStringLiteral("ffmpeg"),
                                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                     QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                                     QStringLiteral("%1x%2").arg(window.width()).arg(window.height()), QStringLiteral("-i"),
                                     QStringLiteral("%1+%2,%3").arg(display.name()).arg(window.x()).arg(window.y()),
                                     QStringLiteral("-frames:v"), QStringLiteral("1"), picture},
                                    env);
        return grab.status == 0 ? QImage(picture) : QImage();
    };

    // START SESSION where the same window lays it out, pressed once the window shows it.
    auto welcome = ui::welcome();
    ui::Screen layout(*welcome->presenter);
    const QRectF start = ui::Screen::rectOf(layout.find(QStringLiteral("startSession")));
    ASSERT_FALSE(start.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = photograph();
            return !shown.isNull() && ui::Screen::near(ui::Screen::at(shown, start.topLeft() + QPointF(4, 4)), Style::ink());
        },
        60000))
        << "START SESSION never showed";
    const Ran click = runProgram(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QString::number(window.x() + start.center().x()),
                                  QString::number(window.y() + start.center().y()), QStringLiteral("click"), QStringLiteral("1")},
                                 env);
    ASSERT_EQ(click.status, 0) << click.err.toStdString();

    // What a phone's camera reads off the window.
    QString read;
    const bool scanned = QTest::qWaitFor(
        [&] {
            if (photograph().isNull()) return false;
            read = runProgram(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), picture}, env).out.trimmed();
            return !read.isEmpty();
        },
        60000);
    ASSERT_TRUE(scanned) << "no join code in the window after START SESSION";
    EXPECT_TRUE(read.startsWith(QStringLiteral("https://"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral(":%1/tallyhive/app/#j=").arg(port))) << "the page this laptop serves: " << read.toStdString();

    // It is the join link of the session just started, as its automatic copy holds it.
    const QDir sessions(home.filePath(QStringLiteral("Documents/Tallyhive Sessions")));
    const QStringList copies = sessions.entryList({QStringLiteral("*.tallyhive")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
    std::ifstream copy(sessions.filePath(copies.front()).toStdString(), std::ios::binary);
    const SessionDoc doc = SessionDoc::decode(std::string(std::istreambuf_iterator<char>(copy), {}));
    const std::optional<SessionLink> link = SessionLink::read(read.toStdString());
    ASSERT_TRUE(link.has_value()) << read.toStdString();
    const SessionLink expected(doc);
    EXPECT_EQ(link->id, expected.id);
    EXPECT_EQ(link->name, expected.name);
    EXPECT_EQ(link->fps, expected.fps);
    EXPECT_NEAR(link->startedAt, expected.startedAt, 0.0005);  // the link carries it to the millisecond
    EXPECT_EQ(link->zone, expected.zone);
    EXPECT_EQ(link->ownerID, expected.ownerID);
}

}  // namespace
}  // namespace tallyhive
