/*
 * Holds the desk's open session and joins it with the camera folders to make plans and exported
 * sequences. open() fills or merges doc_ and then replans; setFolder() starts a scan on a worker,
 * whose clips come back through finishScan() into plans_, and sound is listened to from there. The
 * session, plans and messages belong to the main thread, and a scan shares just its ScanJob with
 * the worker. Changes that can be seen are announced with changed(), which several methods hold
 * back when nothing differs. A live session is also copied to disk, with failures kept in
 * copyProblem_ and retried by a timer.
 */
#include "desk/desk_model.h"

#include "desk/autosave_name.h"
#include "export/sequence_format.h"
#include "export/replaced_input.h"
#include "os/atomic_write.h"
#include "session/log_opening.h"
#include "syncmap/plan.h"

#include <QDate>
#include <QDir>
#include <QFutureWatcher>
#include <QLocale>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <system_error>

namespace tallyhive {
namespace {

// Scan progress is polled at this interval instead of signalled per file, so a fast scan cannot
// flood the window with updates.
constexpr int progressIntervalMs = 100;

std::filesystem::path fromQt(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

// Why a chosen file is refused, naming it and what it is.
std::string replacedInputText(const std::filesystem::path& location, const ReplacedInput& input) {
    const std::string name = location.filename().string();
    switch (input.kind) {
    case ReplacedInput::Kind::log: return name + " is a session log this session was opened from; choose another file.";
    case ReplacedInput::Kind::clip: return name + " is a clip of " + input.camera + "; choose another file.";
    case ReplacedInput::Kind::sidecar:
        return name + " is the XML sidecar of a clip of " + input.camera + "; choose another file.";
    }
    return name + " is an input of this session; choose another file.";
}

FileType fileTypeOf(SequenceFormat format) {
    switch (format) {
    case SequenceFormat::xmeml: return FileType::xml();
    case SequenceFormat::mlt: return FileType::mlt();
    case SequenceFormat::otio: return FileType::otio();
    case SequenceFormat::kdenlive: return FileType::kdenlive();
    case SequenceFormat::fcpxml: return FileType::fcpxml();
    case SequenceFormat::ale: return FileType::ale();
    }
    // Reached just by a value without a case above; a new format needs its own case, or its save
    // dialog offers XML.
    return FileType::xml();
}

}  // namespace

// One reading of one camera folder. Shared between the worker, which only fills the counters and
// reads the cancel flag, and the main thread, which owns everything else.
struct DeskModel::ScanJob {
    // The camera and folder are set before the worker starts and not changed afterwards, so both
    // threads can read them without a lock.
    Camera camera;
    std::filesystem::path folder;
    std::atomic<bool> cancel{false};
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> total{0};
};

DeskModel::DeskModel(DeskPorts& ports, PhoneLink& phones, MasterClock& clock, FolderScan scanFolder,
                     std::optional<SessionDoc> preview, QObject* parent)
    : QObject(parent),
      ports_(ports),
      phones_(phones),
      clock_(clock),
      preview_(preview.has_value()),
      scan_(std::move(scanFolder)) {
    if (preview) {
        // endedAt is read before the move below, which leaves the contents of `preview`
        // unspecified.
        isLive_ = !preview->endedAt;
        doc_ = std::move(preview);
        logCount_ = 1;
    }
    publishing_.setSingleShot(true);
    connect(&publishing_, &QTimer::timeout, this, &DeskModel::publish);
    copyRetry_.setSingleShot(true);
    connect(&copyRetry_, &QTimer::timeout, this, [this] {
        unpublished_ = true;
        publishSoon();
    });
    progressTimer_.setInterval(progressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &DeskModel::refreshProgress);
    // A preview is not connected to the phones or the clock, and the calls on phones_ further down
    // check the same flag; a new call has to do so too.
    if (!preview_) {
        connect(&phones_, &PhoneLink::received, this, &DeskModel::receive);
        connect(&phones_, &PhoneLink::changed, this, &DeskModel::changed);
        connect(&phones_, &PhoneLink::awaitedChanged, this, &DeskModel::noteMissingLogs);
        connect(&clock_, &MasterClock::changed, this, &DeskModel::changed);
    }
}

DeskModel::~DeskModel() {
    flushAutosave();
    // Scans still running have nobody left to report to: let them stop at the next file.
    cancelScans();
    cancelListening();
    // Nobody is left to hand the phones a document or to take theirs.
    if (!preview_) phones_.stop();
}

void DeskModel::setImportReport(Report report) {
    if (report == importReport_) return;
    importReport_ = std::move(report);
    emit changed();
}

void DeskModel::setMessage(std::string text, MessageKind kind) {
    // The kind is taken over even when the text stays the same, so that the message is cleared by
    // whatever reported it last. The same text set for opening and then for saving goes away with
    // a successful save.
    messageKind_ = kind;
    if (message_ == text) return;
    message_ = std::move(text);
    emit changed();
}

void DeskModel::clearMessage(MessageKind kind) {
    // Clears a message of its own kind and no other: a successful save leaves a complaint about
    // opening a log in place.
    if (!message_ || messageKind_ != kind) return;
    message_.reset();
    messageKind_.reset();
    emit changed();
}

// --- Session logs ---

void DeskModel::open(const std::vector<std::filesystem::path>& locations) {
    for (const std::filesystem::path& location : locations) {
        const std::string fileName = location.filename().string();
        // doc_ is both input and result: empty, it can receive the log; filled, it is what the log
        // is compared and merged with.
        OpenedLog opened = openLog(doc_, location, isLive_);
        switch (opened.outcome) {
        case OpenedLog::Outcome::skipped:
            break;
        case OpenedLog::Outcome::unreadable:
        case OpenedLog::Outcome::notALog:
            setMessage(fileName + " is not a Tallyhive session log.", MessageKind::opening);
            break;
        case OpenedLog::Outcome::combined: {
            // Lines are added to the report already there, so combining several logs one after
            // another keeps what each of them brought.
            std::vector<std::string> lines = importReport_.value_or(std::vector<std::string>{});
            for (std::string& line : opened.report) lines.push_back(std::move(line));
            for (std::string& line : opened.notes) lines.push_back(std::move(line));
            importReport_ = std::move(lines);
            ++logCount_;
            emit changed();
            // The merge has changed a session in use, so the copy on disk and the phones get the
            // new state at once.
            if (isLive_) {
                autosave();
                if (!preview_) phones_.broadcast(*doc_);
            }
            break;
        }
        case OpenedLog::Outcome::otherSession:
            setMessage(fileName + " is from session \u201C" + opened.otherName + "\u201D. You have \u201C" +
                       doc_->name + "\u201D open, so it was left out.",
                       MessageKind::opening);
            break;
        case OpenedLog::Outcome::opened:
            logCount_ = 1;
            // Said where a problem of the open session is said, until something else is.
            if (!opened.notes.empty()) {
                std::string text;
                for (const std::string& note : opened.notes) text += (text.empty() ? "" : " ") + note;
                setMessage(std::move(text), MessageKind::opening);
            }
            emit changed();
            // A log without an end whose session began less than rejoinWindow ago is taken up
            // again as live; an ended or older one is opened without that.
            if (!doc_->endedAt && clock_.now() - doc_->startedAt < rejoinWindow) goLive();
            break;
        }
        // Refused files are listed as well as opened ones, and exportSequence() checks its target
        // against this list.
        if (opened.outcome != OpenedLog::Outcome::skipped) openedLogs_.push_back(location);
    }
    // Once after the loop is enough: planning depends on the document as it stands when the last
    // log is in.
    replan();
}

void DeskModel::chooseLogs() {
    std::vector<std::filesystem::path> chosen =
        ports_.chooseLogs(FileType::sessionLog(),
                          "Choose the session logs sent from the phones. Pick several to combine them.");
    if (!chosen.empty()) open(chosen);
}

void DeskModel::saveLog() {
    if (!doc_) return;
    std::string bytes;
    try {
        // Encoding comes before the dialog, so that nobody is asked for a place when there is
        // nothing to write; the file then holds the session as it was at this point.
        bytes = doc_->encoded();
    } catch (const SessionEncodeError&) {
        return;
    }
    std::optional<std::filesystem::path> location = ports_.chooseSaveLocation(
        FileType::sessionLog(), doc_->name + "." + std::string(SessionDoc::fileExtension),
        "This one file holds the whole session.");
    if (!location || location->empty()) return;
    // Saving over a log it was opened from loses nothing (the session holds all of it); over a clip
    // it would lose the clip.
    if (std::optional<ReplacedInput> input = ReplacedInput::at(*location, {}, cameraPlans())) {
        setMessage("Could not save the log: " + replacedInputText(*location, *input), MessageKind::saving);
        return;
    }
    if (std::error_code error = writeFileAtomically(*location, bytes)) {
        setMessage("Could not save the log: " + error.message(), MessageKind::saving);
        return;
    }
    savedTo_ = *location;
    emit changed();
    clearMessage(MessageKind::saving);
}

std::filesystem::path DeskModel::sessionsFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Never a folder relative to wherever the program was started from.
    if (documents.isEmpty()) documents = QDir::homePath() + QStringLiteral("/Documents");
    return fromQt(documents) / "Tallyhive Sessions";
}

void DeskModel::autosave() {
    if (preview_ || !doc_) return;
    // The copy being written holds less than this one: it must not land after it.
    writer_.wait();
    const std::filesystem::path file = sessionsFolder() / autosaveFileName(*doc_);
    ++copies_;
    const std::error_code error = AutosaveWriter::writeNow(file, *doc_);
    // The file name normally stays the same from copy to copy, so changed() is emitted here just
    // when the place differs from the last one saved to.
    if (!error && savedTo_ != file) {
        savedTo_ = file;
        emit changed();
    }
    copied(error);
}

// Takes the outcome of a copy, and keeps the retry timer, copyProblem_ and the phones' view of it
// in step. Repeated successes, or repeated failures for the same reason, emit nothing.
void DeskModel::copied(std::error_code error) {
    if (!error) {
        copyRetry_.stop();
        if (!copyProblem_) return;
        copyProblem_.reset();
        if (!preview_) phones_.setSavingProblem(std::nullopt);
        emit changed();
        return;
    }
    // Nothing else may come to write it again: a full disk can free up with no phone logging.
    if (!copyRetry_.isActive()) copyRetry_.start(copyRetryMs);
    std::string reason = error.message();
    if (copyProblem_ == reason) return;
    copyProblem_ = std::move(reason);
    if (!preview_) phones_.setSavingProblem(copyProblem_);
    emit changed();
}

std::string DeskModel::defaultName() {
    return defaultName(QDate::currentDate(), QLocale());
}

std::string DeskModel::defaultName(const QDate& day, const QLocale& locale) {
    // With an English locale, 5 March gives "SHOOT 5 MAR": `d` has no leading zero and `MMM` is
    // the locale's short month name.
    return "SHOOT " + locale.toString(day, QStringLiteral("d MMM")).toUpper().toStdString();
}

// --- Camera folders, planning, export ---

void DeskModel::chooseFolder(const Camera& camera) {
    std::optional<std::filesystem::path> folder =
        ports_.chooseFolder("Choose the folder holding " + camera.name + "'s clips.");
    if (folder && !folder->empty()) setFolder(*folder, camera);
}

void DeskModel::setFolder(const std::filesystem::path& folder, const Camera& camera) {
    forgetHeard(folder);
    folders_[camera.id] = folder;
    reading_.insert(camera.id);
    auto job = std::make_shared<ScanJob>();
    job->camera = camera;
    job->folder = folder;
    // The earlier scan is only asked to stop and may still finish later. By then scans_ holds the
    // new job, which is how finishScan() tells that the old one is outdated.
    if (auto earlier = scans_.find(camera.id); earlier != scans_.end()) earlier->second->cancel = true;
    scans_[camera.id] = job;
    progress_[camera.id] = FolderProgress{};
    if (!progressTimer_.isActive()) progressTimer_.start();
    emit changed();

    auto* watcher = new QFutureWatcher<FolderContents>(this);
    // Connected before setFuture(), so that a scan that ends at once is not missed. The slot runs
    // on this object's thread, which lets finishScan() change the model without a lock.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job] {
        finishScan(job, watcher->result());
        watcher->deleteLater();
    });
    // The worker gets its own copy of scan_ and a share of the job, and no pointer to the model,
    // so it can outlast the model without touching it.
    watcher->setFuture(QtConcurrent::run([scan = scan_, job]() -> FolderContents {
        try {
            return scan(
                job->folder,
                [&job = *job](size_t done, size_t total) {
                    job.done = static_cast<int64_t>(done);
                    job.total = static_cast<int64_t>(total);
                },
                &job->cancel);
        } catch (const std::exception&) {
            // A reader that gives up on the folder leaves the camera with no clips, like an empty card.
            return {};
        }
    }));
}

