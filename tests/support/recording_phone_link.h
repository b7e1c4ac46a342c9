#pragma once

// The phones as the desk tests see them: nothing goes on the network; what the desk model asks is
// recorded, and the test plays the phones' part.

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "live/phone_link.h"

namespace tallyhive {

class RecordingPhoneLink : public PhoneLink {
public:
    void start(const Uuid& sessionID, const JoinSecret& secret, Current current) override {
        if (running && started == sessionID && startedSecret == secret) return;
        stop();
        started = sessionID;
        startedSecret = secret;
        running = true;
        current_ = std::move(current);
    }
    void stop() override {
        running = false;
        current_ = nullptr;
        connect({});
    }
    void setSavingProblem(const std::optional<std::string>& problem) override { savingProblems.push_back(problem); }
    void broadcast(const SessionDoc& doc) override {
        broadcasts.push_back(doc);
        if (onBroadcast) onBroadcast(doc);
    }
    QStringList connected() const override { return connected_; }
    // Waits for the test's finishClosing.
    void closeGracefully(int ms, std::function<void()> done) override {
        closingWithin = ms;
        closing_ = std::move(done);
    }

    // --- The phones' side ---
    // What a phone connecting now would be handed; absent when nothing runs or there is no document.
    std::optional<SessionDoc> current() const { return current_ ? current_() : std::nullopt; }
    // A phone sends `doc` over a connection that names it `from` (by default, no device).
    void deliver(const SessionDoc& doc, const PhoneSender& from = {}) { emit received(doc, from); }
    // The phones have closed: the link stops and says it is done.
    void finishClosing() {
        std::function<void()> done = std::move(closing_);
        closing_ = nullptr;
        stop();
        if (done) done();
    }
    // The link gives up on this phone's final log, as it does when nothing moves from it or the user
    // stops waiting.
    void giveUp(const QString& name, const PhoneSender& sender, bool page) {
        awaited.push_back(AwaitedLog{.name = name, .sender = sender, .page = page, .missing = true});
        emit awaitedChanged();
    }
    // This phone's final log is awaited.
    void awaiting(const QString& name, const PhoneSender& sender, bool page) {
        awaited.push_back(AwaitedLog{.name = name, .sender = sender, .page = page});
        emit awaitedChanged();
    }
    std::vector<AwaitedLog> awaitedLogs() const override { return awaited; }
    void stopWaiting() override { stoppedWaiting = true; }
    // These phones are connected now.
    void connect(QStringList names) {
        if (names == connected_) return;
        connected_ = std::move(names);
        emit changed();
    }

    // What the model asked: every broadcast document, the session last started (kept after stop),
    // and whether the link runs now.
    std::vector<SessionDoc> broadcasts;
    std::optional<Uuid> started;
    std::optional<JoinSecret> startedSecret;
    std::vector<std::optional<std::string>> savingProblems;  // as the desk told them
    bool running = false;
    std::optional<int> closingWithin;  // the deadline of the last closeGracefully
    std::function<void(const SessionDoc&)> onBroadcast;  // as each broadcast is asked for
    std::vector<AwaitedLog> awaited;
    bool stoppedWaiting = false;

private:
    Current current_;
    std::function<void()> closing_;
    QStringList connected_;
};

}  // namespace tallyhive
