/*
 * Starts headless Chromium on a throwaway profile, finds its DevTools port in that profile and
 * sends it JSON commands over one WebSocket. The other operations go through command(), which
 * numbers each message and waits until the socket's handler has stored the answer with that number
 * in answers_. Tabs are addressed by the session id that open() returns. Failures come back as an
 * absent value or false, with the reason of a failed command or script in lastError.
 */
#include "browser/chromium.h"

#include "browser/phone_page_harness.h"

#include <QFile>
#include <QJsonDocument>

#include <unistd.h>

namespace tallyhive {

Chromium::Chromium(const QString& trustedKey) {
    if (!profile_.isValid()) {
        problem = QStringLiteral("no temporary folder");
        return;
    }
    // Port 0 lets Chromium pick a free debugging port, so several browsers can run side by side.
    // The fake device and fake permission prompt let a page use the camera without hardware or a
    // click.
    QStringList arguments = {
        QStringLiteral("--headless=new"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
        QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile_.path(),
        QStringLiteral("--remote-debugging-port=0"),
        QStringLiteral("--ignore-certificate-errors-spki-list=") + trustedKey,
        QStringLiteral("--use-fake-device-for-media-stream"), QStringLiteral("--use-fake-ui-for-media-stream"),
        QStringLiteral("--window-size=390,844")};
    // Chromium's sandbox refuses to run as root.
    if (::geteuid() == 0) arguments << QStringLiteral("--no-sandbox");
    arguments << QStringLiteral("about:blank");
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("chromium"), arguments);
    if (!process_.waitForStarted(30'000)) {
        problem = QStringLiteral("chromium did not start");
        return;
    }
    // Chromium writes the port it chose and the browser's path into the profile.
    QByteArray active;
    // The wait also ends when the process dies, so a crash at startup does not cost the full
    // minute. Its result is not needed, because the line count below tells whether the port
    // arrived.
    waitFor([&] {
        QFile file(profile_.filePath(QStringLiteral("DevToolsActivePort")));
        if (file.open(QIODevice::ReadOnly)) active = file.readAll();
        return active.count('\n') >= 1 || process_.state() == QProcess::NotRunning;
    }, 60'000);
    const QList<QByteArray> lines = active.split('\n');
    if (lines.size() < 2) {
        problem = QStringLiteral("chromium gave no DevTools port");
        return;
    }
    QObject::connect(&devtools_, &QWebSocket::textMessageReceived, &devtools_, [this](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        // Only answers carry an id. Events that Chromium sends unasked have none and are dropped
        // here.
        if (message.contains(QStringLiteral("id"))) answers_[message.value(QStringLiteral("id")).toInt()] = message;
    });
    devtools_.open(QUrl(QStringLiteral("ws://127.0.0.1:") + QString::fromLatin1(lines[0].trimmed()) +
                        QString::fromLatin1(lines[1].trimmed())));
    if (!waitFor([&] { return devtools_.state() == QAbstractSocket::ConnectedState; }, 60'000))
        problem = QStringLiteral("the DevTools socket did not open");
}

Chromium::~Chromium() {
    // Asked to close, Chromium takes its helper processes with it before the profile goes.
    if (devtools_.state() == QAbstractSocket::ConnectedState) command(QStringLiteral("Browser.close"), {}, {}, 10'000);
    devtools_.abort();
    if (!process_.waitForFinished(30'000)) {
        // Killing is the fallback when the browser was not connected or ignored the request. The
        // process has to be gone before the members are destroyed, since profile_ removes its
        // folder then.
        process_.kill();
        process_.waitForFinished(30'000);
    }
}

std::optional<QJsonObject> Chromium::command(const QString& method, const QJsonObject& params, const QString& tab,
                                             int ms) {
    // Ids are not reused, so an answer that arrives after its command timed out cannot be taken
    // for the answer to a later one.
    const int id = nextId_++;
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    // Without a session id the command addresses the browser itself, as Target.createTarget needs;
    // with one it addresses that tab.
    if (!tab.isEmpty()) message.insert(QStringLiteral("sessionId"), tab);
    devtools_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    if (!waitFor([&] { return answers_.count(id) > 0; }, ms)) {
        lastError = method + QStringLiteral(": no answer");
        return std::nullopt;
    }
    const QJsonObject answer = answers_[id];
    // Each answer is taken out of the map once read, so the map does not grow with the number of
    // commands.
    answers_.erase(id);
    if (answer.contains(QStringLiteral("error"))) {
        lastError = method + QStringLiteral(": ") +
                    QString::fromUtf8(QJsonDocument(answer.value(QStringLiteral("error")).toObject()).toJson());
        return std::nullopt;
    }
    return answer.value(QStringLiteral("result")).toObject();
}

std::optional<QString> Chromium::newContext() {
    auto context = command(QStringLiteral("Target.createBrowserContext"));
    if (!context) return std::nullopt;
    return context->value(QStringLiteral("browserContextId")).toString();
}

bool Chromium::reload(const QString& tab) {
    // The address is read first, because the wait below compares the reloaded page against it.
    auto before = evaluate(tab, QStringLiteral("location.href"));
    if (!before || !command(QStringLiteral("Page.reload"), {}, tab)) return false;
    return waitFor([&] {
        auto state = evaluate(tab, QStringLiteral("location.href + ' ' + document.readyState"), 10'000);
        return state && state->toString() == before->toString() + QStringLiteral(" complete");
    }, 60'000);
}

bool Chromium::setOffline(const QString& tab, bool offline) {
    // Emulation is applied per tab, so the other tabs keep their network. A throughput of -1 means
    // no throttling, which leaves the offline flag as the only effect.
    return command(QStringLiteral("Network.enable"), {}, tab) &&
           command(QStringLiteral("Network.emulateNetworkConditions"),
                   {{QStringLiteral("offline"), offline},
                    {QStringLiteral("latency"), 0},
                    {QStringLiteral("downloadThroughput"), -1},
                    {QStringLiteral("uploadThroughput"), -1}},
                   tab);
}

bool Chromium::downloadTo(const QString& context, const QString& folder) {
    return command(QStringLiteral("Browser.setDownloadBehavior"), {{QStringLiteral("behavior"), QStringLiteral("allow")},
                                                                   {QStringLiteral("downloadPath"), folder},
                                                                   {QStringLiteral("browserContextId"), context}})
        .has_value();
}

bool Chromium::until(const QString& tab, const QString& condition, int ms) {
    return waitFor([&] {
        // A script that throws or gets no answer counts as not yet true and is tried again until
        // the time is up. The condition may run many times, so one with side effects must return
        // true only once it has acted.
        auto value = evaluate(tab, condition, 10'000);
        return value && value->toBool();
    }, ms);
}

std::optional<QString> Chromium::open(const QString& url, const QString& context) {
    // The tab starts blank and is navigated only after a session is attached, so the navigation
    // itself can be commanded through that session.
    QJsonObject blank{{QStringLiteral("url"), QStringLiteral("about:blank")}};
    if (!context.isEmpty()) blank.insert(QStringLiteral("browserContextId"), context);
    auto target = command(QStringLiteral("Target.createTarget"), blank);
    if (!target) return std::nullopt;
    // A flattened session shares the one WebSocket: its messages simply carry the sessionId that
    // command() inserts.
    auto attached = command(QStringLiteral("Target.attachToTarget"),
                            {{QStringLiteral("targetId"), target->value(QStringLiteral("targetId"))},
                             {QStringLiteral("flatten"), true}});
    if (!attached) return std::nullopt;
    const QString tab = attached->value(QStringLiteral("sessionId")).toString();
    if (!command(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}}, tab)) return std::nullopt;
    const bool loaded = waitFor([&] {
        auto state = evaluate(tab, QStringLiteral("location.href + ' ' + document.readyState"), 10'000);
        // Comparing the address as well as the state keeps the completed about:blank page from
        // counting as loaded. The url must therefore be spelled just as the browser reports it,
        // including a trailing slash.
        return state && state->toString() == url + QStringLiteral(" complete");
    }, 60'000);
    if (!loaded) return std::nullopt;
    return tab;
}

std::optional<QJsonValue> Chromium::evaluate(const QString& tab, const QString& expression, int ms) {
    // awaitPromise holds the answer back until a promise settles, and returnByValue sends the
    // value as JSON instead of a handle to an object in the page.
    auto result = command(QStringLiteral("Runtime.evaluate"),
                          {{QStringLiteral("expression"), expression},
                           {QStringLiteral("awaitPromise"), true},
                           {QStringLiteral("returnByValue"), true}},
                          tab, ms);
    if (!result) return std::nullopt;
    if (result->contains(QStringLiteral("exceptionDetails"))) {
        lastError = QString::fromUtf8(QJsonDocument(result->value(QStringLiteral("exceptionDetails")).toObject()).toJson());
        return std::nullopt;
    }
    // A script that yields undefined has no value field, so the caller gets a present optional
    // holding an undefined QJsonValue, distinct from the absent one of a failure.
    return result->value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

}  // namespace tallyhive