void DeskModel::cancelScans() {
    // Sets the flags and nothing more; an entry leaves scans_ when its scan reports to
    // finishScan().
    for (auto& [id, job] : scans_) job->cancel = true;
}

void DeskModel::finishScan(const std::shared_ptr<ScanJob>& job, FolderContents found) {
    // Refers into the job, which the caller's pointer keeps alive after the entry in scans_ is
    // erased below.
    const Uuid& id = job->camera.id;
    auto latest = scans_.find(id);
    // Jobs are compared by identity, not by folder: choosing the same folder twice makes two jobs,
    // and just the second is current.
    const bool current = latest != scans_.end() && latest->second == job;
    if (current) scans_.erase(latest);
    auto folder = folders_.find(id);
    // An outdated scan ending while a newer one still reads the camera leaves the camera being read.
    if (!current && folder != folders_.end()) return;
    reading_.erase(id);
    progress_.erase(id);
    if (scans_.empty()) progressTimer_.stop();
    // Clips are used only if they come from the camera's latest scan, the camera still has that
    // folder, and there is a session to plan against.
    const bool planned = current && doc_ && folder != folders_.end() && folder->second == job->folder;
    if (planned) {
        plans_[id] = SyncMap::plan(job->camera, found.clips, *doc_);
        UnreadablePaths unread = unreadablePaths(found);
        // A clean reading removes the entry, so that paths from an earlier scan of the camera do
        // not linger.
        if (unread.empty()) unreadable_.erase(id);
        else unreadable_[id] = std::move(unread);
        // The other cameras may show what their sound placed: sound starts from plans as planned.
        planAgain();
        listen();
    }
    emit changed();
}

