// Keep-awake against a real D-Bus session bus of its own, with services that record what they are asked.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QThread>
#include <QVariantMap>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desk/dbus_keep_awake.h"
#include "desk/desk_model.h"
#include "desk_fixtures.h"
#include "scripted_ports.h"

namespace tallyhive {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// A session bus for this program only: nothing on it but what a test puts there, and no service is
// started on demand (a portal installed on the machine must not answer in the tests' place).
class PrivateSessionBus : public ::testing::Environment {
public:
    // Writes a bus configuration, starts dbus-daemon with it and reads the address from its first
    // line of output. The environment variable must be set before anything calls
    // QDBusConnection::sessionBus(): Qt opens that connection on first use and keeps it, so a
    // later change would go unseen.
    void SetUp() override {
        const fs::path folder = home() / "bus";
        fs::create_directories(folder);
        writeBytes(folder / "bus.conf",
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=" +
                       folder.string() +
                       "</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n");
        daemon_ = std::make_unique<QProcess>();
        // --nofork keeps the daemon a direct child, so TearDown can stop it; --print-address=1
        // sends the address to standard output, where QProcess collects it.
        daemon_->start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
             QStringLiteral("--config-file=") + QString::fromStdString((folder / "bus.conf").string())});
        QByteArray address;
        if (daemon_->waitForStarted(10000)) {
            // Waits for a whole line, since output may come in pieces. The loop also ends when 10
            // s bring nothing new or the daemon exits, and an address that is still empty then
            // fails the setup with the daemon's own error text.
            while (!daemon_->canReadLine() && daemon_->waitForReadyRead(10000)) {
            }
            address = daemon_->readLine().trimmed();
        }
        if (address.isEmpty())
            FAIL() << "Could not start a private D-Bus session bus with dbus-daemon (package dbus): "
                   << daemon_->errorString().toStdString() << " "
                   << daemon_->readAllStandardError().toStdString();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "The private session bus at " << address.toStdString() << " does not take connections: "
            << QDBusConnection::sessionBus().lastError().message().toStdString();
    }

    // The daemon gets 5 s to end by itself before it is killed. The second wait lets a killed
    // process be collected before its QProcess is destroyed; after a normal end it returns at
    // once.
    void TearDown() override {
        if (!daemon_) return;
        daemon_->terminate();
        if (!daemon_->waitForFinished(5000)) daemon_->kill();
        daemon_->waitForFinished(5000);
    }

private:
    std::unique_ptr<QProcess> daemon_;
};

// Registered during static initialisation, so the bus is up before the first test runs. GoogleTest
// owns the environment and deletes it; the pointer exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const privateBus =
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// Every call the services took, in order, as one line each.
class CallLog {
public:
    // The services add lines from their own thread while a test reads from the main one, hence the
    // lock. lines() hands out a copy, so a test can compare it without holding the lock.
    void add(const QString& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line.toStdString());
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The slots are exported as they stand: their names and argument types are what a D-Bus caller
// sees, under the interface named in the class info. Renaming one breaks the call.
class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit ScreenSaver(CallLog& log) : log_(log) {}

public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        const uint cookie = next_++;
        log_.add(QStringLiteral("ScreenSaver.Inhibit %1 | %2 -> %3").arg(application, reason).arg(cookie));
        return cookie;
    }
    void UnInhibit(uint cookie) { log_.add(QStringLiteral("ScreenSaver.UnInhibit %1").arg(cookie)); }

private:
    CallLog& log_;
    uint next_ = 41;  // not a number the client could have made up itself
};

class PortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    PortalRequest(CallLog& log, QDBusConnection bus, QString path)
        : log_(log), bus_(std::move(bus)), path_(std::move(path)) {}

public slots:
    // Runs as a slot of the object being removed, so the object leaves the bus first and is
    // deleted only when control is back in the event loop.
    void Close() {
        log_.add(QStringLiteral("Request.Close ") + path_);
        bus_.unregisterObject(path_);
        deleteLater();
    }

private:
    CallLog& log_;
    QDBusConnection bus_;
    QString path_;
};

// QDBusContext supplies the calling message and its connection, which are valid only while a slot
// runs for a D-Bus call.
class Portal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    Portal(CallLog& log, bool refuses) : log_(log), refuses_(refuses) {}

