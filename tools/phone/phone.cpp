#include "tools/phone/phone.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "live/master_clock_environment.h"
#include "live/peer_name.h"
#include "live/sntp_check.h"
#include "os/atomic_write.h"
#include "tools/phone/misbehaving_link.h"

namespace tallyhive::phone {
namespace {

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* kindText(SyncEvent::Kind kind) {
    switch (kind) {
        case SyncEvent::Kind::recStart: return "start";
        case SyncEvent::Kind::recStop: return "stop";
        case SyncEvent::Kind::tcScan: return "scan";
        case SyncEvent::Kind::marker: return "marker";
        case SyncEvent::Kind::linkLost: return "lostlink";
    }
    return "?";
}

// A line of ours stays one line, whatever a peer sent.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// The operator's name as the peer link shows it, the way the laptop makes its own.
QString displayNameOf(const std::string& operatorName) {
    QString name = QString::fromStdString(operatorName);
    qsizetype begin = 0, end = name.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(name[begin])) ++begin;
    while (end > begin && blank(name[end - 1])) --end;
    name = name.mid(begin, end - begin).toUpper();
    return name.isEmpty() ? QStringLiteral("PHONE") : name;
}

// Puts `event` in its place in `events`, which are in eventBefore order: what sorting after
// appending would do, without going over a long log each time.
void insertInOrder(std::vector<SyncEvent>& events, SyncEvent event) {
    auto at = std::upper_bound(events.begin(), events.end(), event, eventBefore);
    events.insert(at, std::move(event));
}

// The most the phone waits for its peers' last words as it leaves; it goes sooner once nothing moves.
constexpr int leavingMs = 600'000;
// How often the phone looks whether its final log still moves.
constexpr int deliveryCheckMs = 250;
// The session clock is checked again this often, as the phone's own clock drifts.
constexpr int clockCheckMs = 60000;
// After a check that got no answer, the first pause before the next; it doubles up to clockCheckMs.
constexpr int firstClockRetryMs = 1000;

std::unique_ptr<PeerLink> linkFor(const Options& options, const QString& displayName) {
    PeerLink::Options link;
    link.displayName = displayName;
    if (!options.misbehave) return std::make_unique<PeerLink>(link);
    auto broken = std::make_unique<MisbehavingLink>(*options.misbehave, link);
    broken->onMisbehaved = [](const QString& peer) { say("MISBEHAVED " + peer.toStdString()); };
    return broken;
}

}  // namespace

Phone::Phone(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      deviceID_(options_.deviceID.value_or(Uuid::random().string())),
      displayName_(displayNameOf(options_.operatorName)),
      link_(linkFor(options_, peerDisplayName(displayName_, QString::fromStdString(deviceID_)))) {
    if (options_.join) {
        const SessionLink& join = *options_.join;
        doc_.id = join.id;
        doc_.name = join.name;
        doc_.fps = join.fps;
        doc_.startedAt = join.startedAt;
        doc_.zone = join.zone;
        doc_.ownerID = join.ownerID;
    } else {
        doc_.id = *options_.session;
        doc_.startedAt = sessionNow();
        provisional_ = true;
    }
    Camera camera = Camera::create(options_.camera, options_.link);
    camera.kind = options_.kind;
    camera.ownerID = deviceID_;
    camera.ownerName = displayName_.toStdString();
    camera.updatedAt = sessionNow();
    cameraID_ = camera.id;
    doc_.cameras.push_back(camera);
    ownCameras_.insert(camera.id);
    if (options_.log) {
        // A log kept from before: all of it is this phone's to say.
        const SessionDoc& kept = *options_.log;
        doc_.name = kept.name;
        doc_.fps = kept.fps;
        doc_.startedAt = kept.startedAt;
        doc_.zone = kept.zone;
        doc_.ownerID = kept.ownerID;
        provisional_ = false;
        for (const Camera& c : kept.cameras) ownCameras_.insert(c.id);
        for (const SyncEvent& event : kept.events) known_.insert(event.id);
        ownEvents_ = kept.events;
        sortEvents(ownEvents_);
        doc_.merge(kept);
    }

    connect(link_.get(), &PhoneLink::received, this, &Phone::receive);
    connect(link_.get(), &PhoneLink::changed, this, &Phone::connectedChanged);
    connect(link_.get(), &PeerLink::sessionClockFound, this, &Phone::clockFound);
    connect(link_.get(), &PeerLink::peerSaving, this, &Phone::laptopSaving);
    clockTimer_.setInterval(clockCheckMs);
    connect(&clockTimer_, &QTimer::timeout, this, &Phone::checkClock);
    connect(link_.get(), &PeerLink::seen, this, [](const QString& name, const QString& session) {
        say("SEEN " + name.toStdString() + " " + (session.isEmpty() ? std::string("-") : session.toStdString()));
    });
    stepTimer_.setSingleShot(true);
    connect(&stepTimer_, &QTimer::timeout, this, &Phone::nextStep);
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] { leave("TIME LIMIT"); });
    deliveryWatch_.setInterval(deliveryCheckMs);
    connect(&deliveryWatch_, &QTimer::timeout, this, &Phone::checkDelivery);
}