void DeskModel::refreshProgress() {
    bool moved = false;
    for (const auto& [id, job] : scans_) {
        FolderProgress now{job->done.load(), job->total.load()};
        FolderProgress& shown = progress_[id];
        // Unchanged counters are passed over, so a tick emits changed() at most once, however many
        // cameras are being read, and not at all while the scans stand still.
        if (shown == now) continue;
        shown = now;
        moved = true;
    }
    if (scans_.empty()) progressTimer_.stop();
    if (moved) emit changed();
}

void DeskModel::replan() {
    // When no active camera has a plan yet, there is nothing to listen to or to announce.
    if (!doc_ || !planAgain()) return;
    listen();
    emit changed();
}

// Plans the active cameras again from the files their plans already list, without reading a
// folder. This picks up changes in the document and also drops placements made by sound, which is
// why the callers run listen() afterwards. Returns whether any camera was planned.
bool DeskModel::planAgain() {
    if (!doc_) return false;
    bool planned = false;
    for (const Camera& camera : doc_->activeCameras()) {
        auto plan = plans_.find(camera.id);
        if (plan == plans_.end()) continue;
        // The files are copied out first, because the assignment below replaces the plan they are
        // taken from.
        std::vector<ClipFile> files;
        files.reserve(plan->second.clips.size());
        for (const PlacedClip& clip : plan->second.clips) files.push_back(clip.file);
        plan->second = SyncMap::plan(camera, files, *doc_);
        planned = true;
    }
    return planned;
}

