// The tallyhive-desk program as a user starts it: its answers without a display, a second launch
// handing its files to the window already open, and the window on a display of its own.
#include <gtest/gtest.h>

#include "session/session_doc.h"
#include "session/session_link.h"
#include "ui/presenters/autosave_notice.h"
#include "ui/presenters/brand.h"
#include "ui/presenters/discovery_notice.h"
#include "ui/presenters/session_clock_notice.h"
#include "ui_states.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace tallyhive {
namespace {

// QStringLiteral accepts nothing but a string literal, so the build has to define TALLYHIVE_DESK
// with its quotes.
const QString program = QStringLiteral(TALLYHIVE_DESK);

// The process environment of a terminal with no display at all.
QProcessEnvironment withoutDisplay() {
    // The rest of the environment is kept, so PATH still leads to the helper programs.
    // QT_QPA_PLATFORM is removed as well, since a value such as offscreen would let the window
    // open with no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    return env;
}

// A status of -1 means there is no exit code to report: the program did not start, ran too long or
// crashed. Programs on Unix exit with 0 to 255, so no expected status can match it by accident.
struct Ran {
    int status = -1;
    QString out, err;
};

// Runs a program to its end and collects what it wrote, blocking the test meanwhile. It suits
// programs that answer and exit; one that stays open is started as a QProcess by the test itself.
Ran runProgram(const QString& name, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(name, arguments);
    Ran result;
    // The wait also fails when the program could not be started. In both cases the result goes
    // back with its status of -1 and no output, so the caller's checks fail instead of the test
    // hanging.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // The second wait lets the killed process really end before its QProcess is destroyed.
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() has no valid value, so the exit status is asked first.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Ran run(const QStringList& arguments, const QProcessEnvironment& env) { return runProgram(program, arguments, env); }

// A user of its own: home, settings and documents in a fresh folder, and no display.
struct User {
    // The folder is deleted with the User, so whatever a test wants to read of a session has to be
    // read before that.
    QTemporaryDir home;
    QProcessEnvironment env = withoutDisplay();

    User() {
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // The runtime folder is where an open window keeps its socket. With one of its own, a
        // launch here cannot find the window of whoever runs the tests and hand its files to it.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    }
    // The automatic copies in the documents folder.
    QStringList sessionFiles() const {
        // A folder that does not exist lists as empty, so a run that made no documents folder
        // counts as one that left no session.
        return QDir(home.filePath(QStringLiteral("Documents/Tallyhive Sessions"))).entryList({QStringLiteral("*.tallyhive")}, QDir::Files);
    }
    QString path(const char* name) const { return home.filePath(QString::fromUtf8(name)); }
};

QStringList words(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* word : list) out << QString::fromUtf8(word);
    return out;
}

// One version, the build's, in both programs and in the window's own text.
TEST(Launch, BothProgramsAndTheWindowShowTheBuildsVersion) {
    const QString version = QStringLiteral(TALLYHIVE_PROJECT_VERSION);
    Ran desk = run({QStringLiteral("--version")}, withoutDisplay());
    Ran cli = runProgram(QStringLiteral(TALLYHIVE_CLI), {QStringLiteral("--version")}, withoutDisplay());
    Ran help = runProgram(QStringLiteral(TALLYHIVE_CLI), {QStringLiteral("--help")}, withoutDisplay());
    EXPECT_EQ(desk.out, QStringLiteral("tallyhive-desk ") + version + QStringLiteral("\n"));
    EXPECT_EQ(cli.out, QStringLiteral("tallyhive ") + version + QStringLiteral("\n"));
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("tallyhive ") + version + QStringLiteral(": "))) << help.out.toStdString();
    // The length is passed along with the pointer, so the conversion does not rely on a
    // terminating null.
    EXPECT_EQ(QString::fromUtf8(AppBrand::version.data(), static_cast<qsizetype>(AppBrand::version.size())), version);
}

