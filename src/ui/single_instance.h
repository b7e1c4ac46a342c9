#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tallyhive {

// One window per user: the first launch listens on a local socket; a later launch hands it the files it
// was given and exits. Only the same user can connect. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `name`: the socket's name; defaultName() in the application, a test's own name in tests.
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // How long a launch waits for the running instance, at each step of a hand-over, before it gives
    // up on it and opens a window of its own; and how long it waits for an answer when it asks whether
    // one is running at all.
    static constexpr std::chrono::milliseconds launchPatience{2000};
    static constexpr std::chrono::milliseconds probePatience{500};

    // Becomes the instance that others hand their files to. False when another running instance
    // already is: hand the files to it with handOver.
    bool listen();
    // Sends `files` (absolute paths) to the running instance; true when it took them. `patience`: the
    // longest wait at each step; the whole hand-over ends as soon as the running instance has read them.
    bool handOver(const QStringList& files, std::chrono::milliseconds patience = launchPatience);

    // The socket in the user's runtime folder (XDG_RUNTIME_DIR), one per display:
    // "$XDG_RUNTIME_DIR/tallyhive-desk-_0" for DISPLAY=:0.
    static QString defaultName();

    // The most a launch may send: file names, not file contents.
    static constexpr qint64 maxMessage = 1 << 20;

signals:
    // Files another launch was given, in its order; empty when it was started without files.
    void filesReceived(const QStringList& files);

private:
    void accept();

    QString name_;
    QLocalServer server_;
};

}  // namespace tallyhive
