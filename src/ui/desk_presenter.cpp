/*
 * Turns the state of a DeskModel into the texts, flags and rows a Qt view shows, and hands the
 * view's actions back to the model. The model's `changed` signal runs rebuild, which refreshes the
 * whole presentation; while a session is live, one timer repeats rebuildLive and a faster one
 * renews only the running clock. Join page, session clock and discovery state come in through
 * setters and feed notices of their own. Waiting for final logs at the end is a separate small
 * state with its own timer and signal. The last rate, export format and page address are kept in
 * QSettings between launches.
 */
#include "ui/desk_presenter.h"

#include "live/phone_link.h"
#include "ui/final_log_phones.h"
#include "ui/presenters/final_log_notice.h"

#include "chart/sync_map_chart.h"
#include "desk/desk_model.h"
#include "live/platform.h"
#include "live/phone_page_address.h"
#include "session/session_link.h"
#include "time/master_time.h"
#include "ui/date_text.h"
#include "ui/join_page.h"
#include "ui/presenters/autosave_notice.h"
#include "ui/presenters/dialog_texts.h"
#include "ui/presenters/live_camera_row.h"
#include "ui/presenters/live_header.h"
#include "ui/presenters/rate_choice.h"
#include "ui/presenters/session_clock_notice.h"
#include "ui/presenters/session_header.h"
#include "ui/presenters/step_list.h"
#include "ui/presenters/sync_map_count.h"
#include "ui/q_string.h"
#include "ui/recording_strip_item.h"
#include "ui/sync_map_lane_item.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSettings>

#include "ui/presenters/export_choice.h"

#include <algorithm>
#include <filesystem>