double Phone::sessionNow() const {
    return systemNow() + clockOffset_;
}

void Phone::clockFound(const QHostAddress& address, quint16 port) {
    SntpServer server{address.toString().toStdString(), port};
    if (clockServer_ == server) return;
    clockServer_ = server;
    checkClock();
    clockTimer_.start();
}

void Phone::checkClock() {
    if (!clockServer_ || checkingClock_) return;
    checkingClock_ = true;
    auto* check = new SntpCheck(
        clockServer_, MasterClockEnvironment::system(),
        [this, server = *clockServer_](std::optional<SntpSample> best) {
            checkingClock_ = false;
            if (clockServer_ != server) return;
            if (!best) {
                say("CLOCK NO ANSWER FROM " + server.host + ":" + std::to_string(server.port));
                // Nothing answered (a busy laptop, a lost packet): ask again soon rather than stamp
                // with this device's own clock for a minute.
                clockTimer_.start(std::min(clockRetryMs_, clockCheckMs));
                clockRetryMs_ = std::min(clockRetryMs_ * 2, clockCheckMs);
                return;
            }
            clockRetryMs_ = firstClockRetryMs;
            clockTimer_.start(clockCheckMs);
            clockOffset_ = best->offset;
            char line[128];
            std::snprintf(line, sizeof line, "CLOCK %+.6f DELAY %.6f FROM %s:%u", best->offset, best->delay,
                          server.host.c_str(), unsigned{server.port});
            say(line);
        },
        this);
    check->start();
}

void Phone::run() {
    // Options without a secret (the command line always gives one) join nobody rather than crash.
    link_->start(doc_.id, options_.secret.value_or(JoinSecret::make()),
                 [this]() -> std::optional<SessionDoc> { return doc_; });
    say("JOINED " + doc_.id.string() + " AS " + link_->displayName().toStdString());
    if (options_.limit) limit_.start(static_cast<int>(*options_.limit * 1000));
}

void Phone::laptopSaving(const QString&, const std::optional<std::string>& problem) {
    // Said on each change only: a laptop tells every phone that connects how things stand.
    if (problem == laptopProblem_) return;
    const bool wasFailing = laptopProblem_.has_value();
    laptopProblem_ = problem;
    if (problem)
        say("LAPTOP CANNOT SAVE: " + printable(*problem) + ". KEEP THIS LOG.");
    else if (wasFailing)
        say("LAPTOP SAVES AGAIN");
}