public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
        if (refuses_) {
            log_.add(QStringLiteral("portal.Inhibit refused"));
            // Sending the error also marks the reply as handled, so the empty path returned next
            // never reaches the caller.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not now"));
            return {};
        }
        // The path is built from the caller's unique bus name: ':1.7' loses its colon and becomes
        // '1_7', as an object path may not contain a dot. A first request then ends in
        // '/request/1_7/t1'.
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/t%2").arg(sender).arg(++requests_);
        // The request is on the bus before its path is returned, so a Close sent straight after
        // the reply finds it. It is created in the services' thread and therefore answers there
        // too.
        connection().registerObject(path, new PortalRequest(log_, connection(), path),
                                    QDBusConnection::ExportAllSlots);
        log_.add(QStringLiteral("portal.Inhibit window='%1' flags=%2 reason=%3 -> %4")
                     .arg(window)
                     .arg(flags)
                     .arg(options.value(QStringLiteral("reason")).toString(), path));
        return QDBusObjectPath(path);
    }

private:
    CallLog& log_;
    bool refuses_;
    int requests_ = 0;
};

// The services on a connection of their own, answering from a thread of their own while the test's
// main thread waits for their replies.
class Services {
public:
    enum class PortalKind { none, working, refusing };

    // The counter gives each instance a new connection name; connectToBus would hand back an
    // existing connection if the name were already in use.
    Services(bool screenSaver, PortalKind portal)
        : name_(QStringLiteral("services-%1").arg(++count_)),
          bus_(QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                             name_)),
          saver_(log_),
          portal_(log_, portal == PortalKind::refusing) {
        // QtDBus runs a slot in the thread its object lives in, so both objects move before they
        // are registered. Left in the main thread, they could not answer a caller that blocks it.
        saver_.moveToThread(&thread_);
        portal_.moveToThread(&thread_);
        thread_.start();
        if (screenSaver) {
            bus_.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver_,
                                QDBusConnection::ExportAllSlots);
            // The name is claimed after the object is in place, so whoever sees the service can
            // already call it.
            bus_.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
            names_ << QStringLiteral("org.freedesktop.ScreenSaver");
        }
        if (portal != PortalKind::none) {
            bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal_,
                                QDBusConnection::ExportAllSlots);
            bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            names_ << QStringLiteral("org.freedesktop.portal.Desktop");
        }
    }
    // Gives the names up so that the next test starts with none of them taken. The thread must
    // have ended before the members go: a running QThread may not be destroyed, and no slot may
    // still be using the log.
    ~Services() {
        for (const QString& name : names_) bus_.unregisterService(name);
        QDBusConnection::disconnectFromBus(name_);
        thread_.quit();
        thread_.wait();
    }

    bool connected() const { return bus_.isConnected(); }
    std::vector<std::string> calls() { return log_.lines(); }

private:
    static inline int count_ = 0;
    QString name_;
    QDBusConnection bus_;
    QThread thread_;
    // Declared before the two services, which keep a reference to it, so it is built first and
    // destroyed last.
    CallLog log_;
    ScreenSaver saver_;
    Portal portal_;
    QStringList names_;
};

// The desk model's ports with the real keep-awake on the session bus.
class BusPorts : public ScriptedPorts {
public:
    DBusKeepAwake keeper;
    AwakeToken keepAwake(std::string_view reason) override { return keeper.keepAwake(reason); }
    void release(AwakeToken token) override { keeper.release(token); }
};

// The model is built from the ports, phones and clock, so it comes last and is destroyed first.
// The sessions folder is removed so that one test's sessions do not reach the next.
struct BusDesk {
    StillClock time;
    MasterClock clock{time};
    BusPorts ports;
    RecordingPhoneLink phones;
    DeskModel model{ports, phones, clock, &MediaReader::scan};
    ~BusDesk() { std::filesystem::remove_all(DeskModel::sessionsFolder()); }
};

const std::string inhibitLine = "ScreenSaver.Inhibit Tallyhive Desk | Live Tallyhive session -> ";

