#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

#include "export/sequence_format.h"
#include "ui/presenters/desk_screen.h"
#include <string>

#include "ui/presenters/discovery_notice.h"
#include "ui/list_rows.h"
#include "ui/presenters/session_rows.h"
#include "ui/row_list_model.h"

namespace tallyhive {

class DeskModel;
class DeskPorts;
class JoinPage;

// The desk window's view of the desk model: every text, state and colour the screens show, as QML
// properties, and one invokable per control. It holds no session data of its own; it rebuilds from
// the model whenever the model changes, and during a live session every 0.1 s. Main thread.
class DeskPresenter : public QObject {
    Q_OBJECT
    // "welcome", "session" or "live".
    Q_PROPERTY(QString screen READ screen NOTIFY changed)
    Q_PROPERTY(tallyhive::RowListModel* steps READ steps CONSTANT)
    Q_PROPERTY(bool showClose READ showClose NOTIFY changed)
    // Empty when there is no message.
    Q_PROPERTY(QString message READ message NOTIFY changed)

    // Welcome screen.
    Q_PROPERTY(QString defaultName READ defaultName CONSTANT)
    Q_PROPERTY(QStringList rates READ rates CONSTANT)
    Q_PROPERTY(QString initialRate READ initialRate CONSTANT)

    // Session screen.
    Q_PROPERTY(QString sessionName READ sessionName NOTIFY changed)
    Q_PROPERTY(QString logCountLine READ logCountLine NOTIFY changed)
    Q_PROPERTY(QString summaryLine READ summaryLine NOTIFY changed)
    Q_PROPERTY(QString savedLine READ savedLine NOTIFY changed)
    // Where the last export went; empty before one.
    Q_PROPERTY(QString exportedLine READ exportedLine NOTIFY changed)
    Q_PROPERTY(bool syncMapShown READ syncMapShown NOTIFY changed)
    Q_PROPERTY(QString syncMapCount READ syncMapCount NOTIFY changed)
    Q_PROPERTY(int syncMapCountTone READ syncMapCountTone NOTIFY changed)
    Q_PROPERTY(QVariant chart READ chart NOTIFY changed)
    Q_PROPERTY(QStringList laneNames READ laneNames NOTIFY changed)
    Q_PROPERTY(QString chartStart READ chartStart NOTIFY changed)
    Q_PROPERTY(QString chartEnd READ chartEnd NOTIFY changed)
    Q_PROPERTY(QString chartKey READ chartKey NOTIFY changed)
    Q_PROPERTY(tallyhive::RowListModel* body READ body CONSTANT)
    // The export formats by name ("xmeml", "mlt", "otio") and the one chosen, kept as "lastExportFormat".
    Q_PROPERTY(QStringList exportFormats READ exportFormats CONSTANT)
    Q_PROPERTY(QString exportFormat READ exportFormat NOTIFY changed)

    // Dialogs.
    Q_PROPERTY(bool hasImportReport READ hasImportReport NOTIFY changed)
    Q_PROPERTY(QString importTitle READ importTitle NOTIFY changed)
    Q_PROPERTY(QString importMessage READ importMessage NOTIFY changed)
    Q_PROPERTY(QString endTitle READ endTitle NOTIFY changed)
    Q_PROPERTY(QString endMessage READ endMessage NOTIFY changed)
    Q_PROPERTY(QString endButton READ endButton NOTIFY changed)
    // A live session runs here: closing the window asks first.
    Q_PROPERTY(bool hosting READ hosting NOTIFY changed)
    Q_PROPERTY(QString quitTitle READ quitTitle NOTIFY changed)
    Q_PROPERTY(QString quitMessage READ quitMessage NOTIFY changed)
    Q_PROPERTY(QString quitKeep READ quitKeep NOTIFY changed)
    Q_PROPERTY(QString quitButton READ quitButton NOTIFY changed)
    // Quitting: the phones' final logs waited for (with the button that stops waiting), then, when
    // some did not arrive, which and what to collect (with the button that quits).
    Q_PROPERTY(bool waitingShown READ waitingShown NOTIFY leavingChanged)
    Q_PROPERTY(QString waitingTitle READ waitingTitle NOTIFY leavingChanged)
    Q_PROPERTY(QString waitingMessage READ waitingMessage NOTIFY leavingChanged)
    Q_PROPERTY(QString waitingButton READ waitingButton NOTIFY leavingChanged)
    Q_PROPERTY(bool missingShown READ missingShown NOTIFY leavingChanged)
    Q_PROPERTY(QString missingTitle READ missingTitle NOTIFY leavingChanged)
    Q_PROPERTY(QString missingMessage READ missingMessage NOTIFY leavingChanged)
    Q_PROPERTY(QString missingButton READ missingButton NOTIFY leavingChanged)