void Phone::connectedChanged() {
    say("CONNECTED " + std::to_string(link_->connected().size()) + " " +
        link_->connected().join(',').toStdString());
    const bool owner = ownerConnected();
    if (owner && !ownerWasConnected_) {
        // What a laptop held on an earlier connection no longer counts: it may come back from an
        // older copy of its log, and the first document of this one is its whole log.
        heardEvents_.clear();
        heardCameras_.clear();
    }
    ownerWasConnected_ = owner;
    if (awaitingDelivery_) checkDelivery();
    if (everConnected_ || link_->connected().isEmpty()) return;
    everConnected_ = true;
    if (!options_.steps.empty()) stepTimer_.start(static_cast<int>(options_.steps.front().delay * 1000));
}

void Phone::note(const Uuid& id, char what) {
    if (!known_.insert(id).second || !options_.trace) return;
    char line[96];
    // On the machine's clock, not the session's: the load runs compare these across phones of one
    // machine, and a measured offset would only add its own error.
    std::snprintf(line, sizeof line, "%c %s %.6f\n", what, id.string().c_str(), systemNow());
    trace_ += line;
}

SessionDoc Phone::ownPart() const {
    SessionDoc part = doc_.header();
    for (const Camera& camera : doc_.cameras)
        if (ownCameras_.contains(camera.id)) part.cameras.push_back(camera);
    part.events = ownEvents_;
    return part;
}

void Phone::addOwn(const SyncEvent& event) {
    insertInOrder(ownEvents_, event);
}

bool Phone::ownerConnected() const {
    if (!doc_.ownerID) return false;
    const QStringList names = link_->peerNames();
    return std::any_of(names.begin(), names.end(),
                       [this](const QString& name) { return PhoneSender::peer(name).is(*doc_.ownerID); });
}

bool Phone::delivered() const {
    for (const Camera& camera : doc_.cameras) {
        if (!ownCameras_.contains(camera.id)) continue;
        auto heard = heardCameras_.find(camera.id);
        if (heard == heardCameras_.end() || heard->second < camera.updatedAt) return false;
    }
    return std::all_of(ownEvents_.begin(), ownEvents_.end(),
                       [this](const SyncEvent& event) { return heardEvents_.contains(event.id); });
}

void Phone::awaitDelivery() {
    if (delivered()) return leave("SENT FINAL LOG");
    awaitingDelivery_ = true;
    lastMoved_ = link_->moved();
    quietFor_ = 0;
    deliveryWatch_.start();
}

void Phone::checkDelivery() {
    if (!awaitingDelivery_) return;
    if (delivered()) {
        awaitingDelivery_ = false;
        deliveryWatch_.stop();
        return leave("SENT FINAL LOG");
    }
    const qint64 moved = link_->moved();
    quietFor_ = moved == lastMoved_ ? quietFor_ + deliveryCheckMs : 0;
    lastMoved_ = moved;
    // The laptop gone, or nothing moving either way for as long as the link gives a stalled peer:
    // the laptop does not have this phone's final log.
    // What the laptop sent before it went is still handed over, and may be what was awaited.
    if ((ownerConnected() || link_->decoding() > 0) && quietFor_ < PeerTiming{}.stallMs) return;
    awaitingDelivery_ = false;
    deliveryWatch_.stop();
    std::string why = "NOT DELIVERED: KEEP YOUR LOG";
    if (options_.out) why += " (" + options_.out->string() + ")";
    leave(why, notDeliveredStatus);
}

