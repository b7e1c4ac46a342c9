#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/final_log.h"
#include "live/phone_link.h"
#include "live/phone_page_certificate.h"
#include "live/phone_page_connection.h"
#include "live/phone_page_limits.h"
#include "live/phone_page_resources.h"
#include "live/sent_document.h"
#include "session/session_link.h"

class QTcpServer;

namespace tallyhive {


// The phone page served to the phones' browsers: HTTPS for the page's files and a WebSocket per
// phone carrying session documents and the session clock (docs/phone-page.md): the whole document
// when a phone says hello or falls behind, else what the phones have not been sent yet. One of the
// carriers of the PhoneLink port. It listens while started, on every address of the laptop.
class PhonePageServer : public PhoneLink {
    Q_OBJECT

public:
    struct Options {
        quint16 port = defaultPort;
        QHostAddress listenOn = QHostAddress::Any;
        QString certificateFolder = PhonePageCertificate::defaultFolder();
        // The page's files; the program holds them as resources.
        QString pageFolder = QStringLiteral(":/tallyhive/phone_page");
        PhonePageLimits limits;
    };
    static constexpr quint16 defaultPort = SessionLink::pagePort;
    // The defaults, with the port of the setting "phonePage.port" when it holds one.
    static Options optionsFromSettings();

    // `now` is the session clock, seconds since 1970.
    PhonePageServer(std::function<double()> now, Options options, QObject* parent = nullptr);
    ~PhonePageServer() override;

    void start(const Uuid& sessionID, const JoinSecret& secret, Current current) override;
    void stop() override;
    void broadcast(const SessionDoc& doc) override;
    QStringList connected() const override;
    // When the session has ended for everyone, each phone's close frame waits until its final log
    // is in and what was taken of it has been sent back (docs/phone-page.md, section 5).
    void closeGracefully(int ms, std::function<void()> done) override;
    std::vector<AwaitedLog> awaitedLogs() const override;
    void stopWaiting() override;
    // Every welcomed phone is sent {"problem":…,"type":"saving"} while the laptop cannot save and
    // {"type":"saving"} once it can again; a phone welcomed meanwhile is told right after its welcome.
    void setSavingProblem(const std::optional<std::string>& problem) override;

    // True while started and listening. When a start could not listen, problem() says why.
    bool listening() const;
    QString problem() const { return problem_; }
    // The system's reason when the port could not be listened on; empty otherwise.
    QString listenError() const { return listenError_; }
    // The port served on (the one asked for, or the one the system gave for port 0).
    quint16 port() const;
    // The certificate's SHA-256 fingerprint and its public key's hash; empty before the first start.
    QString fingerprint() const;
    QString publicKeyHash() const;
    // "https://ADDRESS:PORT", the origin the phones load the page from.
    QString origin(const QString& address) const;
    // The join link of `link` on this server at `address`.
    QString joinLink(const SessionLink& link, const QString& address) const;

private:
    void accept(qintptr descriptor);
    void track(PhonePageConnection* connection);
    void helloed(PhonePageConnection* connection, const PhonePageConnection::Hello& hello);
    QByteArray savingMessage() const;
    void decode(PhonePageConnection* connection, QByteArray bytes);
    void finished(PhonePageConnection* connection);
    void flushBroadcast();
    void refresh();
    void checkClosed();
    QByteArray currentFrame();
    struct Final;
    void settleFinals();
    void settled(PhonePageConnection* connection);
    void giveUp(PhonePageConnection* connection);
    void missed(Final& final);
    void judge(const std::shared_ptr<Final>& final, const SessionDoc& doc, PhonePageConnection* from);
    void stopWaitingNow();
    bool caughtUpNow() const;

    std::function<double()> now_;
    Options options_;
    PhonePageConnection::Context context_;
    std::optional<PhonePageCertificate> certificate_;
    PhonePageResources resources_;
    QTcpServer* server_ = nullptr;
    std::optional<Uuid> session_;
    JoinSecret secret_;
    Current current_;
    bool ended_ = false;
    std::optional<std::string> savingProblem_;  // the desk's, kept from session to session
    QString problem_;
    QString listenError_;
    std::vector<PhonePageConnection*> connections_;  // every live one, in arrival order
    std::vector<PhonePageConnection*> phones_;       // said hello, in that order
    std::map<PhonePageConnection*, int> decoding_;
    int decodesRunning_ = 0;
    QStringList connected_;
    QThreadPool decoders_;
    unsigned generation_ = 0;
    std::function<void()> closedGracefully_;
    QTimer closingDeadline_;
    // Each phone's final log; as on the peer link, one whose phone has gone while its last
    // documents are decoded is judged once they are.
    std::map<PhonePageConnection*, std::shared_ptr<Final>> finals_;
    std::vector<std::shared_ptr<Final>> gone_;
    std::vector<AwaitedLog> missing_;
    bool leaving_ = false;
    std::optional<SessionDoc> pending_;
    SentDocument sent_;  // what every phone has been sent
    QByteArray whole_;   // the current document's frame, until the next broadcast
    QTimer flushing_;
};

}  // namespace tallyhive