// These runs have no display and yet must succeed, so help and version have to be answered before
// a window or a session is begun, and before an earlier argument is refused: "--no-such-option
// --version" still prints the version and exits with 0.
TEST(Launch, HelpAndVersionAnswerWhereverTheyAreAndStartNothing) {
    const QString help = QStringLiteral("Usage: tallyhive-desk [LOG...]\n");
    const QString version = QStringLiteral("tallyhive-desk " TALLYHIVE_PROJECT_VERSION "\n");  // the build's own
    const struct {
        QStringList arguments;
        QString starts;
    } cases[] = {
        {words({"--help"}), help},
        {words({"-h"}), help},
        {words({"--version"}), version},
        {words({"--host", "--help"}), help},  // not a session named --HELP
        {words({"--host", "DAY 1", "--fps", "25", "-h"}), help},
        {words({"--host", "DAY 1", "--version"}), version},
        {words({"--resume", "DAY 1.tallyhive", "--host", "--help"}), help},
        {words({"SHOOT.tallyhive", "--help"}), help},
        {words({"--no-such-option", "--version"}), version},
    };
    for (const auto& c : cases) {
        // A fresh user for each case keeps a session started by one from being blamed on the next.
        User user;
        const Ran r = run(c.arguments, user.env);
        const std::string given = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(r.status, 0) << given << ": " << r.err.toStdString();
        // The help goes on after its usage line, so the output is compared by its beginning; for
        // the version the expected text includes the line end.
        EXPECT_TRUE(r.out.startsWith(c.starts)) << given << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << given << ": " << r.err.toStdString();
        EXPECT_TRUE(user.sessionFiles().isEmpty()) << given << " started a session: " << user.sessionFiles().join(u' ').toStdString();
    }
}

TEST(Launch, HelpSaysWhatEveryOptionDoesAndItsDefault) {
    const Ran r = run({QStringLiteral("--help")}, withoutDisplay());
    ASSERT_EQ(r.status, 0);
    const QStringList lines = r.out.split(u'\n');
    for (const char* option : {"--host NAME", "--fps RATE", "--port PORT", "--resume LOG", "--help", "--version"}) {
        // The two spaces before and the one after tie the match to an option's own line in the
        // list, not to a mention of it in a sentence.
        const QString start = QStringLiteral("  ") + QString::fromLatin1(option) + QStringLiteral(" ");
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
        // The iterator is read just below, so a missing option has to end the test here.
        ASSERT_NE(line, lines.end()) << option << " in:\n" << r.out.toStdString();
        EXPECT_FALSE(line->mid(start.size()).trimmed().isEmpty()) << option << " says what it does";
    }
    // The help must name each rate in FrameRate::all, so a rate added there without a word in the
    // help fails here.
    for (const FrameRate& rate : FrameRate::all) EXPECT_TRUE(r.out.contains(QString::fromStdString(rate.label()))) << rate.label();
    for (const char* said : {"(default 25)", "phonePage.port, else 8443", "keeps its own name and rate"})
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(said))) << said << " in:\n" << r.out.toStdString();
}

