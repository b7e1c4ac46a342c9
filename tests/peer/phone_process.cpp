/*
 * Runs the phone program as a child process and turns its standard output into whole lines. Output
 * is gathered by collect(), called from the process's ready signal and from the methods that look
 * at lines, and an unfinished line waits in pending_ for its newline. Waits go through
 * waitUntil(), which keeps Qt's events flowing meanwhile.
 */
#include "peer/phone_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <csignal>

#include "peer/peer_lab.h"

#ifndef TALLYHIVE_PHONE
#error "TALLYHIVE_PHONE names the tallyhive-phone program"
#endif

namespace tallyhive::lab {

// The condition is tested before the deadline, so one that already holds succeeds even with 0 ms.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

PhoneProcess::PhoneProcess(const PeerLab& lab, int host, const QStringList& arguments)
    : process_(std::make_unique<QProcess>()) {
    lab.place(*process_, host);
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, [this] { collect(); });
    process_->start(QStringLiteral(TALLYHIVE_PHONE), arguments);
    process_->waitForStarted(5000);
}

PhoneProcess::~PhoneProcess() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void PhoneProcess::collect() {
    pending_ += process_->readAllStandardOutput().toStdString();
    // "ab\ncd" adds the line "ab" and leaves "cd" pending.
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
}

std::vector<std::string> PhoneProcess::lines() {
    collect();
    return lines_;
}

std::optional<std::string> PhoneProcess::waitForLine(std::string_view prefix, int ms) {
    std::optional<std::string> found;
    // The search restarts at the oldest line, so an earlier match is returned again at once; use
    // count() to notice a repeat.
    waitUntil(
        [&] {
            collect();
            for (const std::string& line : lines_)
                if (line.starts_with(prefix)) {
                    found = line;
                    return true;
                }
            return false;
        },
        ms);
    return found;
}

size_t PhoneProcess::count(std::string_view prefix) {
    collect();
    size_t n = 0;
    for (const std::string& line : lines_) n += line.starts_with(prefix) ? 1 : 0;
    return n;
}

bool PhoneProcess::waitForExit(int ms) {
    bool done = waitUntil([&] { return process_->state() == QProcess::NotRunning; }, ms);
    collect();
    return done;
}

int PhoneProcess::exitCode() const {
    // A crash, or an end by kill(), gives -1.
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

void PhoneProcess::signal(int signal) {
    // processId() is 0 once the process has ended, and ::kill() with 0 would signal the test's own
    // process group.
    if (process_->state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process_->processId()), signal);
}

void PhoneProcess::kill() {
    process_->kill();
    process_->waitForFinished(5000);
}

std::string PhoneProcess::errors() { return process_->readAllStandardError().toStdString(); }

}  // namespace tallyhive::lab
