/*
 * Asks the desktop portal over D-Bus for files, a folder or a save name, and makes the
 * asynchronous exchange look like one blocking call. The three public calls differ only in the
 * method and options they pass to ask(), which subscribes to the request's Response signal, sends
 * the call and runs a local event loop until the answer comes or the portal leaves the bus. The
 * filter types and their stream operators exist to give the options the D-Bus signature the portal
 * expects.
 */
#include "ui/portal_file_chooser.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QUrl>

namespace tallyhive {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The portal's filter, a(sa(us)): a name and (kind, pattern) pairs, kind 0 for a glob.
struct PortalPattern {
    uint kind = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalPattern> patterns;
};

}  // namespace
}  // namespace tallyhive

// These specialize a Qt template, so they stand outside the namespace, and they must precede the
// QVariant::fromValue that uses the types.
Q_DECLARE_METATYPE(tallyhive::PortalPattern)
Q_DECLARE_METATYPE(tallyhive::PortalFilter)
Q_DECLARE_METATYPE(QList<tallyhive::PortalFilter>)

namespace tallyhive {
namespace {

// The order of the fields is the wire format: uint, then string, gives (us).
QDBusArgument& operator<<(QDBusArgument& out, const PortalPattern& pattern) {
    out.beginStructure();
    out << pattern.kind << pattern.pattern;
    out.endStructure();
    return out;
}
// Registering a type with QtDBus needs both directions, although filters are only sent here.
const QDBusArgument& operator>>(const QDBusArgument& in, PortalPattern& pattern) {
    in.beginStructure();
    in >> pattern.kind >> pattern.pattern;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const PortalFilter& filter) {
    out.beginStructure();
    out << filter.name << filter.patterns;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilter& filter) {
    in.beginStructure();
    in >> filter.name >> filter.patterns;
    in.endStructure();
    return in;
}

// QtDBus cannot send a custom type inside a QVariant until it is registered, and the lists need
// this as much as their elements. The static makes it happen once per process, however many
// choosers are built.
void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<PortalPattern>();
        qDBusRegisterMetaType<QList<PortalPattern>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)done;
}

// The portal wants an array of filters, so the single one is wrapped in a list: the pattern
// *.tallyhive travels as [(name, [(0, "*.tallyhive")])].
QVariant filtersOf(const PortalFileChooser::Filter& filter) {
    PortalFilter portal{filter.name, {}};
    for (const QString& pattern : filter.patterns) portal.patterns.push_back({0, pattern});
    return QVariant::fromValue(QList<PortalFilter>{portal});
}

// The portal takes folders as NUL-terminated bytes.
QByteArray folderBytes(const QString& folder) { return QFile::encodeName(folder) + '\0'; }

// Waits for the one Response of a portal request.
class Answer : public QObject {
    Q_OBJECT

public:
    // Stays absent until the signal arrives, which tells "no answer yet" apart from code 0.
    std::optional<uint> response;
    QVariantMap results;
    QEventLoop loop;

public slots:
    void take(uint code, const QVariantMap& values) {
        response = code;
        results = values;
        loop.quit();
    }
};

}  // namespace

PortalFileChooser::PortalFileChooser(QDBusConnection bus) : bus_(std::move(bus)) { registerTypes(); }

bool PortalFileChooser::available() const {
    if (!bus_.isConnected() || !bus_.interface()) return false;
    // A portal that is not running still counts if the bus can activate it, since the first call
    // then starts it.
    if (bus_.interface()->isServiceRegistered(portalService).value()) return true;
    return bus_.interface()->activatableServiceNames().value().contains(portalService);
}

std::optional<QStringList> PortalFileChooser::openFiles(const QString& title, const Filter& filter, const QString& folder) {
    return ask(QStringLiteral("OpenFile"), title,
               {{QStringLiteral("multiple"), true},
                {QStringLiteral("filters"), filtersOf(filter)},
                {QStringLiteral("current_folder"), folderBytes(folder)}});
}

// The portal has no separate method for folders: OpenFile with the directory option picks one.
std::optional<QStringList> PortalFileChooser::openFolder(const QString& title, const QString& folder) {
    return ask(QStringLiteral("OpenFile"), title,
               {{QStringLiteral("directory"), true}, {QStringLiteral("current_folder"), folderBytes(folder)}});
}

std::optional<QStringList> PortalFileChooser::saveFile(const QString& title, const Filter& filter, const QString& folder,
                                                       const QString& name) {
    return ask(QStringLiteral("SaveFile"), title,
               {{QStringLiteral("filters"), filtersOf(filter)},
                {QStringLiteral("current_name"), name},
                {QStringLiteral("current_folder"), folderBytes(folder)}});
}

// Returns absent if the portal is unavailable, refuses the call, leaves before answering or
// reports a code other than 0 and 1. The caller's thread stays in here until then, though its
// events are still handled.
std::optional<QStringList> PortalFileChooser::ask(const QString& method, const QString& title, QVariantMap options) {
    if (!available()) return std::nullopt;
    // Listen on the request's path before asking, so that a quick answer is not missed.
    const QString token = QStringLiteral("tallyhive%1").arg(QRandomGenerator::global()->generate());
    // The portal builds the request path from the caller's bus name without the colon and with
    // dots as underscores. For :1.42 and token tallyhive7 it ends in /request/1_42/tallyhive7.
    QString sender = bus_.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString requestPath = portalPath + QStringLiteral("/request/") + sender + u'/' + token;
    // Must be the same token as in requestPath, or the Response would come on a path nobody
    // listens to.
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);

    Answer answer;
    // A portal that goes away mid-question gives no answer: stop waiting for it.
    QDBusServiceWatcher gone(portalService, bus_, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &answer.loop, &QEventLoop::quit);
    bus_.connect(portalService, requestPath, requestInterface, QStringLiteral("Response"), &answer,
                 SLOT(take(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface, method);
    call << QString() << title << options;
    // Events keep flowing while the portal takes the question, as in any modal dialog.
    const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui, 10000);
    std::optional<QStringList> chosen;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().front()).path();
        if (handle != requestPath)  // an older portal names its own request
            bus_.connect(portalService, handle, requestInterface, QStringLiteral("Response"), &answer,
                         SLOT(take(uint, QVariantMap)));
        // The Response may already have been delivered during the call above. Its quit() would
        // then have come before exec(), and entering the loop would wait for a second signal that
        // never comes.
        if (!answer.response) answer.loop.exec();
        // An absent response equals neither 0 nor 1, so a portal that vanished leaves the result
        // absent rather than cancelled.
        if (answer.response == 0u) {
            QStringList paths;
            for (const QString& uri : answer.results.value(QStringLiteral("uris")).toStringList()) {
                const QUrl url(uri);
                if (url.isLocalFile()) paths << url.toLocalFile();
            }
            chosen = paths;
        } else if (answer.response == 1u) {
            chosen = QStringList{};  // the user cancelled
        }
        if (handle != requestPath)
            bus_.disconnect(portalService, handle, requestInterface, QStringLiteral("Response"), &answer,
                            SLOT(take(uint, QVariantMap)));
    }
    // Reached after a failed call too, so the subscription does not outlast the answer object on
    // this stack.
    bus_.disconnect(portalService, requestPath, requestInterface, QStringLiteral("Response"), &answer,
                    SLOT(take(uint, QVariantMap)));
    return chosen;
}

}  // namespace tallyhive

#include "portal_file_chooser.moc"