// The expected status and the form of the hint come from running the command-line program with a
// bad option, so the two programs are held to each other and not to a number written here.
TEST(Launch, ACommandLineItCannotUseEndsAsTheTallyhiveCommandsDoWithTheHint) {
    const Ran cli = runProgram(QStringLiteral(TALLYHIVE_CLI), {QStringLiteral("--no-such-option")}, withoutDisplay());
    ASSERT_NE(cli.status, 0);
    // Trimming comes first because the output ends with a line break, after which the last section
    // would be empty.
    const QString cliHint = cli.err.trimmed().section(u'\n', -1);
    ASSERT_EQ(cliHint, QStringLiteral("Run 'tallyhive --help' to see how to use it."));
    // The leading line break makes the hint a line of its own, and the trailing one makes it the
    // last. With the count of two line breaks below, that leaves room for exactly one line of
    // message above it.
    const QString hint = QStringLiteral("\nRun 'tallyhive-desk --help' to see how to use it.\n");

    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {words({"--host"}), "--host needs a session name"},
        {words({"--host", "--fps", "25"}), "--host needs a session name"},  // an option is never a name
        {words({"--host=--HELP"}), "a session name cannot start with \"-\""},
        {words({"--host", "DAY 1", "--fps", "26"}), "no frame rate \"26\""},
        {words({"--host", "DAY 1", "--port", "http"}), "no port \"http\""},
        {words({"--host", "DAY 1", "--port", "70000"}), "no port \"70000\""},
        {words({"--host", "DAY 1", "--fps"}), "--fps needs a value"},
        {words({"--host", "DAY 1", "--fps", "25", "--fps", "50"}), "--fps is given twice"},
        {words({"--host", "DAY 1", "--frame-rate", "25"}), "unknown option --frame-rate"},
        {words({"--host", "DAY 1", "SHOOT.tallyhive"}), "--resume LOG"},
        {words({"--host", "--resume", "DAY 1.tallyhive", "--fps", "50"}), "keeps its own rate"},
        {words({"--fps", "25"}), "--fps is for hosting"},
        {words({"--no-such-option"}), "unknown option --no-such-option"},  // the window's, with a display
        {words({"SHOOT.tallyhive", "--resume", "DAY 1.tallyhive"}), "--resume is for hosting"},
    };
    for (const auto& c : cases) {
        User user;
        // Offscreen, so that what only the window refuses is refused there too.
        user.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The offscreen platform lets a window open, so a command line accepted by mistake would
        // not end by itself: the run would be killed after 60 s and fail with status -1.
        const Ran r = run(c.arguments, user.env);
        const std::string given = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(r.status, cli.status) << given << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << given << ": " << r.out.toStdString();
        // The reason is looked for in the first line alone, since the hint below it names an
        // option too and could satisfy a looser search.
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("tallyhive-desk: ")) && r.err.section(u'\n', 0, 0).contains(QString::fromUtf8(c.says)))
            << given << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(hint)) << given << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 2) << given << ": " << r.err.toStdString();
        EXPECT_TRUE(user.sessionFiles().isEmpty()) << given << " started a session";
    }
}

// A session log of one live session as the desk's automatic copy holds it, started `ago` seconds back.
void writeLog(const QString& file, double ago, bool ended) {
    // Dividing as a double keeps the milliseconds; the session's times are seconds since the
    // epoch.
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    SessionDoc doc = SessionDoc::create("DAY 1", FrameRate::pal, now - ago);
    // An ended session closed one second ago, so with 600 for ago it ran for 599 s. Without the
    // flag endedAt stays as create left it and the log reads as still running.
    if (ended) doc.endedAt = now - 1;
    std::ofstream(file.toStdString(), std::ios::binary) << doc.encoded();
}