void Phone::receive(const SessionDoc& doc, const PhoneSender& from) {
    if (doc.id != doc_.id) return;
    // The laptop's word that it holds what this phone logged: by content, as the page counts it.
    const bool fromOwner = (doc_.ownerID && from.is(*doc_.ownerID)) || (doc.ownerID && from.is(*doc.ownerID));
    if (fromOwner) {
        for (const SyncEvent& event : doc.events) heardEvents_.insert(event.id);
        for (const Camera& camera : doc.cameras) {
            auto [heard, fresh] = heardCameras_.emplace(camera.id, camera.updatedAt);
            if (!fresh) heard->second = std::max(heard->second, camera.updatedAt);
        }
    }
    size_t before = doc_.events.size();
    if (provisional_) {
        for (const SyncEvent& event : doc.events) note(event.id, 'R');
        // Joined by id alone: the session's name, rate and start come from the first document.
        SessionDoc merged = doc;
        std::optional<double> ownEnd = doc_.endedAt;
        merged.merge(doc_);
        merged.endedAt = ownEnd;
        // Events go in their places from now on; a sender's log need not have been in order.
        sortEvents(merged.events);
        doc_ = std::move(merged);
        provisional_ = false;
    } else {
        // Peers send many parts a second: only the header, the cameras and the events this phone
        // lacks are combined (the phone knows every event it holds), so that a long log is not gone
        // over for each part. The result is what combining the part whole gives.
        SessionDoc rest = doc.header();
        rest.cameras = doc.cameras;
        doc_.mergeLive(rest);
        for (const SyncEvent& event : doc.events) {
            if (known_.contains(event.id)) continue;
            note(event.id, 'R');
            insertInOrder(doc_.events, event);
        }
    }
    say("RECEIVED \"" + doc.name + "\" cameras=" + std::to_string(doc.cameras.size()) + " events=" +
        std::to_string(doc.events.size()) + " new=" + std::to_string(doc_.events.size() - before) +
        " holds=" + std::to_string(doc_.events.size()) +
        (doc.endedForAll ? " ended-for-all" : ""));
    if (doc_.endedForAll && !doc_.endedAt && !leaving_) {
        // Everyone's session is over: close what this phone has open, send the final log, leave.
        doc_.finish(deviceID_, sessionNow(), false);
        // What finishing added (a take closed as lost) is this phone's own.
        for (const SyncEvent& event : doc_.events)
            if (!known_.contains(event.id)) {
                note(event.id, 'L');
                addOwn(event);
            }
        link_->broadcast(ownPart());
        say("ENDED FOR ALL");
        leaving_ = true;
        stepTimer_.stop();
        limit_.stop();
        awaitDelivery();
        return;
    }
    if (awaitingDelivery_) checkDelivery();
}

void Phone::nextStep() {
    if (leaving_ || nextStep_ >= options_.steps.size()) return;
    log(options_.steps[nextStep_++]);
    if (nextStep_ < options_.steps.size()) stepTimer_.start(static_cast<int>(options_.steps[nextStep_].delay * 1000));
}

void Phone::log(const Step& step) {
    SyncEvent event = SyncEvent::create(step.kind, sessionNow(), cameraID_, step.timecode, step.label);
    note(event.id, 'L');
    insertInOrder(doc_.events, event);
    addOwn(event);
    link_->broadcast(ownPart());
    say(std::string("LOGGED ") + kindText(step.kind) + " " + event.id.string());
}

void Phone::leave(const std::string& why, int status) {
    if (leavingLink_) return;
    leavingLink_ = true;
    leaving_ = true;
    status_ = status;
    stepTimer_.stop();
    limit_.stop();
    say(why);
    link_->closeGracefully(leavingMs, [this] { finishLeaving(); });
}

void Phone::finishLeaving() {
    if (options_.out) {
        std::string bytes;
        try {
            bytes = doc_.encoded();
        } catch (const SessionEncodeError&) {
        }
        if (std::error_code error = writeFileAtomically(*options_.out, bytes))
            std::fprintf(stderr, "tallyhive-phone: cannot write %s: %s\n", options_.out->c_str(), error.message().c_str());
    }
    if (options_.trace) {
        if (std::error_code error = writeFileAtomically(*options_.trace, trace_))
            std::fprintf(stderr, "tallyhive-phone: cannot write %s: %s\n", options_.trace->c_str(), error.message().c_str());
    }
    link_->stop();
    QCoreApplication::exit(status_);
}

}  // namespace tallyhive::phone