    // Live view, rebuilt every 0.1 s.
    Q_PROPERTY(QString liveSummary READ liveSummary NOTIFY liveChanged)
    Q_PROPERTY(QString liveTimecode READ liveTimecode NOTIFY liveChanged)
    Q_PROPERTY(QString liveStatus READ liveStatus NOTIFY liveChanged)
    Q_PROPERTY(int liveStatusTone READ liveStatusTone NOTIFY liveChanged)
    Q_PROPERTY(tallyhive::RowListModel* liveRows READ liveRows CONSTANT)
    Q_PROPERTY(QString qrSource READ qrSource NOTIFY liveChanged)
    Q_PROPERTY(QStringList phones READ phones NOTIFY phonesChanged)
    // The master clock's time of day at the session's rate and zone, announced as its digits change.
    Q_PROPERTY(QString runningClock READ runningClock NOTIFY runningClockChanged)
    // The join link as text, the certificate's fingerprint's first groups, and the addresses to pick.
    Q_PROPERTY(QString joinLink READ joinLink NOTIFY liveChanged)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY liveChanged)
    Q_PROPERTY(QStringList addresses READ addresses NOTIFY liveChanged)
    Q_PROPERTY(QString address READ address NOTIFY liveChanged)
    // Empty while phones can find this laptop; else the notice's title and how to fix it.
    Q_PROPERTY(QString discoveryProblem READ discoveryProblem NOTIFY changed)
    Q_PROPERTY(QString discoveryAdvice READ discoveryAdvice NOTIFY changed)
    // Empty while the phone page is served (or none is set); else why not and how to fix it.
    Q_PROPERTY(QString phonePageProblem READ phonePageProblem NOTIFY liveChanged)
    Q_PROPERTY(QString phonePageAdvice READ phonePageAdvice NOTIFY liveChanged)
    // Empty while phones that link nearby can take this laptop's clock; else why not and what to do.
    Q_PROPERTY(QString sessionClockProblem READ sessionClockProblem NOTIFY liveChanged)
    Q_PROPERTY(QString sessionClockAdvice READ sessionClockAdvice NOTIFY liveChanged)
    // Empty while the automatic copy is written; else that it is not and what to do.
    Q_PROPERTY(QString copyProblem READ copyProblem NOTIFY liveChanged)
    Q_PROPERTY(QString copyAdvice READ copyAdvice NOTIFY liveChanged)

public:
    DeskPresenter(DeskModel& model, DeskPorts& ports, QObject* parent = nullptr);
    ~DeskPresenter() override;

    // Whether phones can find this laptop, as the desktop's services show it.
    void setDiscovery(Discovery discovery);