namespace tallyhive {
namespace {

// 100 ms makes ten rebuilds a second while live, so work in rebuildLive that costs much has to be
// guarded against repeating.
constexpr int liveIntervalMs = 100;


// Each call opens the same store anew, and the temporary's destructor writes any pending change,
// so no member has to be kept or synced.
QSettings settingsStore() { return QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk")); }

QString kindName(Step::Kind kind) {
    // No default case, so the compiler can warn when a new kind has no name here. The return below
    // covers a value outside the enum.
    switch (kind) {
    case Step::Kind::title: return QStringLiteral("title");
    case Step::Kind::liveTitle: return QStringLiteral("liveTitle");
    case Step::Kind::text: return QStringLiteral("text");
    case Step::Kind::button: return QStringLiteral("button");
    case Step::Kind::choice: return QStringLiteral("choice");
    }
    return {};
}

QString rowKindName(SessionRow::Kind kind) {
    switch (kind) {
    case SessionRow::Kind::syncMapHead: return QStringLiteral("syncMapHead");
    case SessionRow::Kind::chart: return QStringLiteral("chart");
    case SessionRow::Kind::cardHead: return QStringLiteral("cardHead");
    case SessionRow::Kind::folder: return QStringLiteral("folder");
    case SessionRow::Kind::reading: return QStringLiteral("reading");
    case SessionRow::Kind::listening: return QStringLiteral("listening");
    case SessionRow::Kind::warning: return QStringLiteral("warning");
    case SessionRow::Kind::noFiles: return QStringLiteral("noFiles");
    case SessionRow::Kind::clip: return QStringLiteral("clip");
    case SessionRow::Kind::cardEnd: return QStringLiteral("cardEnd");
    }
    return {};
}

QString screenName(DeskScreen screen) {
    switch (screen) {
    case DeskScreen::welcome: return QStringLiteral("welcome");
    case DeskScreen::session: return QStringLiteral("session");
    case DeskScreen::live: return QStringLiteral("live");
    }
    return {};
}

std::optional<FrameRate> rateLabelled(const QString& label) {
    // Matches the label exactly. Callers pick their own fallback: startLive takes FrameRate::pal,
    // rateTitle builds a title from the label itself.
    for (const FrameRate& rate : FrameRate::all)
        if (toQString(rate.label()) == label) return rate;
    return std::nullopt;
}

}  // namespace

// The stored choices are read before the closing rebuild(), which fills the presentation without
// waiting for a signal from the model. The timers only get their intervals and connections here;
// followTheClock and setWaiting start them.
DeskPresenter::DeskPresenter(DeskModel& model, DeskPorts& ports, QObject* parent)
    : QObject(parent),
      model_(model),
      ports_(ports) {
    defaultName_ = toQString(DeskModel::defaultName());
    // A key never stored gives an invalid QVariant, which is passed on as nullopt rather than as
    // an empty label.
    const QVariant stored = settingsStore().value(QStringLiteral("lastFps"));
    initialRate_ = toQString(tallyhive::initialRate(stored.isValid() ? std::optional(stored.toString().toStdString()) : std::nullopt).label());
    const QVariant format = settingsStore().value(QStringLiteral("lastExportFormat"));
    exportFormat_ = initialExportFormat(format.isValid() ? std::optional(format.toString().toStdString()) : std::nullopt);
    liveTimer_.setInterval(liveIntervalMs);
    connect(&liveTimer_, &QTimer::timeout, this, &DeskPresenter::rebuildLive);
    // Qt's default coarse timer may be off by about 5 percent; this one has to keep pace with
    // single frames.
    clockTimer_.setTimerType(Qt::PreciseTimer);
    connect(&clockTimer_, &QTimer::timeout, this, &DeskPresenter::tickClock);
    connect(&model_, &DeskModel::changed, this, &DeskPresenter::rebuild);
    leavingTimer_.setInterval(1000);
    connect(&leavingTimer_, &QTimer::timeout, this, &DeskPresenter::rebuildLeaving);
    connect(&model_.phones(), &PhoneLink::awaitedChanged, this, &DeskPresenter::rebuildLeaving);
    rebuild();
}

// State and bound are set before rebuildLeaving reads them. From here until setLeft the texts are
// renewed each second and whenever the awaited logs change.
void DeskPresenter::setWaiting(int boundSeconds) {
    leaving_ = Leaving::waiting;
    leavingBound_ = boundSeconds;
    leavingTimer_.start();
    rebuildLeaving();
}

// With `missing` the state stays on, so rebuildLeaving still looks up the awaited phones; without
// it the list becomes empty.
void DeskPresenter::setLeft(bool missing) {
    leavingTimer_.stop();
    leaving_ = missing ? Leaving::missing : Leaving::no;
    rebuildLeaving();
}

void DeskPresenter::rebuildLeaving() {
    const std::vector<FinalLogPhone> phones =
        leaving_ == Leaving::no ? std::vector<FinalLogPhone>{} : finalLogPhones(model_.phones().awaitedLogs());
    const auto texts = [](const AlertText& alert) {
        return Texts{toQString(alert.title), toQString(alert.message), toQString(alert.confirm), toQString(alert.other)};
    };
    // The waiting text is blank outside the waiting state, while the missing text is made in every
    // state, from an empty list when nothing is being left.
    waitingText_ = texts(leaving_ == Leaving::waiting ? finalLogsWaiting(phones, leavingBound_) : AlertText{});
    missingText_ = texts(finalLogsMissing(phones));
    emit leavingChanged();
}

DeskPresenter::~DeskPresenter() = default;

// Emptying addresses_ makes rebuildLive ask the new page for its addresses and fingerprint once it
// serves. The page is not owned: it must stay alive until another one, or null, is set.
void DeskPresenter::setJoinPage(const JoinPage* page) {
    page_ = page;
    addresses_.clear();
    rebuildLive();
}

// `problem` is called on each live rebuild, ten times a second, so it must be quick. An empty
// function is allowed and gives no notice.
void DeskPresenter::setSessionClock(std::function<std::string()> problem) {
    sessionClock_ = std::move(problem);
    rebuildLive();
}

void DeskPresenter::chooseAddress(const QString& address) {
    // Only an address the page offers is accepted, so the stored setting never takes an arbitrary
    // text from the view. Storing it lets the next session's choice start from it.
    if (address == address_ || !addresses_.contains(address)) return;
    address_ = address;
    settingsStore().setValue(QLatin1String(SessionLink::pageAddressSetting), address);
    rebuildLive();
}

void DeskPresenter::setDiscovery(Discovery discovery) {
    const std::optional<DiscoveryNotice> notice = discoveryNotice(discovery);
    const QString problem = notice ? toQString(notice->title) : QString();
    const QString advice = notice ? toQString(notice->text) : QString();
    // A repeated report with the same wording ends here, so `changed` is emitted only when the
    // view has something new to show.
    if (problem == discoveryProblem_ && advice == discoveryAdvice_) return;
    discoveryProblem_ = problem;
    discoveryAdvice_ = advice;
    emit changed();
}

double DeskPresenter::now() const { return model_.clock().now(); }

QStringList DeskPresenter::rates() const {
    QStringList labels;
    for (const FrameRate& rate : offeredRates()) labels << toQString(rate.label());
    return labels;
}

QString DeskPresenter::rateTitle(const QString& label) const {
    // A label outside the known rates still gets a title: "48" becomes "48 FPS".
    if (std::optional<FrameRate> rate = rateLabelled(label)) return toQString(tallyhive::rateTitle(*rate));
    return label + QStringLiteral(" FPS");
}

QString DeskPresenter::runningClockText() const {
    // Without a session the clock still works, at FrameRate::pal and in the device's own zone.
    const auto& doc = model_.doc();
    const FrameRate rate = doc ? doc->fps : FrameRate::pal;
    const TimeZone zone = doc ? doc->timeZone() : TimeZone::device();
    return toQString(MasterTime::timeOfDay(now(), rate, zone).string());
}

// The order matters: the fields are filled or cleared before `changed` goes out, so a view that
// reads them on the signal sees one consistent state. The timers are set after that, and the
// direct calls to rebuildLive and tickClock show live values at once, or empty them when the
// session is no longer live, instead of waiting for a tick.
void DeskPresenter::rebuild() {
    const DeskScreen screen = deskScreen(model_.doc().has_value(), model_.isLive());
    screen_ = screenName(screen);
    message_ = model_.message() ? toQString(*model_.message()) : QString();
    rebuildSteps(screen);
    rebuildDialogs();
    if (model_.doc())
        rebuildSession();
    else
        clearSession();
    emit changed();
    followTheClock(screen);
    rebuildLive();
    tickClock();
}

// The action travels to the view as an int and comes back through runStep, which casts it again.
// The last field marks the step that needs a confirmation first.
void DeskPresenter::rebuildSteps(DeskScreen screen) {
    std::vector<StepItem> items;
    for (const Step& step : stepList(screen, model_.canExport(), model_.isOwner()))
        items.push_back({kindName(step.kind), toQString(step.text), step.gapAbove, static_cast<int>(step.action), step.filled,
                         step.enabled, step.action == Step::Action::confirmEnd});
    steps_.setRows(std::move(items));
}

void DeskPresenter::rebuildDialogs() {
    const bool owner = model_.isOwner();
    const AlertText end = endConfirmation(owner);
    endTitle_ = toQString(end.title);
    endMessage_ = toQString(end.message);
    endButton_ = toQString(end.confirm);
    const AlertText quit = quitWhileLive(owner);
    quitText_ = {toQString(quit.title), toQString(quit.message), toQString(quit.confirm), toQString(quit.other)};
    // Without a report both texts are emptied, so nothing from an earlier import lingers.
    if (const auto& report = model_.importReport()) {
        const AlertText alert = importReportAlert(*report);
        importTitle_ = toQString(alert.title);
        importMessage_ = toQString(alert.message);
    } else {
        importTitle_.clear();
        importMessage_.clear();
    }
}

void DeskPresenter::rebuildSession() {
    // Dereferenced unchecked: call this only while the model has a document, as rebuild does.
    const SessionDoc& doc = *model_.doc();
    sessionName_ = toQString(doc.name);
    logCountLine_ = toQString(tallyhive::logCountLine(model_.logCount()));
    summaryLine_ = toQString(sessionSummaryLine(dateText(doc.startedAt, doc.timeZone()).toStdString(), doc));
    savedLine_ = model_.savedTo() ? toQString(tallyhive::savedLine(*model_.savedTo())) : QString();
    exportedLine_ = model_.exportedTo() ? toQString(tallyhive::exportedLine(*model_.exportedTo())) : QString();

    const std::vector<CameraPlan> plans = model_.cameraPlans();
    const SyncMapCount count = tallyhive::syncMapCount(plans);
    syncMapShown_ = count.shown();
    syncMapCount_ = toQString(count.text());
    syncMapCountTone_ = static_cast<int>(count.tone());
    auto chart = std::make_shared<const SyncMapChart>(doc, plans);
    laneNames_.clear();
    // Lane names follow the order of `plans`, the same list the chart was built from, so names and
    // lanes line up.
    for (const CameraPlan& plan : plans) laneNames_ << toQString(plan.camera.name);
    chartStart_ = toQString(chart->startText());
    chartEnd_ = toQString(chart->endText());
    chartKey_ = chart->anyHeard() ? toQString(std::string(PlacedClip::label(PlacedClip::Method::audio))) : QString();
    // The move leaves `chart` null, so its start, end and key texts have to be read before this
    // line.
    chart_ = QVariant::fromValue(ChartHandle(std::move(chart)));

    // Kept as a member after the rows are made, because chooseFolder and dropOnCard use a row's
    // card number as an index into bodyData_.cards. Rows and cards must therefore be replaced
    // together.
    bodyData_ = sessionBody(doc, model_.plans(), model_.folders(), model_.reading(), model_.readProgress(),
                            model_.unreadable(), model_.hearProgress());
    std::vector<SessionBodyItem> rows;
    rows.reserve(bodyData_.rows.size());
    for (const SessionRow& row : bodyData_.rows) {
        SessionBodyItem item;
        item.kind = rowKindName(row.kind);
        item.card = row.card;
        item.gapAbove = row.gapAbove;
        item.text = toQString(row.text);
        // A cardHead row must carry a valid card index, as it is used here without a check. Rows
        // of other kinds leave the card fields at their defaults, just as only clip rows fill the
        // clip fields.
        if (row.kind == SessionRow::Kind::cardHead) {
            const CameraCard& card = bodyData_.cards[static_cast<size_t>(row.card)];
            item.cardName = toQString(card.camera.name);
            item.cardSubtitle = toQString(card.subtitle);
            item.cardHasFolder = card.hasFolder;
        }
        if (row.kind == SessionRow::Kind::clip) {
            item.clipName = toQString(row.clip.name);
            item.clipStart = toQString(row.clip.start);
            item.clipLength = toQString(row.clip.length);
            item.clipNote = toQString(row.clip.note);
            item.clipSlate = toQString(row.clip.slate);
            item.clipNoteTone = static_cast<int>(row.clip.noteTone);
        }
        rows.push_back(std::move(item));
    }
    body_.setRows(std::move(rows));
}

void DeskPresenter::clearSession() {
    sessionName_.clear();
    logCountLine_.clear();
    summaryLine_.clear();
    savedLine_.clear();
    exportedLine_.clear();
    syncMapShown_ = false;
    chart_ = QVariant();
    laneNames_.clear();
    chartKey_.clear();
    // With no cards left, chooseFolder and dropOnCard turn down any index a view still holds.
    bodyData_ = {};
    body_.setRows({});
}

void DeskPresenter::followTheClock(DeskScreen screen) {
    if (screen == DeskScreen::live) {
        // start() on a running timer begins its interval again. Since rebuild runs on every model
        // change, frequent changes would keep putting off the ticks without this check.
        if (!liveTimer_.isActive()) liveTimer_.start();
        if (!clockTimer_.isActive()) {
            const FrameRate rate = model_.doc() ? model_.doc()->fps : FrameRate::pal;
            // Half a frame in milliseconds: 20 at 25 fps, and 8 at 59.94 (8.34 cut down). Ticking
            // twice per frame keeps the shown frame number from lagging by a whole one. At least
            // 1, because a QTimer with interval 0 fires on every pass of the event loop.
            clockTimer_.start(std::max(1, static_cast<int>(500.0 / rate.fps())));
        }
    } else {
        liveTimer_.stop();
        clockTimer_.stop();
    }
}

void DeskPresenter::tickClock() {
    const QString text = model_.doc() && model_.isLive() ? runningClockText() : QString();
    // With two ticks to a frame, about every second one finds the same text and tells the view
    // nothing.
    if (text == runningClock_) return;
    runningClock_ = text;
    emit runningClockChanged();
}

void DeskPresenter::rebuildLive() {
    // Runs from the timer, from rebuild and from several setters, so it must cope with any state.
    // The notice about the automatic copy is worked out before the live check, since it also
    // applies when no session is live.
    const auto& doc = model_.doc();
    std::vector<LiveCameraItem> rows;
    // Until a copy is written again, whatever the session's state.
    const std::optional<DiscoveryNotice> copyNotice =
        model_.copyProblem() ? autosaveNotice(model_.copyProblem(), DeskModel::sessionsFolder()) : std::nullopt;
    const QString copyAdvice = copyNotice ? toQString(copyNotice->text) : QString();
    // Compared before copyAdvice_ is overwritten. When no session is live, this alone decides
    // whether liveChanged is emitted.
    const bool copyChanged = copyAdvice != copyAdvice_;
    copyProblem_ = copyNotice ? toQString(copyNotice->title) : QString();
    copyAdvice_ = copyAdvice;
    if (!doc || !model_.isLive()) {
        liveRows_.setRows({});
        // The network may be another by the next session.
        addresses_.clear();
        if (copyChanged) emit liveChanged();
        return;
    }
    // One instant serves the header, the camera rows and their strips, so they agree with each
    // other within a rebuild.
    const double t = now();
    const QStringList linked = model_.phones().connected();
    const LiveHeader header = liveHeader(*doc, t, linked.size(), model_.clock().synced());
    liveSummary_ = toQString(header.summary);
    liveTimecode_ = toQString(header.timecode);
    liveStatus_ = toQString(header.status);
    liveStatusTone_ = static_cast<int>(header.statusTone);
    // Phones get their own signal, sent only when the list differs, rather than ten times a second
    // with liveChanged.
    if (linked != phones_) {
        phones_ = linked;
        emit phonesChanged();
    }

    // Without the page the link below leads nowhere a browser can load: say so, and how to mend it.
    const std::optional<DiscoveryNotice> pageNotice = page_ ? phonePageNotice(page_->trouble()) : std::nullopt;
    phonePageProblem_ = pageNotice ? toQString(pageNotice->title) : QString();
    phonePageAdvice_ = pageNotice ? toQString(pageNotice->text) : QString();
    // Calling an empty std::function throws, hence the test before the call.
    const std::optional<DiscoveryNotice> clockNotice = sessionClock_ ? sessionClockNotice(sessionClock_()) : std::nullopt;
    sessionClockProblem_ = clockNotice ? toQString(clockNotice->title) : QString();
    sessionClockAdvice_ = clockNotice ? toQString(clockNotice->text) : QString();

    // Asked of the page once a session: its certificate and the network stay for the session.
    if (page_ && page_->serving() && addresses_.isEmpty()) {
        // An empty list stands for "not asked yet", so a serving page that has no address to give
        // is asked again on the next rebuild. The fingerprint is cut to 8 * 3 - 1 = 23 characters:
        // eight groups of two with the separators between them.
        addresses_ = page_->addresses();
        address_ = PhonePageAddress::chosen(addresses_, settingsStore().value(QLatin1String(SessionLink::pageAddressSetting)).toString());
        // The first groups are enough to tell one laptop from another at a glance.
        fingerprint_ = page_->fingerprint().left(8 * 3 - 1);
    }
    // When the model has no join link, one is made from the document. The link uses the page's
    // origin at the chosen address only while the page serves; otherwise it takes its form without
    // an origin.
    const SessionLink link = model_.joinLink().value_or(SessionLink(*doc));
    const QString url = toQString(page_ && page_->serving() ? link.url(page_->origin(address_).toStdString()) : link.url());
    if (url != joinUrl_) {
        joinUrl_ = url;
        // Made once per link: the image provider makes it again at the size it is shown.
        qrSource_ = Platform::qrCode(url) ? QStringLiteral("image://qr/") + QString::fromLatin1(QUrl::toPercentEncoding(url))
                                          : QString();
    }

    for (const Camera& camera : doc->activeCameras()) {
        const LiveCameraRow row = liveCameraRow(*doc, camera, t);
        rows.push_back({toQString(row.name), toQString(row.subtitle), toQString(row.clipCount), toQString(row.status),
                        static_cast<int>(row.statusTone), row.rolling, RecordingStrip(*doc, camera.id, t)});
    }
    liveRows_.setRows(std::move(rows));
    emit liveChanged();
}

// --- Controls ---

void DeskPresenter::runStep(int action) {
    // The int comes from the view; a value that matches no action falls through the switch and
    // does nothing.
    switch (static_cast<Step::Action>(action)) {
    case Step::Action::chooseLogs: model_.chooseLogs(); break;
    case Step::Action::saveLog: model_.saveLog(); break;
    case Step::Action::exportSequence:
        // Asked again here because the row that was pressed may be older than the model's present
        // state.
        if (model_.canExport()) model_.exportSequence(exportFormat_);
        break;
    case Step::Action::mark: model_.mark(); break;
    case Step::Action::confirmEnd:  // the view's own state: it shows the confirmation
    case Step::Action::none: break;
    }
}

void DeskPresenter::chooseLogs() { model_.chooseLogs(); }

QStringList DeskPresenter::exportFormats() const {
    QStringList names;
    for (SequenceFormat format : kSequenceFormats) names << toQString(std::string(formatName(format)));
    return names;
}

QString DeskPresenter::exportFormatTitle(const QString& name) const {
    const std::optional<SequenceFormat> format = formatNamed(name.toStdString());
    return format ? toQString(tallyhive::exportFormatTitle(*format)) : name;
}

void DeskPresenter::chooseExportFormat(const QString& name) {
    const std::optional<SequenceFormat> format = formatNamed(name.toStdString());
    // An unknown name or the current format changes nothing. What passes is stored under the key
    // the constructor reads at the next launch.
    if (!format || *format == exportFormat_) return;
    exportFormat_ = *format;
    settingsStore().setValue(QStringLiteral("lastExportFormat"), name);
    emit changed();
}

void DeskPresenter::closeSession() { model_.clear(); }

void DeskPresenter::startLive(const QString& name, const QString& rateLabel) {
    const FrameRate rate = rateLabelled(rateLabel).value_or(FrameRate::pal);
    // Stores the label of the rate really used: an unknown label has already become
    // FrameRate::pal, and that is what the next launch offers.
    settingsStore().setValue(QStringLiteral("lastFps"), toQString(rate.label()));
    model_.startLive(name.toStdString(), rate);
}

void DeskPresenter::endLive() { model_.endLive(); }

void DeskPresenter::stopListening() { model_.stopListening(); }

void DeskPresenter::chooseFolder(int card) {
    if (card < 0 || static_cast<size_t>(card) >= bodyData_.cards.size()) return;
    // A copy, not a reference: if the model emits `changed` during the call, rebuildSession
    // replaces bodyData_ and the card it came from is gone.
    const Camera camera = bodyData_.cards[static_cast<size_t>(card)].camera;
    model_.chooseFolder(camera);
}

bool DeskPresenter::dropOnCard(int card, const QList<QUrl>& urls) {
    if (card < 0 || static_cast<size_t>(card) >= bodyData_.cards.size()) return false;
    // The first local folder wins and the rest of the drop is ignored. Files and remote URLs are
    // passed over, and false means that nothing was taken.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isDir()) continue;
        const Camera camera = bodyData_.cards[static_cast<size_t>(card)].camera;
        model_.setFolder(std::filesystem::path(path.toStdString()), camera);
        return true;
    }
    return false;
}

bool DeskPresenter::holdsFolder(const QList<QUrl>& urls) const {
    // The same test as in dropOnCard, but without a card, so a view can ask it about a drag before
    // knowing where it lands.
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir(); });
}

void DeskPresenter::openUrls(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
    // When no URL is local the model is not called at all, so it never sees an empty list from
    // here.
    if (!paths.empty()) model_.open(paths);
}

void DeskPresenter::dismissReport() { model_.setImportReport(std::nullopt); }

void DeskPresenter::showExported() {
    // Does nothing while the model has no exported path.
    if (const auto& exported = model_.exportedTo()) ports_.reveal(*exported);
}

void DeskPresenter::showSaved() {
    if (const auto& saved = model_.savedTo()) ports_.reveal(*saved);
}

}  // namespace tallyhive
