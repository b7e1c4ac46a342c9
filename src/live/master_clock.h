#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

#include "session/uuid.h"

namespace tallyhive {

class MasterClockEnvironment;

// The session clock: the system clock plus an offset learned from a time server (SNTP) and kept per
// session in the settings store, so that a restarted laptop resumes the same correction. Lives on the
// main thread; every member is called there, and every result of the network comes back there.
//
// Settings: "clock.session", "clock.offset", "clock.source", "clock.setAt", and "clock.server", the time
// server as "host" or "host:port" (default pool.ntp.org, port 123).
class MasterClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(double offset READ offset NOTIFY changed)
    Q_PROPERTY(Source source READ source NOTIFY changed)
    Q_PROPERTY(QVariant setAt READ setAtValue NOTIFY changed)
    Q_PROPERTY(bool synced READ synced NOTIFY changed)

public:
    enum class Source { device, server, master };
    Q_ENUM(Source)

    // The process's one clock, on the system environment; created on first use and never destroyed.
    static MasterClock& shared();

    // A clock on `environment`, which must outlive it; the process's own runs on MasterClockEnvironment::system().
    explicit MasterClock(MasterClockEnvironment& environment, QObject* parent = nullptr);

    // Serve `session`: restore what was stored for it, or start from the system clock and ask the
    // server. The first call also starts the 300 s refresh that runs while the source is `server`.
    void begin(const Uuid& session);

    double offset() const { return offset_; }
    Source source() const { return source_; }
    std::optional<double> setAt() const { return setAt_; }
    bool synced() const { return source_ == Source::server; }
    // Session time: the system clock plus `offset`, in seconds since 1970.
    Q_INVOKABLE double now() const;

    // The texts kept under "clock.source"; absent for a text that names no source.
    static QString text(Source source);
    static std::optional<Source> sourceNamed(const QString& text);

signals:
    // Any of offset, source, setAt (and so synced) changed.
    void changed();

private:
    QVariant setAtValue() const { return setAt_ ? QVariant(*setAt_) : QVariant(); }
    void set(double offset, Source source, std::optional<double> setAt);
    void save() const;
    void checkServer(bool firstTry);

    MasterClockEnvironment& environment_;
    double offset_ = 0;
    Source source_ = Source::device;
    std::optional<double> setAt_;
    bool refreshing_ = false;
    QString session_;
};

}  // namespace tallyhive
