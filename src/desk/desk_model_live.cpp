// The desk model's live session: starting, taking in the phones' documents, markers, the end, closing.
#include "desk/desk_model.h"

#include "desk/autosave_name.h"
#include "desk/phone_admission.h"
#include "live/platform.h"
#include "session/join_secret_store.h"
#include "session/sync_event.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tallyhive {
namespace {

constexpr std::string_view awakeReason = "Live Tallyhive session";

// Blanks are spaces of any width and tabs; a line break stays part of the name.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

std::string sessionName(const std::string& typed) {
    const QString name = QString::fromStdString(typed);
    qsizetype first = 0, end = name.size();
    while (first < end && isBlank(name[first])) ++first;
    while (end > first && isBlank(name[end - 1])) --end;
    if (first == end) return DeskModel::defaultName();
    return name.mid(first, end - first).toUpper().toStdString();
}

std::string deviceID() {
    return Platform::deviceID().toStdString();
}

}  // namespace

std::optional<SessionLink> DeskModel::joinLink() const {
    if (!doc_ || !joinSecret_) return std::nullopt;
    return SessionLink(*doc_, *joinSecret_);
}

bool DeskModel::isOwner() const {
    return doc_ && doc_->ownerID && *doc_->ownerID == deviceID();
}

void DeskModel::startLive(const std::string& name, const FrameRate& fps) {
    clear();
    SessionDoc doc = SessionDoc::create(sessionName(name), fps, clock_.now());
    doc.ownerID = deviceID();
    doc_ = std::move(doc);
    logCount_ = 1;
    emit changed();
    goLive();
    // Phones get the document as they connect (the phones' `current`); nobody is there to send to.
    autosave();
}

void DeskModel::goLive() {
    const bool wasLive = isLive_;
    isLive_ = true;
    // A preview shows the same code every time it is drawn, and keeps nothing.
    if (preview_) joinSecret_ = JoinSecret{};
    if (!preview_) {
        // Kept where it cannot be, the secret still serves this run; only a later run of the same
        // log then asks the phones to scan again.
        std::error_code unkept;
        joinSecret_ = JoinSecretStore(JoinSecretStore::defaultFile()).forSession(doc_->id, unkept);
        clock_.begin(doc_->id);
        // Before anyone is told: the first live view then links to the page the phones are served,
        // not to a page that is not there yet.
        phones_.start(doc_->id, *joinSecret_, [this]() -> std::optional<SessionDoc> { return doc_; });
        // An activity nobody holds a token for could never be ended.
        if (awake_) ports_.release(*awake_);
        awake_ = ports_.keepAwake(awakeReason);
    }
    if (!wasLive) emit changed();
}

void DeskModel::receive(const SessionDoc& sent, const PhoneSender& from) {
    if (!doc_ || sent.id != doc_->id) return;
    // Refused parts never reach the log, the copy or the other phones.
    const std::optional<SessionDoc> trimmed = withoutRefused(sent, *doc_, from, deviceID(), clock_.now());
    const SessionDoc& received = trimmed ? *trimmed : sent;
    // Phones send a part for every event they log, many a second in a busy shoot: merging in place
    // and telling what changed by what merging can change (it only adds events and cameras, renews
    // camera records and sets the end for everyone or the owner) goes over the log once, where
    // asking first whether the part brings anything would go over it twice. Merging what brings
    // nothing changes nothing.
    // A camera record is only ever replaced by a strictly newer one.
    auto cameraTimes = [this] {
        std::vector<double> times;
        times.reserve(doc_->cameras.size());
        for (const Camera& camera : doc_->cameras) times.push_back(camera.updatedAt);
        return times;
    };
    const size_t events = doc_->events.size();
    const std::vector<double> cameras = cameraTimes();
    const std::optional<double> endedForAll = doc_->endedForAll;
    const bool owned = doc_->ownerID.has_value();
    doc_->mergeLive(received);
    const bool covered = doc_->events.size() == events && cameraTimes() == cameras &&
                         doc_->endedForAll == endedForAll && doc_->ownerID.has_value() == owned;
    if (covered && (!doc_->endedForAll || doc_->endedAt)) return;
    // The session's owner ended it for everyone (or our log already said so): our part ends now, on
    // our clock.
    const bool finished = doc_->endedForAll && doc_->finish(deviceID(), clock_.now(), false);
    emit changed();
    replan();
    if (!finished) return publishSoon();
    autosave();
    stopLive();
    // Also back to the sender: the merged document holds what it lacked.
    phones_.broadcast(*doc_);
}