// Each row makes its own kind of unusable log in a fresh home, then tries to carry it on. The old
// one began 20 hours ago, past the limit of 18, while the ended one is just 10 minutes old, so its
// age cannot be the reason for refusing it.
TEST(Launch, ResumingSaysWhyTheLogCannotCarryOn) {
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        const char* says;
    } cases[] = {
        {"GONE.tallyhive", [](const QString&) {}, "there is no such file."},
        {"CARD.tallyhive", [](const QString& file) { QDir().mkpath(file); }, "it is a folder, not a session log."},
        {"notes.txt", [](const QString& file) { std::ofstream(file.toStdString()) << "call sheet\n"; },
         "it is not a session log (its name does not end in .tallyhive)."},
        {"NOTES.tallyhive", [](const QString& file) { std::ofstream(file.toStdString()) << "call sheet\n"; },
         "it is not a session log ("},
        {"ENDED.tallyhive", [](const QString& file) { writeLog(file, 600, true); },
         "the session \"DAY 1\" was ended. Start a new one with --host NAME."},
        {"OLD.tallyhive", [](const QString& file) { writeLog(file, 20 * 3600, false); },
         "the session \"DAY 1\" started more than 18 hours ago and is taken as abandoned. Start a new one with --host NAME."},
    };
    QStringList messages;
    for (const auto& c : cases) {
        User user;
        const QString log = user.path(c.name);
        c.make(log);
        const Ran r = run({QStringLiteral("--host"), QStringLiteral("--resume"), log}, user.env);
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.name << ": no join link: " << r.out.toStdString();
        // The message repeats the path as it was given, so the expected opening is built from that
        // same string.
        const QString opening = QStringLiteral("tallyhive-desk: Could not carry on %1: ").arg(log);
        EXPECT_TRUE(r.err.startsWith(opening + QString::fromUtf8(c.says))) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(user.sessionFiles().isEmpty()) << c.name << " wrote an automatic copy";
        // The opening is cut off because its path differs from case to case and would make any two
        // messages look different.
        messages << r.err.mid(opening.size());
    }
    // Six cases must leave six different reasons. This is what tells the two "not a session log ("
    // rows apart, as the beginning expected for NOTES.tallyhive would also fit the message about
    // the file's name.
    messages.removeDuplicates();
    EXPECT_EQ(messages.size(), static_cast<qsizetype>(std::size(cases))) << "each says its own reason";
}

TEST(Launch, WithoutADisplayItSaysSoInOneLine) {
    const Ran r = run({}, withoutDisplay());
    // Having no display ends with status 1, while a host that cannot run ends with 2, so a script
    // can tell the two apart.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tallyhive-desk: no display"))) << r.err.toStdString();

    // An option nobody knows is named as such, display or not.
    const Ran unknown = run(words({"--no-such-option"}), withoutDisplay());
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("tallyhive-desk: unknown option --no-such-option")))
        << unknown.err.toStdString();
}

TEST(Launch, HostingOnABusyPortSaysWhyAndHowToFixItAndLeavesNoSessionThatNeverRan) {
    User user;
    QTcpServer taken;
    // Port 0 lets the system choose a free port. The server then keeps it until the test ends, so
    // both runs below find it busy.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const QString port = QString::number(taken.serverPort());
    const Ran r = run({QStringLiteral("--host"), QStringLiteral("DAY 1"), QStringLiteral("--port"), port}, user.env);
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << "no join link: " << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tallyhive-desk: PHONES CANNOT LOAD THE PHONE PAGE\n"))) << r.err.toStdString();
    // The message must name the port that was refused and both ways to choose another, the setting
    // and the option.
    for (const QString& part : {QStringLiteral("port %1: ").arg(port), QStringLiteral("phonePage.port"), QStringLiteral("--port")})
        EXPECT_TRUE(r.err.contains(part)) << part.toStdString() << " in: " << r.err.toStdString();
    // The refused session must leave no automatic copy behind, or it would look like one that had
    // run.
    EXPECT_TRUE(user.sessionFiles().isEmpty()) << "left: " << user.sessionFiles().join(u' ').toStdString();

    // A session carried on keeps its copy: it ran before and will again.
    ASSERT_TRUE(QDir().mkpath(user.path("Documents/Tallyhive Sessions")));
    const QString copy = user.path("Documents/Tallyhive Sessions/DAY 1 LIVE.tallyhive");
    writeLog(copy, 600, false);
    const Ran resumed = run({QStringLiteral("--host"), QStringLiteral("--resume"), copy, QStringLiteral("--port"), port}, user.env);
    EXPECT_EQ(resumed.status, 2) << resumed.err.toStdString();
    // Comparing the whole list shows two things: the copy was not removed, and no second one was
    // written beside it.
    EXPECT_EQ(user.sessionFiles(), QStringList{QStringLiteral("DAY 1 LIVE.tallyhive")});
}

