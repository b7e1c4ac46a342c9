#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QProcess;

namespace tallyhive::lab {

// A private network for runs of the peer link, made of Linux network namespaces. This process lives
// in a namespace of its own (host 0); each further host is a namespace joined to host 0 by a veth
// pair on a bridge (10.77.0.0/24). Every host runs its own D-Bus system bus and Avahi daemon, so
// discovery is real multicast DNS between hosts, and nothing reaches the machine's network or another
// run. Needs root; everything it starts is stopped when it goes (or killed when this process dies).
class PeerLab {
public:
    // Moves this process into a fresh network namespace. Call it first in main, before any thread
    // exists. Empty on success, else why it could not.
    static std::string isolate();

    // Starts `hosts` hosts (at least 1) and points this process's Avahi clients at host 0's daemon.
    // ready() tells whether all is up; error() says what failed.
    explicit PeerLab(int hosts);
    ~PeerLab();
    PeerLab(const PeerLab&) = delete;
    PeerLab& operator=(const PeerLab&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int hosts() const { return static_cast<int>(hosts_.size()); }
    // The host's address on the bridge.
    std::string address(int host) const;

    // Makes `process` start on `host`: in its namespace, on its bus, and killed with this process.
    void place(QProcess& process, int host) const;

    // Stops host's Avahi daemon and starts it again (a daemon restart under running peers).
    bool restartAvahi(int host);

private:
    struct Host {
        pid_t holder = -1;  // keeps the namespace (host 0: none, it is ours)
        int netns = -1;     // an open descriptor of the namespace, for setns
        std::filesystem::path folder;
        std::string bus;  // D-Bus address
        pid_t dbus = -1;
        pid_t avahi = -1;
    };

    std::string startHost(int index);
    std::string startAvahi(Host& host);
    pid_t spawn(const std::vector<std::string>& argv, const Host* host, bool privateRun, const std::filesystem::path& log);
    bool run(const std::vector<std::string>& argv, const Host* host);

    std::filesystem::path folder_;
    std::vector<Host> hosts_;
    std::string error_;
};

}  // namespace tallyhive::lab
