#pragma once

// Headless Chromium driven through its DevTools protocol over a WebSocket, from the test's own event
// loop, so that a server in the same process keeps serving while the browser works.

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebSocket>

#include <map>
#include <optional>

namespace tallyhive {

class Chromium {
public:
    // A fresh browser that accepts the certificate whose public key hashes to `trustedKey` (as a phone
    // that accepted the laptop once) and has a fake camera. `problem` says why it did not start.
    explicit Chromium(const QString& trustedKey);
    ~Chromium();

    bool ready() const { return problem.isEmpty(); }
    QString problem;

    // A fresh browser context: storage of its own, as another phone has. Its id, or absent.
    std::optional<QString> newContext();
    // Opens a tab at `url` (in `context`, or the default one) and waits for it to load; its session
    // id, or absent.
    std::optional<QString> open(const QString& url, const QString& context = {});
    // Reloads the tab and waits for the page to load again.
    bool reload(const QString& tab);
    // Cuts the tab off the network, or gives it back.
    bool setOffline(const QString& tab, bool offline);
    // Files the pages of `context` download go to `folder`.
    bool downloadTo(const QString& context, const QString& folder);
    // Runs the event loop until `condition` (a script) is true in the tab.
    bool until(const QString& tab, const QString& condition, int ms = 60'000);
    // The value of `expression` (a promise is awaited) in the tab; absent when it throws or times out.
    std::optional<QJsonValue> evaluate(const QString& tab, const QString& expression, int ms = 60'000);
    // One DevTools command; its result, or absent on an error or a timeout.
    std::optional<QJsonObject> command(const QString& method, const QJsonObject& params = {},
                                       const QString& tab = {}, int ms = 60'000);
    // The last error a command or an evaluation met.
    QString lastError;

private:
    QTemporaryDir profile_;
    QProcess process_;
    QWebSocket devtools_;
    int nextId_ = 1;
    std::map<int, QJsonObject> answers_;
};

}  // namespace tallyhive
