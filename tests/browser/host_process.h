#pragma once

// `tallyhive-desk --host` as a process of its own, with a home, settings and documents folder of its
// own, as a cart machine would run it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include "session/session_doc.h"

namespace tallyhive {

namespace lab {
class PeerLab;
}

class HostProcess {
public:
    // On host 0 of `lab` when there is one: on its D-Bus and Avahi, where native phones find it.
    explicit HostProcess(const lab::PeerLab* lab = nullptr);
    ~HostProcess();

    // Starts the host with `arguments` after "--host NAME --port PORT"; true once it has printed the
    // join link and the automatic copy's path.
    bool start(const QStringList& arguments);
    // SIGTERM, then its exit code once it has gone within `ms`; absent when it did not go.
    std::optional<int> terminate(int ms = 60'000);
    // Sends `signal` and returns at once.
    void signal(int signal);
    // Its exit code once it has gone within `ms`; absent when it did not go.
    std::optional<int> waitForExit(int ms);
    // What it has written to standard error so far (also kept in `output`).
    QString errors();
    void kill();

    QString link, copy;
    quint16 port = 0;
    QString output;  // what it wrote to standard error, for failure messages
    // The automatic copy as it stands; absent while it does not decode.
    std::optional<SessionDoc> saved() const;
    QString certificateFolder() const;

private:
    QTemporaryDir home_;
    QProcess process_;
};

}  // namespace tallyhive