DeskModel::PlanList DeskModel::cameraPlans() const {
    PlanList out;
    if (!doc_) return out;
    // The order is that of the document's cameras, not of the ids in plans_; a plan whose camera
    // is no longer active stays in the map but is left out.
    for (const Camera& camera : doc_->activeCameras())
        if (auto plan = plans_.find(camera.id); plan != plans_.end()) out.push_back(plan->second);
    return out;
}

bool DeskModel::canExport() const {
    // One placed clip on one camera is enough; without a session the list is empty and the answer
    // is false.
    for (const CameraPlan& plan : cameraPlans())
        if (!plan.placed().empty()) return true;
    return false;
}

void DeskModel::exportSequence(SequenceFormat format) {
    if (!doc_) return;
    std::optional<std::filesystem::path> location =
        ports_.chooseSaveLocation(fileTypeOf(format), doc_->name + " SYNC MAP." + std::string(formatExtension(format)),
                                  formatHint(format));
    if (!location || location->empty()) return;
    // Unlike saveLog(), this passes the opened logs as well: a sequence written over a log would
    // not hold the session in its place.
    if (std::optional<ReplacedInput> input = ReplacedInput::at(*location, openedLogs_, cameraPlans())) {
        setMessage("Could not save the sync map: " + replacedInputText(*location, *input), MessageKind::exporting);
        return;
    }
    // Built after the dialog, so the export reflects the session and plans as they are once the
    // place is chosen.
    const std::string text = exportSequenceAs(format, *doc_, cameraPlans(), std::nullopt);
    if (std::error_code error = writeFileAtomically(*location, text)) {
        setMessage("Could not save the sync map: " + error.message(), MessageKind::exporting);
        return;
    }
    if (exportedTo_ != *location) {
        exportedTo_ = *location;
        emit changed();
    }
    clearMessage(MessageKind::exporting);
    ports_.reveal(*location);
}

}  // namespace tallyhive
