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
#include "session/log_opening.h"
#include "session/session_link.h"
#include "ui/desk_arguments.h"
#include "ui/discovery_check.h"
#include "ui/final_log_phones.h"
#include "ui/phone_page_trouble.h"
#include "ui/presenters/autosave_notice.h"
#include "ui/presenters/final_log_notice.h"
#include "ui/presenters/session_clock_notice.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tallyhive {
namespace {

// The most the host waits for the phones' final logs once the end has gone out. It goes as soon as
// each is in, and gives a phone up once nothing has moved from it for 20 s.
constexpr int finalWaitMs = 600'000;
// How often it says whom it still waits for.
constexpr int waitingLineMs = 10'000;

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

// The exit status of a session that could not start or be served: the tallyhive command's for an input it
// cannot use.
constexpr int notServedStatus = 2;
// The session ran, but its last save failed: the automatic copy misses part of it.
constexpr int notSavedStatus = 3;
// Saved, but a phone's final log did not arrive: that phone holds what the copy may miss.
constexpr int finalLogMissingStatus = 4;

void warn(const std::optional<DiscoveryNotice>& notice) {
    if (notice) std::fprintf(stderr, "tallyhive-desk: %s\n%s\n", notice->title.c_str(), notice->text.c_str());
}

// Why `log` cannot be carried on, now that opening it left `model` not live.
std::string resumeRefusal(const DeskModel& model, const std::filesystem::path& log) {
    const std::string refused = "Could not carry on " + log.string() + ": ";
    const std::string anew = " Start a new one with --host NAME.";
    if (const auto& doc = model.doc()) {
        if (doc->endedAt) return refused + "the session \"" + doc->name + "\" was ended." + anew;
        return refused + "the session \"" + doc->name + "\" started more than " +
               std::to_string(static_cast<int>(DeskModel::rejoinWindow / 3600)) +
               " hours ago and is taken as abandoned." + anew;
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(log, ignored)) return refused + "it is a folder, not a session log.";
    std::optional<SessionDoc> scratch;
    const OpenedLog opened = openLog(scratch, log, false);
    switch (opened.outcome) {
    case OpenedLog::Outcome::skipped:
        return refused + "it is not a session log (its name does not end in ." +
               std::string(SessionDoc::fileExtension) + ").";
    case OpenedLog::Outcome::unreadable:
        if (opened.error == std::errc::no_such_file_or_directory) return refused + "there is no such file.";
        return refused + opened.error.message() + ".";
    case OpenedLog::Outcome::notALog: return refused + "it is not a session log (" + opened.reason + ").";
    default: return refused + "it holds no live session.";
    }
}

// The automatic copy of a new session that never served: removed once the model that wrote it is
// gone, so that nothing is left to resume of a session that never ran.
struct UnservedCopy {
    std::optional<std::filesystem::path> file;
    ~UnservedCopy() {
        std::error_code ignored;
        if (file) std::filesystem::remove(*file, ignored);
    }
};

// A signal only writes a byte; the event loop reads it.
int signalPipe[2] = {-1, -1};

// Little may be called inside a signal handler, but write() may. A failed write on a full pipe
// loses nothing, as the bytes already waiting wake the loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int runHostMode(const DeskArguments& arguments, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tallyhive"));
    QCoreApplication::setApplicationName(QStringLiteral("Tallyhive Desk"));
    QSettings settings;

    MasterClock& clock = MasterClock::shared();
    PhonePageServer::Options options = PhonePageServer::optionsFromSettings();
    if (arguments.port) options.port = *arguments.port;
    PeerLink::Options peerOptions;
    peerOptions.sessionClock = [&clock] { return clock.now(); };
    peerOptions.relays = true;
    PeerLink peers(peerOptions);
    PhonePageServer page([&clock] { return clock.now(); }, options);
    PhoneLinks phones({&peers, &page});
    HostPorts ports;
    UnservedCopy unserved;  // outlives the model, which may still write the copy as it goes
    DeskModel model(ports, phones, clock, &scanCardFolder);

