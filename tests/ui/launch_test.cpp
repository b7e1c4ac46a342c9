// The tallyhive-desk program as a user starts it: its answers without a display, and a second launch
// handing its files to the window already open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace tallyhive {
namespace {

// TALLYHIVE_DESK has to be defined by the build as a string literal holding the program's path,
// since QStringLiteral accepts nothing else.
const QString program = QStringLiteral(TALLYHIVE_DESK);

// The process environment of a terminal with no display at all.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: if the test runner itself has it set, the program could start on
    // that platform and the missing display would go unnoticed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    return env;
}

// A status of -1 marks a run that crashed, timed out or did not start, which keeps it apart from
// the 0, 1 and 2 the tests expect of the program.
struct Ran {
    int status = -1;
    QString out, err;
};

// Blocks until the program ends and then reads both output channels. After a minute it kills the
// program, waits so that no running process is destroyed, and returns the default Ran with status
// -1 and empty texts.
Ran run(const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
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

TEST(Launch, HelpAndVersionAnswerWithoutADisplay) {
    const struct {
        const char* argument;
        const char* starts;
    } cases[] = {
        {"--help", "Usage: tallyhive-desk [LOG...]"},
        {"-h", "Usage: tallyhive-desk [LOG...]"},
        {"--version", "tallyhive-desk 0.1\n"},
    };
    // Help is compared by its beginning, so the option list below may grow. The version entry
    // includes the line end, so nothing may follow the number on that line.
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
    // Counting line ends keeps a toolkit's own messages about missing platforms from slipping in
    // beside the program's sentence.
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tallyhive-desk: no display"))) << r.err.toStdString();
}

TEST(Launch, HostingOnABusyPortSaysWhyAndHowToFixItInsteadOfALinkThatLeadsNowhere) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QTcpServer taken;
    // Port 0 lets the system pick a free port. The server object lives to the end of the test, so
    // that port is still taken when the program tries it.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    QProcessEnvironment env = withoutDisplay();
    // Home and configuration point into the temporary folder, so the user's stored settings cannot
    // change the result and are not written to.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    const Ran r = run({QStringLiteral("--host"), QStringLiteral("DAY 1"), QStringLiteral("--port"),
                       QString::number(taken.serverPort())},
                      env);
    // Status 2 tells a failed hosting attempt from the 1 for a missing display, although this run
    // has no display either.
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << "no join link: " << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tallyhive-desk: PHONES CANNOT LOAD THE PHONE PAGE\n"))) << r.err.toStdString();
    for (const QString& part : {QStringLiteral("port %1: ").arg(taken.serverPort()), QStringLiteral("phonePage.port"),
                                QStringLiteral("--port")})
        EXPECT_TRUE(r.err.contains(part)) << part.toStdString() << " in: " << r.err.toStdString();
}

// The launches share one environment, because the runtime folder in it is where a later launch
// finds the first one's socket. The first keeps running while the others start, deliver their
// request and exit.
TEST(Launch, ASecondLaunchHandsItsFilesOverAndSaysSo) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = withoutDisplay();
    // Added after withoutDisplay has removed the variable. The offscreen platform with the
    // software renderer lets the program open its window without a display or graphics hardware.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // A runtime folder of the test's own keeps it away from a copy the user may have open, which
    // would otherwise answer in place of the first process.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    const QString socket = home.filePath(QStringLiteral("tallyhive-desk"));

    // Declared after home, so it is destroyed first. If an assertion leaves the test early,
    // QProcess kills the program before its folder is removed.
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(60000));
    // The socket is the user's runtime folder's, not the shared temporary folder's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; }, 60000));
    // The wait also ends when the process dies, so this separates a socket that appeared from a
    // crash and prints what the program said.
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    // The log is not created on disk: the test follows the handing over of its path, not the
    // reading of it.
    const QString log = home.filePath(QStringLiteral("SHOOT.tallyhive"));
    const Ran second = run({log}, env);
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, QStringLiteral("Tallyhive Desk is already open on this display: handed it 1 file.\n"));
    const Ran third = run({}, env);
    EXPECT_EQ(third.status, 0);
    EXPECT_TRUE(third.out.contains(QStringLiteral("brought its window to the front"))) << third.out.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Asks politely first, and kills just when the program has not ended within the minute.
    first.terminate();
    if (!first.waitForFinished(60000)) {
        first.kill();
        first.waitForFinished();
    }
}

}  // namespace
}  // namespace tallyhive
