#include "ui/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QPointer>

#include <unistd.h>

namespace tallyhive {

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    // The runtime folder is the user's own (mode 0700, gone at logout); the display in the name keeps a
    // launch on another screen from handing its files to a window nobody there can see.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    QString name = QStringLiteral("tallyhive-desk");
    if (!display.isEmpty()) {
        for (QChar& c : display)
            if (!c.isLetterOrNumber() && c != u'.' && c != u'-') c = u'_';
        name += u'-' + display;
    }
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return name + QStringLiteral("-%1").arg(::getuid());
    return QDir(folder).filePath(name);
}

bool SingleInstance::listen() {
    // Ask first: with access limited to the user, listening would replace a running instance's socket
    // rather than fail on it.
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(static_cast<int>(probePatience.count()))) {
        probe.disconnectFromServer();
        return false;
    }
    if (server_.listen(name_)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    // Nobody answered: the socket file is what a crashed instance left behind.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

bool SingleInstance::handOver(const QStringList& files, std::chrono::milliseconds patience) {
    const int timeoutMs = static_cast<int>(patience.count());
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message;
    for (const QString& file : files) message += file.toUtf8() + '\n';
    // An end mark, so that a launch without files is still a complete message.
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running instance closes the connection once it has read the whole message.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > maxMessage) {
                socket->abort();
                return;
            }
            if (!buffer->endsWith("\n\n") && *buffer != "\n") return;
            QStringList files;
            for (const QByteArray& line : buffer->split('\n'))
                if (!line.isEmpty()) files << QString::fromUtf8(line);
            buffer->clear();
            socket->disconnectFromServer();
            emit filesReceived(files);
        });
    }
}

}  // namespace tallyhive