TEST(Launch, AHostPhonesCannotFindSaysSoAndHowToFixIt) {
    User user;
    // No system bus: nothing can announce this laptop.
    user.env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + user.path("no-system-bus"));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::Any, 0));
    const QString port = QString::number(probe.serverPort());
    // The probe serves to learn a free port number. It has to let go of it before the host starts,
    // or the host would be refused as in the test above.
    probe.close();
    QProcess host;
    host.setProcessEnvironment(user.env);
    host.start(program, {QStringLiteral("--host"), QStringLiteral("DAY 1"), QStringLiteral("--port"), port});
    ASSERT_TRUE(host.waitForStarted(60000));
    const std::optional<DiscoveryNotice> notice = discoveryNotice(Discovery::noSystemBus);
    // The wait below reads the notice's text at each turn, so there has to be one.
    ASSERT_TRUE(notice.has_value());
    QByteArray err;
    // The wait also ends when the host stops early, which saves the full minute; the checks
    // further down then tell whether the warning came. Output is appended at each turn because
    // reading empties the buffer and a message may arrive in pieces.
    const bool warned = QTest::qWaitFor(
        [&] {
            err += host.readAllStandardError();
            return err.contains(QByteArray::fromStdString(notice->text)) || host.state() == QProcess::NotRunning;
        },
        60000);
    // On Unix this sends SIGTERM, and the checks at the end expect the host to take it as a
    // request to finish, leaving with status 0 instead of dying of the signal.
    host.terminate();
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished();
    }
    // Picks up what was written between the last look and the exit, so the checks see the whole
    // output.
    err += host.readAllStandardError();
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    ASSERT_TRUE(warned) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("https://"))) << "the link still comes first: " << out.toStdString();
    const QString said = QString::fromUtf8(err);
    // The window's own words, fix included.
    EXPECT_TRUE(said.contains(QString::fromStdString("tallyhive-desk: " + notice->title + "\n" + notice->text + "\n")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("sudo systemctl start dbus avahi-daemon"))) << said.toStdString();
    // The session clock is answered here: nothing to say of it.
    EXPECT_FALSE(said.contains(QString::fromStdString(sessionClockNotice("no port")->title))) << said.toStdString();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
}

// Runs the host in a mount namespace of its own whose documents folder is a small filesystem, full
// from the start. The test steps it on through standard input, which the host itself does not get:
// the first line frees the space, the second copies what the host saved out to "seen" and leaves
// "looked". The end of the input (the test gone) ends the helper too.
const char* fullDocumentsHost = R"(set -e
D="$HOME/Documents"
mount -t tmpfs -o size=64k tmpfs "$D"
head -c 1048576 /dev/zero > "$D/filler" 2>/dev/null || true
exec 3<&0
(
  read -r step <&3 || exit 0
  rm -f "$D/filler"
  read -r step <&3 || exit 0
  cp -r "$D/Tallyhive Sessions" "$HOME/seen"
  touch "$HOME/looked"
) &
exec "$0" "$@" </dev/null 3<&-
)";

struct FullDiskHost {
    // The order of these members matters: the process is destroyed before the user, so the host is
    // gone when its home folder is deleted.
    User user;
    QProcess process;
    QByteArray err;

