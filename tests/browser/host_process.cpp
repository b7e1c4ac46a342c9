/*
 * Runs the desk program as a child process with a temporary home, so a test can start it, signal
 * it and read what it saved. start() takes the join link and the path of the saved copy from the
 * first two lines of standard output, and saved() later decodes the file at that path. Standard
 * error gathers in `output` throughout.
 */
#include "browser/host_process.h"

#include "browser/phone_page_harness.h"
#include "peer/peer_lab.h"

#include <QFile>
#include <QTcpServer>

#include <csignal>

namespace tallyhive {
namespace {

// Port 0 makes the system choose; the probe lets the port go on return, so the host can bind it.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

}  // namespace

HostProcess::HostProcess(const lab::PeerLab* lab) : port(freePort()) {
    if (lab) lab->place(process_, 0);
    // Read back after place(), so that anything it set in the environment is kept.
    QProcessEnvironment environment = process_.processEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    process_.setProcessEnvironment(environment);
}

HostProcess::~HostProcess() {
    kill();
}

bool HostProcess::start(const QStringList& arguments) {
    link.clear();
    copy.clear();
    process_.start(QStringLiteral(TALLYHIVE_DESK),
                   QStringList{QStringLiteral("--host"), QStringLiteral("CREW"), QStringLiteral("--port"),
                               QString::number(port)} + arguments);
    QByteArray out;
    const bool printed = waitFor([&] {
        out += process_.readAllStandardOutput();
        output += QString::fromUtf8(process_.readAllStandardError());
        return out.count('\n') >= 2 || process_.state() == QProcess::NotRunning;
    }, 60'000);
    const QList<QByteArray> lines = out.split('\n');
    // Two finished lines split into three parts, the last being what follows the second newline. A
    // host that exits early fails here.
    if (!printed || lines.size() < 3) return false;
    link = QString::fromUtf8(lines[0]);
    copy = QString::fromUtf8(lines[1]);
    return true;
}

std::optional<int> HostProcess::terminate(int ms) {
    if (process_.state() == QProcess::NotRunning) return std::nullopt;
    signal(SIGTERM);
    return waitForExit(ms);
}

void HostProcess::signal(int signal) {
    // A process that is gone has id 0, and kill() with 0 would signal the test's own process
    // group.
    if (process_.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process_.processId()), signal);
}

std::optional<int> HostProcess::waitForExit(int ms) {
    const bool gone = waitFor(
        [&] {
            errors();
            return process_.state() == QProcess::NotRunning;
        },
        ms);
    errors();
    // Absent both on a timeout and when a signal ended the host.
    if (!gone || process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_.exitCode();
}

QString HostProcess::errors() {
    output += QString::fromUtf8(process_.readAllStandardError());
    return output;
}

void HostProcess::kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(30'000);
}

std::optional<SessionDoc> HostProcess::saved() const {
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    try {
        return SessionDoc::decode(file.readAll().toStdString());
    } catch (const SessionDecodeError&) {
        return std::nullopt;
    }
}

QString HostProcess::certificateFolder() const {
    // Must stay under the XDG_CONFIG_HOME set in the constructor.
    return home_.filePath(QStringLiteral("config/Tallyhive"));
}

}  // namespace tallyhive