    if (arguments.resume) {
        const std::filesystem::path log(*arguments.resume);
        model.open({log});
        if (!model.isLive()) {
            std::fprintf(stderr, "tallyhive-desk: %s\n", resumeRefusal(model, log).c_str());
            return notServedStatus;
        }
    } else {
        model.startLive(arguments.name, arguments.fps);
        unserved.file = model.savedTo();
    }
    if (!page.listening()) {
        // A link to a page nobody serves would only send the phones nowhere.
        const std::optional<DiscoveryNotice> notice = phonePageNotice(phonePageTrouble(page));
        if (notice)
            std::fprintf(stderr, "tallyhive-desk: %s\n%s For this run alone: --port PORT.\n", notice->title.c_str(),
                         notice->text.c_str());
        else
            std::fprintf(stderr, "tallyhive-desk: %s\n", page.problem().toLocal8Bit().constData());
        return notServedStatus;
    }
    unserved.file.reset();
    // From here on the automatic copy is this run's.
    if (arguments.resume) model.autosave();

    const QString address = PhonePageAddress::chosen(PhonePageAddress::candidates(),
                                                     settings.value(QLatin1String(SessionLink::pageAddressSetting)).toString());
    const QString link = page.joinLink(*model.joinLink(), address);
    const QString saved = model.savedTo() ? QString::fromStdString(model.savedTo()->string()) : QString();
    std::printf("%s\n%s\n", link.toUtf8().constData(), saved.toUtf8().constData());
    std::fflush(stdout);

    // What the window's live view would warn of, said where a screenless host is watched.
    DiscoveryCheck discovery;
    warn(discoveryNotice(discovery.state()));
    QObject::connect(&discovery, &DiscoveryCheck::changed, &app,
                     [](Discovery now) { warn(discoveryNotice(now)); });
    warn(sessionClockNotice(peers.sessionClockProblem().toStdString()));
    // A failing copy is said once when it starts failing (or fails otherwise), and once when it works again.
    std::optional<std::string> copyTold;
    auto tellCopy = [&model, &copyTold] {
        if (model.copyProblem() == copyTold) return;
        if (model.copyProblem())
            warn(autosaveNotice(model.copyProblem(), DeskModel::sessionsFolder()));
        else
            std::fprintf(stderr, "tallyhive-desk: %s\n", autosaveRecoveredText(DeskModel::sessionsFolder()).c_str());
        copyTold = model.copyProblem();
    };
    tellCopy();
    QObject::connect(&model, &DeskModel::changed, &app, tellCopy);

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // A reader of our output may go away first.
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    // While leaving: whom it still waits for, said when that changes and every few seconds with how
    // much came from each.
    QTimer waitingLines;
    waitingLines.setInterval(waitingLineMs);
    size_t awaitedTold = 0;
    auto tellWaiting = [&phones, &awaitedTold](bool always) {
        const std::vector<FinalLogPhone> awaited = finalLogPhones(phones.awaitedLogs());
        const size_t count = static_cast<size_t>(std::count_if(awaited.begin(), awaited.end(),
                                                               [](const FinalLogPhone& p) { return !p.missing; }));
        if (!always && count == awaitedTold) return;
        awaitedTold = count;
        const std::string line = finalLogsWaitingLine(awaited, finalWaitMs / 1000);
        if (!line.empty()) std::fprintf(stderr, "tallyhive-desk: %s\n", line.c_str());
    };
    QObject::connect(&waitingLines, &QTimer::timeout, &app, [&] { tellWaiting(true); });
    QObject::connect(&phones, &PhoneLink::awaitedChanged, &app, [&] { tellWaiting(false); });
    int signalsHeard = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // A second signal while leaving stops waiting for the final logs; a third goes at once.
        if (++signalsHeard == 2) return phones.stopWaiting();
        if (signalsHeard > 2) return QCoreApplication::exit(0);
        model.endLive();
        waitingLines.start();
        phones.closeGracefully(finalWaitMs, [] { QCoreApplication::exit(0); });
    });
    const int status = app.exec();
    // The phones' last logs may have come in after the last copy: this save is the session's last.
    model.autosave();
    const std::vector<FinalLogPhone> missing = finalLogPhones(phones.awaitedLogs());
    for (const FinalLogPhone& phone : missing)
        if (phone.missing) std::fprintf(stderr, "tallyhive-desk: %s\n", missingFinalLogText(phone).c_str());
    if (const auto& problem = model.copyProblem()) {
        std::fprintf(stderr, "tallyhive-desk: %s\n",
                     finalSaveFailureText(*problem, DeskModel::sessionsFolder()).c_str());
        return notSavedStatus;
    }
    if (status == 0 && !missing.empty()) return finalLogMissingStatus;
    return status;
}

}  // namespace tallyhive