    FullDiskHost() {
        // No system bus: the host says so once and goes on; nothing on the network is needed.
        user.env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + user.path("no-bus"));
        // The script mounts its small filesystem on this folder, and a mount point has to exist
        // beforehand.
        QDir().mkpath(user.path("Documents"));
        QTcpServer probe;
        probe.listen(QHostAddress::Any, 0);
        const QString port = QString::number(probe.serverPort());
        probe.close();
        process.setProcessEnvironment(user.env);
        // With sh -c the first argument after the script becomes $0 and the rest "$@", so the
        // script's last line runs the desk program with its options. unshare and sh both replace
        // themselves by exec, so the process id stays the same and terminate() reaches the host
        // itself.
        process.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                  QString::fromLatin1(fullDocumentsHost), program, QStringLiteral("--host"),
                                                  QStringLiteral("DAY 1"), QStringLiteral("--port"), port});
    }
    ~FullDiskHost() {
        // A failed ASSERT leaves the test without calling end(), and the host would still be
        // running then.
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished();
    }
    void step() {
        process.write("next\n");
        // QProcess holds written data back until an event loop runs or a wait like this one sends
        // it; the helper would otherwise not see the line yet.
        process.waitForBytesWritten(60000);
    }
    // Waits for a text on the host's error output and tells whether it came. Everything read is
    // kept in err, so a text that arrived earlier is found at once. To check that something was
    // said once, count it in err after end().
    bool said(const std::string& text) {
        return QTest::qWaitFor([&] {
            err += process.readAllStandardError();
            // The wait succeeds on an early exit too, so the text is looked for once more after
            // it.
            return err.contains(QByteArray::fromStdString(text)) || process.state() == QProcess::NotRunning;
        }, 60000) && err.contains(QByteArray::fromStdString(text));
    }
    // Asks the host to finish and gives its exit code, or -1 if it crashed or did not end in time;
    // in the latter case the destructor kills it.
    int end() {
        process.terminate();
        if (!process.waitForFinished(60000)) return -1;
        err += process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // This path is for building the expected messages. The files under it lie on a filesystem
    // mounted in the host's own namespace, so the test cannot see them there and relies on the
    // copy in "seen".
    std::filesystem::path folder() const { return user.path("Documents/Tallyhive Sessions").toStdString(); }
};

// Being root is not enough in some containers, so a private mount namespace is actually tried with
// a command that does nothing. A missing unshare program also answers false.
bool privateMountsWork() {
    if (::geteuid() != 0) return false;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

TEST(Launch, AHostWhoseDiskIsFullSaysSoAndExitsWithTheStatusOfALostSave) {
    if (!privateMountsWork()) GTEST_SKIP() << "needs root and private mount namespaces (unshare -m)";
    FullDiskHost host;
    ASSERT_TRUE(host.process.waitForStarted(60000));
    // The wording of this error belongs to the system, so it is asked for here and not written
    // out.
    const std::string full = std::make_error_code(std::errc::no_space_on_device).message();
    const std::optional<DiscoveryNotice> notice = autosaveNotice(full, host.folder());
    ASSERT_TRUE(notice);
    ASSERT_TRUE(host.said(notice->title + "\n" + notice->text)) << host.err.toStdString();
    // step() is not called in this test, so the disk is still full when the host makes its last
    // save, and the lost save shows in the status 3.
    EXPECT_EQ(host.end(), 3) << host.err.toStdString();
    const QString said = QString::fromUtf8(host.err);
    EXPECT_TRUE(said.contains(QString::fromStdString("tallyhive-desk: " + finalSaveFailureText(full, host.folder()))))
        << said.toStdString();
    // Retries keep failing while the disk is full, and the title must still appear a single time.
    EXPECT_EQ(said.count(QString::fromStdString(notice->title)), 1) << said.toStdString();
}

TEST(Launch, AHostWhoseDiskHasRoomAgainSavesWithoutBeingAskedAndSaysSoOnce) {
    if (!privateMountsWork()) GTEST_SKIP() << "needs root and private mount namespaces (unshare -m)";
    FullDiskHost host;
    ASSERT_TRUE(host.process.waitForStarted(60000));
    const std::optional<DiscoveryNotice> notice =
        autosaveNotice(std::make_error_code(std::errc::no_space_on_device).message(), host.folder());
    // The space may be freed only after the failure has been reported; freed sooner, the first
    // save could succeed and there would be nothing to recover from.
    ASSERT_TRUE(host.said(notice->title)) << host.err.toStdString();
    // Nothing happens in the session: only the retry can write the copy now.
    host.step();  // frees the space
    ASSERT_TRUE(host.said(autosaveRecoveredText(host.folder()))) << host.err.toStdString();
    host.step();  // copies out what was saved
    // The helper creates "looked" after its copying is done, so once it exists the files in "seen"
    // are complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(host.user.path("looked")); }, 60000));
    const QStringList copies = QDir(host.user.path("seen")).entryList({QStringLiteral("*.tallyhive")}, QDir::Files);
    // front() below needs a file to be there, and a second one would mean that the retries wrote
    // copies of their own.
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QDir(host.user.path("seen")).filePath(copies.front()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(SessionDoc::decode(copy.readAll().toStdString()).name, "DAY 1");

    // The last save worked, so the earlier trouble must not show in the exit status.
    EXPECT_EQ(host.end(), 0) << host.err.toStdString();
    const QString said = QString::fromUtf8(host.err);
    EXPECT_EQ(said.count(QString::fromStdString(notice->title)), 1) << "said once, not at every retry: " << said.toStdString();
    EXPECT_EQ(said.count(QString::fromStdString(autosaveRecoveredText(host.folder()))), 1) << said.toStdString();
}

// One window stays open while two more launches run against it in the same environment. They find
// it through the socket in the shared runtime folder, so all three have to be given the same env.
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
    // Once the socket exists the window can be handed files; a launch made before that could open
    // a window of its own. The wait ends early if the first program dies, which the next check
    // then reports.
    ASSERT_TRUE(first.waitForStarted(60000));
    // The socket is the user's runtime folder's, not the shared temporary folder's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    const QString log = home.filePath(QStringLiteral("SHOOT.tallyhive"));
    // SHOOT.tallyhive is never created: the second launch passes on the path and counts it, and
    // that is all this test looks at.
    const Ran second = run({log}, env);
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, QStringLiteral("Tallyhive Desk is already open on this display: handed it 1 file.\n"));
    // With no files to hand over, a launch just raises the open window and still succeeds.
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
    // With -displayfd 1 the server picks a free display by itself and writes its number to
    // standard output, so runs side by side do not compete for a fixed one. The screen is given at
    // 1600 by 1000 so that the whole window has room.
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
        // The line break shows that the number has arrived whole: "12\n" becomes ":12". If the
        // server died first the name stays empty, which the test checks before going on.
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
    // The probe closes as it goes out of scope on return, which leaves the port for the program to
    // take. A return of 0 means that no port could be had.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0)) return 0;
    return probe.serverPort();
}

