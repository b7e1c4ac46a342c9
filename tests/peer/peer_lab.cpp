/*
 * Builds a small network inside one machine so that peers can find each other as if on separate
 * hosts. Host 0 is the calling process with a bridge; each further host is a network namespace
 * joined to that bridge by a virtual cable. Every host gets its own D-Bus daemon and, on that bus,
 * its own Avahi daemon. The caller isolates itself first, then constructs the lab, then places
 * processes on hosts. Set-up steps report failure as text, with an empty string for success, and
 * the destructor takes down whatever was started.
 */
#include "peer/peer_lab.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tallyhive::lab {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Searches PATH first and then the usual system folders, since a PATH without the sbin folders
// would hide tools such as ip. Returns an empty string when nothing executable is found.
std::string programPath(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// Keeps the last 800 bytes, where a daemon that failed to start has written its reason. A log that
// cannot be opened gives an empty string.
std::string tail(const fs::path& log) {
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    std::string all = text.str();
    return all.size() > 800 ? all.substr(all.size() - 800) : all;
}

// Checks every 20 ms and once more after the limit, so a condition that comes true during the last
// sleep still counts.
bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return ready();
}

// Also reaps the child, so it answers true just once for a process: a later waitpid finds no such
// child and the answer is false.
bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// The guard matters because kill treats 0 and negative ids as process groups or as every process.
// The process has three seconds to obey the signal; after that SIGKILL ends it and the blocking
// wait reaps it, so no zombie remains.
void stopProcess(pid_t pid, int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    if (waitFor([pid] { return exited(pid); }, 3000ms)) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A bus daemon refuses whatever no policy allows, so without these rules Avahi could not claim its
// name on the bus and clients could not call it. The socket path is filled in for each host.
const char* busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

// IPv4 only, so every address in a run is on the bridge; no host records beyond the one needed.
const char* avahiConfig = R"([server]
host-name=@NAME@
use-ipv4=yes
use-ipv6=no
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=10000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
)";

// Goes on searching behind the inserted text, so a value that contains the key is not replaced
// again and the loop ends.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

}  // namespace

// Must run before the lab is constructed, whose ip commands change the namespace they run in. It
// should also come before any threads start: unshare moves only the calling thread, and threads
// created later inherit the new namespace.
std::string PeerLab::isolate() {
    if (::geteuid() != 0)
        return "the peer-link tests build a private network of namespaces and must run as root";
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("cannot make a network namespace (unshare): ") + std::strerror(errno);
    return {};
}

// Failures are recorded in error_ rather than thrown. The object then counts as constructed, so
// its destructor still runs and clears away a half-built lab.
PeerLab::PeerLab(int hosts) {
    for (const char* program : {"ip", "dbus-daemon", "avahi-daemon", "sleep"})
        if (programPath(program).empty()) {
            error_ = std::string(program) + " is not installed (scripts/setup installs it)";
            return;
        }
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "peer-lab-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;
    // The mount point of each daemon's private /run/avahi-daemon; the package makes it too.
    std::error_code ignored;
    fs::create_directories("/run/avahi-daemon", ignored);

    // Sized once before any host starts, and never to fewer than one, because host 0 is used
    // unconditionally below.
    hosts_.resize(static_cast<size_t>(std::max(hosts, 1)));
    // In a new network namespace even the loopback interface is down.
    if (!run({"ip", "link", "set", "lo", "up"}, nullptr) ||
        !run({"ip", "link", "add", "thlab", "type", "bridge"}, nullptr) ||
        !run({"ip", "addr", "add", address(0) + "/24", "dev", "thlab"}, nullptr) ||
        !run({"ip", "link", "set", "thlab", "up"}, nullptr)) {
        error_ = "cannot set up the bridge (ip link)";
        return;
    }
    for (int i = 0; i < this->hosts() && error_.empty(); ++i) error_ = startHost(i);
    // This process acts as host 0, so its own system bus connections must go to that host's
    // daemon.
    if (error_.empty()) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", hosts_[0].bus.c_str(), 1);
}

// Avahi goes before the bus it is connected to, and the folder last, since the daemons write their
// logs there. Closing the descriptor lets go of the namespace once its holder is gone.
PeerLab::~PeerLab() {
    for (Host& host : hosts_) {
        stopProcess(host.avahi, SIGTERM);
        stopProcess(host.dbus, SIGTERM);
        stopProcess(host.holder, SIGKILL);
        if (host.netns >= 0) ::close(host.netns);
    }
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

// The last number is the host index plus one, so host 0, whose address sits on the bridge, ends in
// 1 and host 1 ends in 2.
std::string PeerLab::address(int host) const { return "10.77.0." + std::to_string(host + 1); }

// Starts a program on a host, or in the current namespace if host is null, and returns without
// waiting; the caller has to reap the child. Failures after the fork appear only as exit codes:
// 126 for the network namespace, 125 for the private mount and 127 for a program that cannot be
// executed.
pid_t PeerLab::spawn(const std::vector<std::string>& argv, const Host* host, bool privateRun, const fs::path& log) {
    // Everything the child needs is made before fork: after it, only system calls.
    std::vector<std::string> args = argv;
    args[0] = programPath(argv[0]);
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    std::vector<std::string> env;
    // Leaves out the inherited bus address, whose name with the equals sign is 24 characters long,
    // so that the variable is not in the list twice when the host's own is added.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0) env.emplace_back(*e);
    if (host && !host->bus.empty()) env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + host->bus);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int netns = host ? host->netns : -1;
    const std::string logPath = log.string();

    pid_t pid = ::fork();
    // Taken by the parent and also when fork fails, in which case the caller receives -1.
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (netns >= 0 && ::setns(netns, CLONE_NEWNET) != 0) ::_exit(126);
    // The mounts are made private before the tmpfs is added; otherwise it could propagate out of
    // the new mount namespace and cover the folder for the whole system.
    if (privateRun) {
        // Avahi keeps its pid file and socket in /run/avahi-daemon: each daemon gets its own.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/run/avahi-daemon", "tmpfs", 0, "mode=0755") != 0)
            ::_exit(125);
    }
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
}