void DeskModel::publishSoon() {
    unpublished_ = true;
    // Documents decoded in one turn of the event loop go out together.
    if (!writer_.busy() && !publishing_.isActive()) publishing_.start(0);
}

void DeskModel::publish() {
    if (!unpublished_ || !doc_ || writer_.busy()) return;
    unpublished_ = false;
    const std::filesystem::path file = sessionsFolder() / autosaveFileName(*doc_);
    writer_.write(file, *doc_, [this, doc = *doc_, file, session = session_, copy = ++copies_](std::error_code error) {
        published(doc, file, error, session, copy);
    });
}

void DeskModel::published(const SessionDoc& doc, const std::filesystem::path& file, std::error_code error,
                          unsigned session, unsigned copy) {
    if (session == session_) {
        if (!error && savedTo_ != file) {
            savedTo_ = file;
            emit changed();
        }
        // Heard after a copy made since (the synchronous one of a marker, say): that one's outcome
        // stands, or a failing disk would be reported as saving again.
        if (copy == copies_) copied(error);
        // Back to every phone, the senders included: the merged document holds what each lacked.
        phones_.broadcast(doc);
    }
    if (unpublished_) publish();
}

void DeskModel::flushAutosave() {
    publishing_.stop();
    writer_.wait();
    if (!unpublished_) return;
    unpublished_ = false;
    autosave();
}

void DeskModel::mark() {
    if (!isLive_ || !doc_) return;
    const auto markers = std::count_if(doc_->events.begin(), doc_->events.end(), [](const SyncEvent& event) {
        return event.kind == SyncEvent::Kind::marker;
    });
    doc_->events.push_back(SyncEvent::create(SyncEvent::Kind::marker, clock_.now(), std::nullopt,
                                             std::nullopt, "MARK " + std::to_string(markers + 1)));
    emit changed();
    autosave();
    if (!preview_) phones_.broadcast(*doc_);
}

void DeskModel::endLive() {
    if (!isLive_ || !doc_) return;
    doc_->finish(deviceID(), clock_.now(), isOwner());
    emit changed();
    autosave();
    // Finishing may have closed a recording, which moves that camera's clips.
    replan();
    if (!preview_) phones_.broadcast(*doc_);
    stopLive();
}

void DeskModel::stopLive() {
    const bool wasLive = isLive_;
    isLive_ = false;
    if (awake_) ports_.release(*awake_);
    awake_.reset();
    if (wasLive) emit changed();
}

void DeskModel::noteMissingLogs() {
    if (!doc_) return;
    bool noted = false;
    for (const AwaitedLog& log : phones_.awaitedLogs()) {
        if (!log.missing) continue;
        MissingLog missing{log.name.toStdString(), log.sender.device, log.page, clock_.now()};
        const auto same = [&](const MissingLog& known) { return known.samePhone(missing); };
        if (std::any_of(doc_->missingLogs.begin(), doc_->missingLogs.end(), same)) continue;
        doc_->missingLogs.push_back(std::move(missing));
        noted = true;
    }
    if (!noted) return;
    emit changed();
    autosave();
}

void DeskModel::clear() {
    flushAutosave();
    ++session_;
    stopLive();
    if (!preview_) phones_.stop();
    joinSecret_.reset();
    // Scans still running finish unseen: their folder is gone, so they only leave `reading`.
    cancelScans();
    forgetSound();
    doc_.reset();
    logCount_ = 0;
    folders_.clear();
    plans_.clear();
    unreadable_.clear();
    message_.reset();
    messageKind_.reset();
    savedTo_.reset();
    copyRetry_.stop();
    copyProblem_.reset();
    openedLogs_.clear();
    exportedTo_.reset();
    emit changed();
}

}  // namespace tallyhive