    QString screen() const { return screen_; }
    RowListModel* steps() { return &steps_; }
    bool showClose() const { return screen_ == QLatin1String("session"); }
    QString message() const { return message_; }
    QString defaultName() const { return defaultName_; }
    QStringList rates() const;
    QString initialRate() const { return initialRate_; }
    QString sessionName() const { return sessionName_; }
    QString logCountLine() const { return logCountLine_; }
    QString summaryLine() const { return summaryLine_; }
    QString savedLine() const { return savedLine_; }
    QString exportedLine() const { return exportedLine_; }
    bool syncMapShown() const { return syncMapShown_; }
    QString syncMapCount() const { return syncMapCount_; }
    int syncMapCountTone() const { return syncMapCountTone_; }
    QVariant chart() const { return chart_; }
    QStringList laneNames() const { return laneNames_; }
    QString chartStart() const { return chartStart_; }
    QString chartEnd() const { return chartEnd_; }
    // "AUDIO" when a clip of the chart was placed by its sound (its bars' colour); empty otherwise.
    QString chartKey() const { return chartKey_; }
    RowListModel* body() { return &body_; }
    QStringList exportFormats() const;
    QString exportFormat() const { return QString::fromUtf8(formatName(exportFormat_).data(), static_cast<qsizetype>(formatName(exportFormat_).size())); }
    const std::vector<SessionBodyItem>& bodyRows() const { return body_.rows(); }
    bool hasImportReport() const { return !importMessage_.isEmpty(); }
    QString importTitle() const { return importTitle_; }
    QString importMessage() const { return importMessage_; }
    QString endTitle() const { return endTitle_; }
    QString endMessage() const { return endMessage_; }
    QString endButton() const { return endButton_; }
    bool hosting() const { return screen_ == QLatin1String("live"); }
    QString quitTitle() const { return quitText_.title; }
    QString quitMessage() const { return quitText_.message; }
    QString quitKeep() const { return quitText_.confirm; }
    QString quitButton() const { return quitText_.other; }
    bool waitingShown() const { return leaving_ == Leaving::waiting && !waitingText_.title.isEmpty(); }
    QString waitingTitle() const { return waitingText_.title; }
    QString waitingMessage() const { return waitingText_.message; }
    QString waitingButton() const { return waitingText_.confirm; }
    bool missingShown() const { return leaving_ == Leaving::missing; }
    QString missingTitle() const { return missingText_.title; }
    QString missingMessage() const { return missingText_.message; }
    QString missingButton() const { return missingText_.confirm; }
    QString liveSummary() const { return liveSummary_; }
    QString liveTimecode() const { return liveTimecode_; }
    QString liveStatus() const { return liveStatus_; }
    int liveStatusTone() const { return liveStatusTone_; }
    RowListModel* liveRows() { return &liveRows_; }
    QString qrSource() const { return qrSource_; }
    QStringList phones() const { return phones_; }
    QString joinLink() const { return joinUrl_; }
    QString fingerprint() const { return fingerprint_; }
    QStringList addresses() const { return addresses_; }
    QString address() const { return address_; }
    QString discoveryProblem() const { return discoveryProblem_; }
    QString discoveryAdvice() const { return discoveryAdvice_; }
    QString phonePageProblem() const { return phonePageProblem_; }
    QString phonePageAdvice() const { return phonePageAdvice_; }
    QString sessionClockProblem() const { return sessionClockProblem_; }
    QString sessionClockAdvice() const { return sessionClockAdvice_; }
    QString copyProblem() const { return copyProblem_; }
    QString copyAdvice() const { return copyAdvice_; }

    // "KDENLIVE" for "kdenlive".
    Q_INVOKABLE QString exportFormatTitle(const QString& name) const;
    // The format the export button writes from now on, kept for the next start; an unknown name does nothing.
    Q_INVOKABLE void chooseExportFormat(const QString& name);
    // "25 FPS" for a rate label.
    Q_INVOKABLE QString rateTitle(const QString& label) const;
    QString runningClock() const { return runningClock_; }