// Waits for the command to end. Only a normal exit with status 0 counts as success, so death by a
// signal is a failure too.
bool PeerLab::run(const std::vector<std::string>& argv, const Host* host) {
    pid_t pid = spawn(argv, host, false, folder_ / "commands.log");
    if (pid < 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PeerLab::startHost(int index) {
    Host& host = hosts_[static_cast<size_t>(index)];
    host.folder = folder_ / ("host" + std::to_string(index));
    fs::create_directories(host.folder);
    const std::string name = "host" + std::to_string(index);

    // Host 0 skips this block and stays in the namespace of the calling process.
    if (index > 0) {
        // A namespace kept by a sleeping child; the pipe closes when the child has moved into it.
        int ready[2];
        // Close-on-exec turns the pipe into a signal: the child's write end closes when sleep is
        // executed, which happens only after unshare.
        if (::pipe2(ready, O_CLOEXEC) != 0) return "cannot make a pipe";
        std::string sleepPath = programPath("sleep");
        host.holder = ::fork();
        if (host.holder == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            if (::unshare(CLONE_NEWNET) != 0) ::_exit(126);
            char* const argv[] = {sleepPath.data(), const_cast<char*>("infinity"), nullptr};
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::close(ready[1]);
        char byte;
        // No byte is ever written. The read returns 0 when the last write end closes, so the
        // parent must have closed its own copy before this. The loop repeats only if a signal
        // interrupts the read.
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        // The open descriptor is what later children pass to setns. They use it before exec, so
        // close-on-exec does not get in their way.
        host.netns = ::open(("/proc/" + std::to_string(host.holder) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (host.netns < 0) return "cannot open the namespace of " + name;
        const std::string veth = "thlab" + std::to_string(index);
        // One end of the cable stays here and joins the bridge; the other is created as eth0
        // directly in the holder's namespace. Commands given the host run inside that namespace,
        // the others outside.
        if (!run({"ip", "link", "add", veth, "type", "veth", "peer", "name", "eth0", "netns", std::to_string(host.holder)},
                 nullptr) ||
            !run({"ip", "link", "set", veth, "master", "thlab", "up"}, nullptr) ||
            !run({"ip", "link", "set", "lo", "up"}, &host) ||
            !run({"ip", "addr", "add", address(index) + "/24", "dev", "eth0"}, &host) ||
            !run({"ip", "link", "set", "eth0", "up"}, &host))
            return "cannot link " + name + " to the bridge (ip link)";
    }

    const fs::path socket = host.folder / "bus";
    {
        std::ofstream config(host.folder / "bus.conf");
        config << replaced(busConfig, "@SOCKET@", socket.string());
    }
    // With --nofork the daemon keeps the pid returned by spawn, which is the one stopped later.
    host.dbus = spawn({"dbus-daemon", "--config-file=" + (host.folder / "bus.conf").string(), "--nofork", "--nopidfile"},
                      &host, false, host.folder / "dbus.log");
    if (!waitFor([&] { return fs::exists(socket); }, 5000ms))
        return "the D-Bus daemon of " + name + " did not start: " + tail(host.folder / "dbus.log");
    // Set only once the socket exists. Every process spawned for this host from here on gets the
    // address, and Avahi needs it to reach its bus.
    host.bus = "unix:path=" + socket.string();
    {
        std::ofstream config(host.folder / "avahi.conf");
        config << replaced(avahiConfig, "@NAME@", "thlab-" + std::to_string(::getpid()) + "-" + std::to_string(index));
    }
    return startAvahi(host);
}

std::string PeerLab::startAvahi(Host& host) {
    host.avahi = spawn({"avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "-f",
                        (host.folder / "avahi.conf").string()},
                       &host, true, host.folder / "avahi.log");
    // Its socket shows that it is past start-up; we look at it through the daemon's own root.
    const fs::path socket = "/proc/" + std::to_string(host.avahi) + "/root/run/avahi-daemon/socket";
    pid_t pid = host.avahi;
    // Also stops waiting when the daemon exits early, so a bad start is reported at once. The
    // second look at the socket then tells success from exit or timeout.
    if (!waitFor([&] { return fs::exists(socket) || exited(pid); }, 10000ms) || !fs::exists(socket))
        return "the Avahi daemon did not start: " + tail(host.folder / "avahi.log");
    return {};
}

// Replaces only the Avahi daemon; the host's bus, namespace and configuration file stay as they
// are. An index outside the lab throws from at().
bool PeerLab::restartAvahi(int host) {
    Host& h = hosts_.at(static_cast<size_t>(host));
    stopProcess(h.avahi, SIGTERM);
    h.avahi = -1;
    return startAvahi(h).empty();
}

// Has to be called before the process is started, since both the environment and the modifier take
// effect at launch.
void PeerLab::place(QProcess& process, int host) const {
    const Host& h = hosts_.at(static_cast<size_t>(host));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QString::fromStdString(h.bus));
    process.setProcessEnvironment(env);
    // Copied into a local so that the lambda captures a plain number and does not depend on the
    // lab object when it runs in the child.
    const int netns = h.netns;
    process.setChildProcessModifier([netns] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (netns >= 0 && ::setns(netns, CLONE_NEWNET) != 0) ::_exit(126);
    });
}

}  // namespace tallyhive::lab