// Follows a user from the first window to a phone's scan, from outside the program: find the
// window, wait for the button, click it, read the code off a picture of the screen, then compare
// the link with the session saved on disk.
TEST(Launch, TheFirstSessionAfterTheWindowOpensShowsAJoinCodeThatScansToItsLink) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("config/Tallyhive")));
    {
        // The inner scope closes the file, and so writes it out, before the program starts and
        // reads its settings. The port chosen here comes back in the scanned link.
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
    // An ASSERT returns from the middle of the test, so stopping the program is left to a
    // destructor. The guard is declared after desk and therefore runs while desk still exists.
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
            // The search goes by process id, so no window title has to be known. It is repeated
            // until the window is visible, as a started process need not have one yet.
            const Ran found = runProgram(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                    QStringLiteral("--pid"), QString::number(desk.processId())},
                                         env);
            const QString id = found.out.section(u'\n', 0, 0).trimmed();
            if (id.isEmpty()) return false;
            const Ran shape = runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, env);
            // The --shell form prints lines such as X=100 and WIDTH=1200, which are split at the
            // equals sign; a value that is no number becomes 0.
            QMap<QString, int> value;
            for (const QString& line : shape.out.split(u'\n', Qt::SkipEmptyParts))
                value[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
            window = QRect(value.value(QStringLiteral("X")), value.value(QStringLiteral("Y")), value.value(QStringLiteral("WIDTH")),
                           value.value(QStringLiteral("HEIGHT")));
            // A width of 0 means the geometry could not be read this time, and the search starts
            // again.
            return window.width() > 0;
        },
        60000))
        << desk.readAllStandardError().toStdString();
    // The button's place is worked out further down from a layout made in the test, which fits the
    // real window only at the designed size.
    ASSERT_EQ(window.size(), QSize(Style::windowWidth, Style::windowHeight));

    const QString picture = home.filePath(QStringLiteral("window.png"));
    // Takes one frame of just the window's rectangle, so a point in the picture is a point in the
    // window. For display :1 and a window at 100, 50 the input is ":1+100,50". Each call
    // overwrites the same file, and a failed grab gives a null image.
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
    // The same screen is laid out inside the test to learn where the button is, so no coordinates
    // are written here that a change of design would make wrong.
    ui::Screen layout(*welcome->presenter);
    const QRectF start = ui::Screen::rectOf(layout.find(QStringLiteral("startSession")));
    ASSERT_FALSE(start.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = photograph();
            // A point 4 pixels in from the corner lies on the button's own colour, clear of its
            // edge and of the label in the middle. Clicking before that colour shows could miss a
            // button not yet drawn.
            return !shown.isNull() && ui::Screen::near(ui::Screen::at(shown, start.topLeft() + QPointF(4, 4)), Style::ink());
        },
        60000))
        << "START SESSION never showed";
    // The layout counts from the window's corner and xdotool from the screen's, so the window's
    // position is added: a centre at 600, 400 in a window at 100, 50 is clicked at 700, 450.
    const Ran click = runProgram(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QString::number(window.x() + start.center().x()),
                                  QString::number(window.y() + start.center().y()), QStringLiteral("click"), QStringLiteral("1")},
                                 env);
    ASSERT_EQ(click.status, 0) << click.err.toStdString();

    // What a phone's camera reads off the window: the link to the page this laptop serves.
    const QString page = QStringLiteral(":%1/tallyhive/app/#j=").arg(port);
    QString read;
    const bool scanned = QTest::qWaitFor(
        [&] {
            // The call is made for the file it writes, which zbarimg reads next. Each turn takes a
            // new picture, since the code appears some time after the click.
            if (photograph().isNull()) return false;
            read = runProgram(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), picture}, env).out.trimmed();
            return read.startsWith(QStringLiteral("https://")) && read.contains(page);
        },
        60000);
    ASSERT_TRUE(scanned) << "no code of this laptop's page in the window after START SESSION; last read: \""
                         << read.toStdString() << "\"";

    // It is the join link of the session just started, as its automatic copy holds it.
    const QDir sessions(home.filePath(QStringLiteral("Documents/Tallyhive Sessions")));
    const QStringList copies = sessions.entryList({QStringLiteral("*.tallyhive")}, QDir::Files);
    // One click must have started one session; with a single copy there is also no doubt which
    // session the link is compared with.
    ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
    std::ifstream copy(sessions.filePath(copies.front()).toStdString(), std::ios::binary);
    const SessionDoc doc = SessionDoc::decode(std::string(std::istreambuf_iterator<char>(copy), {}));
    const std::optional<SessionLink> link = SessionLink::read(read.toStdString());
    ASSERT_TRUE(link.has_value()) << read.toStdString();
    // The expected link is built from the saved copy, so the fields below show that the code on
    // screen and the session on disk describe the same session.
    const SessionLink expected(doc);
    EXPECT_EQ(link->id, expected.id);
    EXPECT_EQ(link->name, expected.name);
    EXPECT_EQ(link->fps, expected.fps);
    // Rounding to the nearest millisecond moves the time by at most half of one, hence the
    // tolerance of 0.0005 s where the other fields must be equal.
    EXPECT_NEAR(link->startedAt, expected.startedAt, 0.0005);  // the link carries it to the millisecond
    EXPECT_EQ(link->zone, expected.zone);
    EXPECT_EQ(link->ownerID, expected.ownerID);
}

}  // namespace
}  // namespace tallyhive
