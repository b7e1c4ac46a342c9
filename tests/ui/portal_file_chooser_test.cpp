// The desktop portal's file chooser, asked over a private session bus where a stand-in portal answers
// as xdg-desktop-portal does: a request handle at once, the user's answer later as a Response signal.
#include "ui/desktop_ports.h"
#include "ui/portal_file_chooser.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace tallyhive {
namespace {

// A session bus of the test's own.
class PrivateBus {
public:
    // Starts a bus daemon that prints its address as a line on standard output, and keeps that
    // line for connect(). --nofork keeps the daemon this object's own child, so the destructor can
    // end it. On failure address_ stays empty, which running() reports, so a test must check that
    // before going on.
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(60000)) return;
        // Also stops waiting when the daemon exits, so a failed start does not use up the whole
        // minute.
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine() || daemon_.state() != QProcess::Running; }, 60000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(60000)) daemon_.kill();
    }
    // Qt keeps connections in a process-wide table under their name. Two open ones need different
    // names, and a name has to be released with disconnectFromBus before it can stand for another
    // bus.
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address_, name); }
    bool running() const { return !address_.isEmpty(); }

private:
    QProcess daemon_;
    QString address_;
};

// The portal's FileChooser, answering every question with what the test set.
class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    explicit StandInPortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    // The code sent with the Response signal: 0 means the user chose, 1 that the user cancelled.
    // It and uris are set by the test before it asks.
    uint response = 0;
    QStringList uris;
    QStringList methods, titles;
    QVariantMap lastOptions;

public slots:
    // Qt exports a slot under its own name, so the spelling is part of the D-Bus interface. A
    // trailing QDBusMessage parameter is filled in by Qt with the call itself and does not count
    // in the method's signature.
    QDBusObjectPath OpenFile(const QString&, const QString& title, const QVariantMap& options, const QDBusMessage& call) {
        return answer(QStringLiteral("OpenFile"), title, options, call);
    }
    QDBusObjectPath SaveFile(const QString&, const QString& title, const QVariantMap& options, const QDBusMessage& call) {
        return answer(QStringLiteral("SaveFile"), title, options, call);
    }

private:
    // Records the question for the test, works out the request path and returns it at once, with
    // the user's answer scheduled for later. The path follows the portal's rule of sender plus
    // handle_token, so a client can know it beforehand and listen before the answer comes. A
    // sender of :1.7 with token t ends in /1_7/t.
    QDBusObjectPath answer(const QString& method, const QString& title, const QVariantMap& options,
                           const QDBusMessage& call) {
        methods << method;
        titles << title;
        lastOptions = options;
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' +
                               options.value(QStringLiteral("handle_token")).toString();
        // The user answers later, as a signal on the request.
        QTimer::singleShot(0, this, [this, handle] {
            // Runs from the event loop after the handle has been returned, so the caller has to
            // keep that loop turning while it waits. response and uris are read at this moment,
            // not when the question came in.
            QDBusMessage signal =
                QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            // The order is the signal's signature: an unsigned code, then a map of results. A
            // signed code would give another signature.
            signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
            bus_.send(signal);
        });
        return QDBusObjectPath(handle);
    }

    QDBusConnection bus_;
};

// The member order matters: both connections are made from bus, and portal is built on portalSide.
// Client and portal are separate connections in the same process, so the calls between them really
// cross the bus.
struct PortalSetup {
    PrivateBus bus;
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    StandInPortal portal{portalSide};

    PortalSetup() {
        // The object comes before the service name, so that whoever sees the name on the bus can
        // already call the object.
        portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots);
        portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // Releases the two names so the next test can use them for its own bus. This body runs before
    // the members are destroyed, while the daemon is still there.
    ~PortalSetup() {
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
};

TEST(PortalFileChooser, AsksThePortalAndReturnsTheChosenFiles) {
    PortalSetup setup;
    ASSERT_TRUE(setup.bus.running());
    PortalFileChooser chooser(setup.client);
    ASSERT_TRUE(chooser.available());
    // The answers are file URIs and the chooser must give back plain paths. The second name has a
    // space to cover one that needs care in a URI.
    setup.portal.uris = {QUrl::fromLocalFile(QStringLiteral("/shoot/a.tallyhive")).toString(),
                         QUrl::fromLocalFile(QStringLiteral("/shoot/b c.tallyhive")).toString()};
    const auto chosen = chooser.openFiles(QStringLiteral("Choose logs"), {QStringLiteral("Tallyhive session log"), {QStringLiteral("*.tallyhive")}},
                                          QStringLiteral("/shoot"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (QStringList{QStringLiteral("/shoot/a.tallyhive"), QStringLiteral("/shoot/b c.tallyhive")}));
    EXPECT_EQ(setup.portal.titles.value(0), QStringLiteral("Choose logs"));
    EXPECT_TRUE(setup.portal.lastOptions.value(QStringLiteral("multiple")).toBool());
    EXPECT_TRUE(setup.portal.lastOptions.contains(QStringLiteral("filters")));

    // Cancelled: nothing chosen, and no second dialog.
    setup.portal.response = 1;
    // uris still holds the two files from the first question, so the chooser must go by the code.
    // A cancelled dialog is an empty list, not a missing value, since a missing value stands for
    // no portal at all.
    const auto cancelled = chooser.openFolder(QStringLiteral("Choose a folder"), QStringLiteral("/shoot"));
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->isEmpty());
    EXPECT_TRUE(setup.portal.lastOptions.value(QStringLiteral("directory")).toBool());
}

TEST(PortalFileChooser, TheDeskPortsUseItForLogsFoldersAndSaving) {
    PortalSetup setup;
    ASSERT_TRUE(setup.bus.running());
    DesktopPorts ports(setup.client);
    setup.portal.uris = {QUrl::fromLocalFile(QStringLiteral("/shoot/a.tallyhive")).toString()};
    EXPECT_EQ(ports.chooseLogs(FileType::sessionLog(), "Choose the session logs"),
              std::vector<std::filesystem::path>{"/shoot/a.tallyhive"});
    setup.portal.uris = {QUrl::fromLocalFile(QStringLiteral("/edits/SHOOT SYNC MAP.xml")).toString()};
    EXPECT_EQ(ports.chooseSaveLocation(FileType::xml(), "SHOOT SYNC MAP.xml", "Export"),
              std::filesystem::path("/edits/SHOOT SYNC MAP.xml"));
    EXPECT_EQ(setup.portal.methods, (QStringList{QStringLiteral("OpenFile"), QStringLiteral("SaveFile")}));
    // lastOptions is overwritten by each question, so this reads the options of the SaveFile call,
    // where the suggested name travels as current_name.
    EXPECT_EQ(setup.portal.lastOptions.value(QStringLiteral("current_name")).toString(), QStringLiteral("SHOOT SYNC MAP.xml"));
}

// The bus runs but nobody owns the portal's name on it. The chooser then returns no value, and a
// caller can tell that from a cancelled dialog and ask in another way.
TEST(PortalFileChooser, WithoutAPortalItStandsAside) {
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    QDBusConnection client = bus.connect(QStringLiteral("lonely"));
    {
        // The inner scope ends the chooser before the connection it was given is closed.
        PortalFileChooser chooser(client);
        EXPECT_FALSE(chooser.available());
        EXPECT_FALSE(chooser.openFolder(QStringLiteral("Choose a folder"), QStringLiteral("/")).has_value());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
}

}  // namespace
}  // namespace tallyhive

#include "portal_file_chooser_test.moc"
