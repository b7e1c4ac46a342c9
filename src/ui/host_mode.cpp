/*
 * Runs a live session without a window, from the command line to the exit status. The arguments
 * are checked before anything is built; then the clock, the two phone links and the model are put
 * together, a session is started or resumed, and its join link is printed. After that the event
 * loop runs until a signal reaches it through a pipe. The first signal ends the session and gives
 * the phones time to finish; a second one leaves at once.
 */
#include "ui/host_mode.h"

#include "desk/dbus_keep_awake.h"
#include "desk/card_folder_scan.h"
#include "desk/desk_model.h"
#include "desk/ports.h"
#include "live/master_clock.h"
#include "live/peer_link.h"
#include "live/phone_links.h"
#include "live/phone_page_address.h"
#include "live/phone_page_server.h"
#include "session/session_link.h"
#include "ui/phone_page_trouble.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tallyhive {
namespace {

// For the phones' last documents to arrive once the end has gone out.
constexpr int leavingMs = 10'000;

const char* const usage =
    "usage: tallyhive-desk --host NAME [--fps RATE] [--port PORT] [--resume LOG]\n"
    "  NAME    the session's name\n"
    "  RATE    23.976, 24, 25 (the default), 29.97, 30, 50, 59.94 or 60\n"
    "  PORT    the phone page's port (default: setting phonePage.port, else 8443)\n"
    "  LOG     an automatic copy to carry on with instead of a new session\n";

// With `resume` set the session comes from the log, and `name` and `fps` go unused, though --host
// is still required.
struct HostArguments {
    std::string name;
    FrameRate fps = FrameRate::pal;
    std::optional<quint16> port;
    std::optional<std::string> resume;
};

// Nothing to choose and nothing to show without a screen; keeping awake still matters.
class HostPorts : public DeskPorts {
public:
    // Empty results are what a cancelled chooser gives too, so the model needs no case of its own
    // for them.
    std::vector<std::filesystem::path> chooseLogs(const FileType&, std::string_view) override { return {}; }
    std::optional<std::filesystem::path> chooseFolder(std::string_view) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseSaveLocation(const FileType&, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    void reveal(const std::filesystem::path&) override {}
    AwakeToken keepAwake(std::string_view reason) override { return awake_.keepAwake(reason); }
    void release(AwakeToken token) override { awake_.release(token); }

private:
    DBusKeepAwake awake_;
};

// Looks at each argument without regard to option and value pairs, so malformed arguments still
// select host mode and parse() can report them.
bool asksForHost(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--host") return true;
    return false;
}

// Reads strict pairs of option and value; a repeated option keeps its last value. `problem` is
// filled exactly when nothing is returned.
std::optional<HostArguments> parse(int argc, char** argv, std::string& problem) {
    HostArguments out;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Checked before the option's name, so an unknown option in last place is also reported as
        // lacking a value.
        if (i + 1 >= argc) {
            problem = std::string(option) + " needs a value";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (option == "--host") {
            out.name = value;
            named = true;
        } else if (option == "--fps") {
            // The text has to equal a rate's label; it is not read as a number.
            auto rate = std::find_if(FrameRate::all.begin(), FrameRate::all.end(),
                                     [&](const FrameRate& r) { return r.label() == value; });
            if (rate == FrameRate::all.end()) {
                problem = "no frame rate \"" + value + "\"";
                return std::nullopt;
            }
            out.fps = *rate;
        } else if (option == "--port") {
            bool ok = false;
            // Parsed wider than a port and checked before narrowing: 70000 cast straight to
            // quint16 would pass as 4464.
            const uint port = QString::fromStdString(value).toUInt(&ok);
            if (!ok || port == 0 || port > 65535) {
                problem = "no port \"" + value + "\"";
                return std::nullopt;
            }
            out.port = static_cast<quint16>(port);
        } else if (option == "--resume") {
            out.resume = value;
        } else {
            problem = "unknown option " + std::string(option);
            return std::nullopt;
        }
    }
    if (!named) problem = "--host needs a name";
    return named ? std::optional(out) : std::nullopt;
}

// A signal only writes a byte; the event loop reads it.
int signalPipe[2] = {-1, -1};

// Little may be called inside a signal handler, but write() may. A failed write on a full pipe
// loses nothing, as the bytes already waiting wake the loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

std::optional<int> runHostMode(int argc, char** argv) {
    if (!asksForHost(argc, argv)) return std::nullopt;
    std::string problem;
    const std::optional<HostArguments> arguments = parse(argc, argv, problem);
    if (!arguments) {
        std::fprintf(stderr, "tallyhive-desk: %s\n%s", problem.c_str(), usage);
        return 2;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tallyhive"));
    QCoreApplication::setApplicationName(QStringLiteral("Tallyhive Desk"));
    // QSettings finds its store by the organization and application names, so it has to come after
    // both are set.
    QSettings settings;

    MasterClock& clock = MasterClock::shared();
    PhonePageServer::Options options = PhonePageServer::optionsFromSettings();
    // The command line wins over the stored setting, for this run only.
    if (arguments->port) options.port = *arguments->port;
    PeerLink::Options peerOptions;
    peerOptions.sessionClock = [&clock] { return clock.now(); };
    PeerLink peers(peerOptions);
    PhonePageServer page([&clock] { return clock.now(); }, options);
    PhoneLinks phones({&peers, &page});
    HostPorts ports;
    // The order of these locals matters: they are destroyed in reverse, so the model goes before
    // the ports and phones it was given, and `phones` before the two links it joins.
    DeskModel model(ports, phones, clock, &scanCardFolder);

    if (arguments->resume) {
        model.open({std::filesystem::path(*arguments->resume)});
        // The model's state tells whether the resume worked: a log that opens but is not live is
        // refused as well.
        if (!model.isLive()) {
            std::fprintf(stderr, "tallyhive-desk: %s is not a live session that can carry on\n",
                         arguments->resume->c_str());
            return 1;
        }
        // From here on the automatic copy is this run's.
        model.autosave();
    } else {
        model.startLive(arguments->name, arguments->fps);
    }
    if (!page.listening()) {
        // A link to a page nobody serves would only send the phones nowhere.
        const std::optional<DiscoveryNotice> notice = phonePageNotice(phonePageTrouble(page));
        if (notice)
            std::fprintf(stderr, "tallyhive-desk: %s\n%s For this run alone: --port PORT.\n", notice->title.c_str(),
                         notice->text.c_str());
        else
            std::fprintf(stderr, "tallyhive-desk: %s\n", page.problem().toLocal8Bit().constData());
        return 2;
    }

    const QString address = PhonePageAddress::chosen(PhonePageAddress::candidates(),
                                                     settings.value(QStringLiteral("phonePage.address")).toString());
    const QString link = page.joinLink(SessionLink(*model.doc()), address);
    // Without an automatic copy the second line is still printed, empty, so a reader can count on
    // two lines.
    const QString saved = model.savedTo() ? QString::fromStdString(model.savedTo()->string()) : QString();
    std::printf("%s\n%s\n", link.toUtf8().constData(), saved.toUtf8().constData());
    // Output into a pipe is buffered in full, and a reader needs the link while the session runs,
    // not at exit.
    std::fflush(stdout);

    // The pipe has to exist before the handlers that write to it are installed. Non-blocking
    // matters at both ends: the handler must not hang on a full pipe, and the reading loop below
    // ends only when read() finds nothing left.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // A reader of our output may go away first.
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    bool leaving = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char bytes[16];
        // Emptied completely, since leftover bytes would fire the notifier again and pass for a
        // second signal. Signals that arrive before the loop gets here count as one.
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // A second signal while leaving: go now, with what has been saved.
        if (leaving) return QCoreApplication::exit(0);
        // Set first, so that the next activation takes the short way out instead of ending the
        // session again.
        leaving = true;
        model.endLive();
        phones.closeGracefully(leavingMs, [] { QCoreApplication::exit(0); });
    });
    return app.exec();
}

}  // namespace tallyhive