    // --- Controls ---
    Q_INVOKABLE void runStep(int action);
    Q_INVOKABLE void chooseLogs();
    Q_INVOKABLE void closeSession();
    // Stores the rate under "lastFps", then starts a live session named `name`.
    Q_INVOKABLE void startLive(const QString& name, const QString& rateLabel);
    Q_INVOKABLE void endLive();
    Q_INVOKABLE void chooseFolder(int card);
    // Stops hearing the clips' sound; the plans stay as timecode and logs place them.
    Q_INVOKABLE void stopListening();
    // The first dropped folder becomes the camera's folder; false (the drop is refused) when none is one.
    Q_INVOKABLE bool dropOnCard(int card, const QList<QUrl>& urls);
    // Whether a drop of `urls` on a camera card would set its folder.
    Q_INVOKABLE bool holdsFolder(const QList<QUrl>& urls) const;
    // Every dropped file goes to `open`, in drop order.
    Q_INVOKABLE void openUrls(const QList<QUrl>& urls);
    Q_INVOKABLE void dismissReport();
    Q_INVOKABLE void showSaved();
    Q_INVOKABLE void showExported();
    // The answers to closing the window during a live session; the shell carries them out.
    Q_INVOKABLE void keepHosting() { emit keepHostingRequested(); }
    Q_INVOKABLE void quitNow() { emit quitRequested(); }
    // While quitting waits for the phones' final logs: stop waiting, or, once some are missing, go.
    Q_INVOKABLE void stopWaiting() { emit stopWaitingRequested(); }
    Q_INVOKABLE void quitWithoutThem() { emit quitConfirmed(); }
    // The shell's quitting: it waits for the phones' final logs (whom, from the model's phones,
    // refreshed every second), then, if `missing`, shows which did not arrive until quitWithoutThem().
    void setWaiting(int boundSeconds);
    void setLeft(bool missing);

    // The join link becomes the phone page's on `page` (which must outlive the presenter) while it
    // serves, at the address kept by chooseAddress() or else the page's first.
    void setJoinPage(const JoinPage* page);
    // `problem` says, during a live session, why the phones that link nearby cannot take the session
    // clock from this laptop (empty while they can); asked at every live rebuild.
    void setSessionClock(std::function<std::string()> problem);
    // Keeps `address` ("phonePage.address") for the join link.
    Q_INVOKABLE void chooseAddress(const QString& address);

    DeskModel& model() { return model_; }

signals:
    void changed();
    void liveChanged();
    void phonesChanged();
    void runningClockChanged();
    void keepHostingRequested();
    void quitRequested();
    void stopWaitingRequested();
    void quitConfirmed();
    void leavingChanged();

private:
    // Everything the screens show, from the model: the steps below, in this order.
    void rebuild();
    void rebuildSteps(DeskScreen screen);
    void rebuildDialogs();
    void rebuildSession();
    void clearSession();
    // The live view's 0.1 s rebuilds and the running clock run only while a live session shows the clock.
    void followTheClock(DeskScreen screen);
    void rebuildLive();
    // Sets the running clock's text and looks again half a frame later, so every frame's digits show
    // and nothing is redrawn between them.
    void tickClock();
    QString runningClockText() const;
    double now() const;
    void rebuildLeaving();

    DeskModel& model_;
    DeskPorts& ports_;
    QTimer liveTimer_;
    QTimer clockTimer_;
    QString runningClock_;
    SessionBody bodyData_;

    QString screen_;
    RowList<StepItem> steps_;
    QString message_;
    QString defaultName_;
    QString initialRate_;
    SequenceFormat exportFormat_ = SequenceFormat::xmeml;
    QString sessionName_, logCountLine_, summaryLine_, savedLine_, exportedLine_;
    bool syncMapShown_ = false;
    QString syncMapCount_;
    int syncMapCountTone_ = 0;
    QVariant chart_;
    QStringList laneNames_;
    QString chartStart_, chartEnd_, chartKey_;
    RowList<SessionBodyItem> body_;
    QString importTitle_, importMessage_;
    QString endTitle_, endMessage_, endButton_;
    struct Texts {
        QString title, message, confirm, other;
    };
    Texts quitText_;
    enum class Leaving { no, waiting, missing };
    Leaving leaving_ = Leaving::no;
    int leavingBound_ = 0;
    Texts waitingText_, missingText_;
    QTimer leavingTimer_;
    QString liveSummary_, liveTimecode_, liveStatus_;
    int liveStatusTone_ = 0;
    RowList<LiveCameraItem> liveRows_;
    QString joinUrl_, qrSource_;
    const JoinPage* page_ = nullptr;
    QStringList addresses_;
    QString address_, fingerprint_;
    QStringList phones_;
    QString discoveryProblem_, discoveryAdvice_;
    QString phonePageProblem_, phonePageAdvice_;
    std::function<std::string()> sessionClock_;
    QString sessionClockProblem_, sessionClockAdvice_;
    QString copyProblem_, copyAdvice_;
};

}  // namespace tallyhive
