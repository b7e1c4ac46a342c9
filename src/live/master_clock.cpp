/*
 * Keeps session time as the system time plus an offset, which comes from the settings store or
 * from SNTP checks. begin restores or resets the state for a session, saves it and decides whether
 * to ask the server; later checks come from one retry and a repeating timer. A check's result
 * arrives in a callback, which applies it through set and save only if it still concerns the
 * current session.
 */
#include "live/master_clock.h"

#include "live/master_clock_environment.h"
#include "live/sntp_check.h"
#include "live/sntp_server.h"

#include <QSettings>

#include <cmath>

namespace tallyhive {
namespace {

constexpr double refreshInterval = 300;
// Seconds between a failed first check of a new session and its one retry.
constexpr double retryDelay = 12;

QSettings settingsStore() { return QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk")); }

// A stored number, or absent for a missing key, text that is no number, or a value that is not finite
// (a NaN offset would stamp every event of the session with NaN).
std::optional<double> storedNumber(const QSettings& settings, const QString& key) {
    QVariant value = settings.value(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number;
}

}  // namespace

MasterClock& MasterClock::shared() {
    // Deliberately never destroyed: timers and pending checks may still refer to it at exit.
    static MasterClock* clock = new MasterClock(MasterClockEnvironment::system());
    return *clock;
}

MasterClock::MasterClock(MasterClockEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {}

double MasterClock::now() const { return environment_.systemNow() + offset_; }

QString MasterClock::text(Source source) {
    switch (source) {
        case Source::device: return QStringLiteral("device");
        case Source::server: return QStringLiteral("server");
        case Source::master: return QStringLiteral("master");
    }
    return QStringLiteral("device");
}

std::optional<MasterClock::Source> MasterClock::sourceNamed(const QString& text) {
    // Searching through text() keeps both directions in step. The empty text of a missing key
    // matches no source, and begin then falls back to device.
    for (Source source : {Source::device, Source::server, Source::master})
        if (text == MasterClock::text(source)) return source;
    return std::nullopt;
}

void MasterClock::set(double offset, Source source, std::optional<double> setAt) {
    // An identical result emits nothing, so a refresh that finds the same offset does not disturb
    // listeners.
    if (offset == offset_ && source == source_ && setAt == setAt_) return;
    offset_ = offset;
    source_ = source;
    setAt_ = setAt;
    emit changed();
}

void MasterClock::save() const {
    QSettings settings = settingsStore();
    settings.setValue(QStringLiteral("clock.session"), session_);
    settings.setValue(QStringLiteral("clock.offset"), offset_);
    settings.setValue(QStringLiteral("clock.source"), text(source_));
    // An absent time removes the key; otherwise a value left by an earlier session would be
    // restored as this one's.
    if (setAt_)
        settings.setValue(QStringLiteral("clock.setAt"), *setAt_);
    else
        settings.remove(QStringLiteral("clock.setAt"));
}

void MasterClock::begin(const Uuid& session) {
    const QString s = QString::fromStdString(session.string());
    bool isNew;
    {
        QSettings settings = settingsStore();
        QVariant stored = settings.value(QStringLiteral("clock.session"));
        bool storedIsThis = stored.isValid() && stored.toString() == s;
        if (storedIsThis) {
            auto source = sourceNamed(settings.value(QStringLiteral("clock.source")).toString());
            set(storedNumber(settings, QStringLiteral("clock.offset")).value_or(0), source.value_or(Source::device),
                storedNumber(settings, QStringLiteral("clock.setAt")));
        } else {
            set(0, Source::device, std::nullopt);
        }
        // Decided before session_ is overwritten below. With A stored, begin(B) resets the offset
        // to 0 and counts as new; after a restart, begin(B) finds B stored and resumes its offset.
        isNew = s != session_ && !storedIsThis;
    }
    // Must precede both save, which writes session_, and checkServer, which captures it to
    // recognise late results.
    session_ = s;
    save();

    // Only a new session gets the retry. One restored with source server is just refreshed, and
    // one restored as device or master starts no check here.
    if (isNew)
        checkServer(true);
    else if (source_ == Source::server)
        checkServer(false);

    // The timer is started once and serves every later session; it reads source_ at each tick, so
    // it idles while the source is not server.
    if (!refreshing_) {
        refreshing_ = true;
        environment_.every(refreshInterval, this, [this] {
            if (source_ == Source::server) checkServer(false);
        });
    }
}

void MasterClock::checkServer(bool firstTry) {
    const QString s = session_;
    const QString fallback = QString::fromUtf8(defaultSntpServer.data(), defaultSntpServer.size());
    const QString server = settingsStore().value(QStringLiteral("clock.server"), fallback).toString();
    // An unusable setting counts as a server that does not answer.
    auto* check = new SntpCheck(
        SntpServer::parse(server.toStdString()), environment_,
        [this, s, firstTry](std::optional<SntpSample> best) {
            // The reply may come after begin has switched sessions or the source has become
            // master; it is then dropped. A failed refresh changes nothing, so the last offset
            // stays in use.
            if (session_ != s || source_ == Source::master) return;
            if (best) {
                set(best->offset, Source::server, setAt_);
                save();
            } else if (firstTry) {
                environment_.after(retryDelay, this, [this, s] {
                    // Session and source are tested again because either may have changed during
                    // the delay. Passing false means a second failure schedules nothing more.
                    if (session_ == s && source_ == Source::device) checkServer(false);
                });
            }
        },
        this);
    check->start();
}

}  // namespace tallyhive