// The log is read directly after startLive and endLive with no waiting, so each request must have
// reached the service by the time the call returns. The cookies 41 and 42 show that each release
// names the inhibition it belongs to.
TEST(DBusKeepAwake, TheScreenSaverHoldsTheLaptopAwakeWhileLiveWhenThereIsNoPortal) {
    Services services(true, Services::PortalKind::none);
    ASSERT_TRUE(services.connected());
    BusDesk desk;
    desk.model.startLive("awake", FrameRate{25, false});
    EXPECT_EQ(services.calls(), std::vector<std::string>{inhibitLine + "41"});

    desk.model.endLive();
    EXPECT_EQ(services.calls(), (std::vector<std::string>{inhibitLine + "41", "ScreenSaver.UnInhibit 41"}));

    // A second session, closed while live, gives its own cookie back.
    desk.model.startLive("again", FrameRate{25, false});
    desk.model.clear();
    EXPECT_EQ(services.calls(), (std::vector<std::string>{inhibitLine + "41", "ScreenSaver.UnInhibit 41",
                                                          inhibitLine + "42", "ScreenSaver.UnInhibit 42"}));
}

// Both services are present, and a single logged call proves that the screen saver was not asked
// as well. In the portal's interface flags=12 is 4 for suspend plus 8 for idle.
TEST(DBusKeepAwake, ThePortalIsAskedFirstForSuspendAndIdleAndItsRequestIsClosed) {
    Services services(true, Services::PortalKind::working);
    ASSERT_TRUE(services.connected());
    BusDesk desk;
    desk.model.startLive("portal", FrameRate{25, false});
    const std::vector<std::string> held = services.calls();
    ASSERT_EQ(held.size(), 1u);
    const std::string prefix = "portal.Inhibit window='' flags=12 reason=Live Tallyhive session -> ";
    ASSERT_EQ(held[0].substr(0, prefix.size()), prefix);
    // The path depends on the caller's bus name and cannot be written down in advance, so it is
    // cut from the log and expected again in the Close.
    const std::string request = held[0].substr(prefix.size());

    desk.model.endLive();
    EXPECT_EQ(services.calls(), (std::vector<std::string>{held[0], "Request.Close " + request}));
}

TEST(DBusKeepAwake, APortalThatRefusesLeavesItToTheScreenSaver) {
    Services services(true, Services::PortalKind::refusing);
    ASSERT_TRUE(services.connected());
    BusDesk desk;
    desk.model.startLive("refused", FrameRate{25, false});
    desk.model.endLive();
    EXPECT_EQ(services.calls(), (std::vector<std::string>{"portal.Inhibit refused", inhibitLine + "41",
                                                          "ScreenSaver.UnInhibit 41"}));
}

TEST(DBusKeepAwake, WithNoServiceOnTheBusTheSessionRunsAsUsual) {
    BusDesk desk;
    desk.model.startLive("alone", FrameRate{25, false});
    EXPECT_TRUE(desk.model.isLive());
    // awake() follows the live session here, not whether a service granted anything.
    EXPECT_TRUE(desk.model.awake());
    desk.model.endLive();
    EXPECT_FALSE(desk.model.isLive());
    EXPECT_FALSE(desk.model.awake());

    // Nor does a bus that is not there at all get in the way.
    DBusKeepAwake nowhere(QDBusConnection(QStringLiteral("not connected")));
    const AwakeToken token = nowhere.keepAwake("Live Tallyhive session");
    nowhere.release(token);
    nowhere.release(token);
}

TEST(DBusKeepAwake, WhatIsStillHeldGoesBackWithTheKeeper) {
    Services services(true, Services::PortalKind::none);
    ASSERT_TRUE(services.connected());
    {
        // The inner scope destroys the keeper before the log is read. Token 'one' (41) is given
        // back by hand and 'two' (42) is never released, so its UnInhibit can come only from the
        // destructor.
        DBusKeepAwake keeper;
        const AwakeToken first = keeper.keepAwake("one");
        keeper.keepAwake("two");
        keeper.release(first);
        keeper.release(first);  // released once only
    }
    EXPECT_EQ(services.calls(),
              (std::vector<std::string>{"ScreenSaver.Inhibit Tallyhive Desk | one -> 41",
                                        "ScreenSaver.Inhibit Tallyhive Desk | two -> 42",
                                        "ScreenSaver.UnInhibit 41", "ScreenSaver.UnInhibit 42"}));
}

}  // namespace
}  // namespace tallyhive

#include "dbus_keep_awake_test.moc"
