#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desk/autosave_writer.h"
#include "desk/ports.h"
#include "export/sequence_format.h"
#include "live/master_clock.h"
#include "live/phone_link.h"
#include "media/clip_file.h"
#include "media/folder_contents.h"
#include "media/folder_progress.h"
#include "media/media_reader.h"
#include "session/camera.h"
#include "session/join_secret.h"
#include "session/session_link.h"
#include "session/session_doc.h"
#include "audio/file_sound.h"
#include "syncmap/camera_plan.h"
#include "syncmap/listening.h"

class QDate;
class QLocale;

namespace tallyhive {

// The application's one controller and the state the window shows. Lives on the main thread and is
// used only there; folder scans run on worker threads and their results come back to the main thread.
// Every change of an observable field is announced once through `changed`.
class DeskModel : public QObject {
    Q_OBJECT

public:
    using Folders = std::map<Uuid, std::filesystem::path>;
    using Plans = std::map<Uuid, CameraPlan>;
    using Reading = std::set<Uuid>;
    using Report = std::optional<std::vector<std::string>>;
    using Progress = std::map<Uuid, FolderProgress>;
    using Unreadable = std::map<Uuid, UnreadablePaths>;
    using Location = std::optional<std::filesystem::path>;
    using Text = std::optional<std::string>;
    using Doc = std::optional<SessionDoc>;
    using PlanList = std::vector<CameraPlan>;

    // Reads a camera folder as MediaReader::scan does. Called on a worker thread; reports (files
    // done, files found) as it goes and stops early once `cancel` is set.
    using FolderScan = std::function<FolderContents(const std::filesystem::path& folder,
                                                    const MediaReader::Progress& progress,
                                                    const std::atomic<bool>* cancel)>;

private:
    Q_PROPERTY(Doc doc READ doc NOTIFY changed)
    Q_PROPERTY(int logCount READ logCount NOTIFY changed)
    Q_PROPERTY(Folders folders READ folders NOTIFY changed)
    Q_PROPERTY(Plans plans READ plans NOTIFY changed)
    Q_PROPERTY(Reading reading READ reading NOTIFY changed)
    Q_PROPERTY(Text message READ message NOTIFY changed)
    Q_PROPERTY(Report importReport READ importReport WRITE setImportReport NOTIFY changed)
    Q_PROPERTY(Location savedTo READ savedTo NOTIFY changed)
    Q_PROPERTY(Text copyProblem READ copyProblem NOTIFY changed)
    Q_PROPERTY(bool isLive READ isLive NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(bool isPreview READ isPreview CONSTANT)
    Q_PROPERTY(Progress readProgress READ readProgress NOTIFY changed)
    Q_PROPERTY(Progress hearProgress READ hearProgress NOTIFY changed)
    Q_PROPERTY(Unreadable unreadable READ unreadable NOTIFY changed)
    Q_PROPERTY(PlanList cameraPlans READ cameraPlans NOTIFY changed)
    Q_PROPERTY(bool canExport READ canExport NOTIFY changed)

public:
    // The application's model: `preview` absent. With a preview document the model only shows it and
    // never uses the live services (`isPreview`): no phones, no clock session, no keep-awake, no
    // automatic copy. `ports`, `phones` and `clock` must outlive the model; `scanFolder` reads every
    // camera folder. The model stops the phones when it goes.
    DeskModel(DeskPorts& ports, PhoneLink& phones, MasterClock& clock, FolderScan scanFolder,
              std::optional<SessionDoc> preview = std::nullopt, QObject* parent = nullptr);
    ~DeskModel() override;

    // --- Observable state ---
    const Doc& doc() const { return doc_; }
    int logCount() const { return logCount_; }
    const Folders& folders() const { return folders_; }
    const Plans& plans() const { return plans_; }
    const Reading& reading() const { return reading_; }
    const Text& message() const { return message_; }
    const Report& importReport() const { return importReport_; }
    // The window sets it back to absent when the user closes the report.
    void setImportReport(Report report);
    const Location& savedTo() const { return savedTo_; }
    // Why the last write of the automatic copy failed (the system's reason); absent while the last
    // one succeeded. While present, the copy is tried again every copyRetryMs until it is written.
    const Text& copyProblem() const { return copyProblem_; }
    static constexpr int copyRetryMs = 5000;
    // Where the last export of this session went; absent until one succeeded.
    const Location& exportedTo() const { return exportedTo_; }
    bool isLive() const { return isLive_; }
    // What the phones scan to join, with the session's join secret: kept for the session in the
    // user's settings (JoinSecretStore), so that going live again with its log lets in the phones
    // that joined before. Absent while not live.
    std::optional<SessionLink> joinLink() const;
    // Per camera being read; gone once the camera leaves `reading`. Refreshed about ten times a second.
    const Progress& readProgress() const { return progress_; }
    // Per camera whose clips' sound is being heard, (clips heard, clips to hear) since the hearing
    // began; empty when no sound is being heard. A replan adds what it brings to hear and never
    // takes back what was heard. Once all is heard, the plans are placed and checked by their sound.
    const Progress& hearProgress() const { return hearing_; }
    // Per planned camera, the files of its folder that looked like clips but no reader understood and
    // the folders in it that could not be entered (absolute paths, in path order); none for a camera
    // whose folder had none.
    const Unreadable& unreadable() const { return unreadable_; }

    MasterClock& clock() const { return clock_; }
    const PhoneLink& phones() const { return phones_; }
    const std::optional<AwakeToken>& awake() const { return awake_; }
    bool isPreview() const { return preview_; }

    // --- Session logs ---
    // A log still running that started this many seconds ago is taken as abandoned rather than rejoined.
    static constexpr double rejoinWindow = 64800;
    // Opens session logs in order: the first of a new session becomes `doc`, later ones of the same
    // session are merged into it (the first goes live again when it is still running and started
    // within rejoinWindow), then every planned camera is planned again.
    void open(const std::vector<std::filesystem::path>& locations);
    void chooseLogs();
    void saveLog();
    // The automatic copy of `doc` in `sessionsFolder`, written now, after whatever copy is being
    // written; a failure sets `copyProblem`, a success clears it.
    void autosave();
    static std::filesystem::path sessionsFolder();
    // "SHOOT " and today's date as "d MMM" in the user's locale, upper case.
    static std::string defaultName();
    static std::string defaultName(const QDate& day, const QLocale& locale);

    // --- Camera folders, planning, export ---
    void chooseFolder(const Camera& camera);
    // Reads `folder` for `camera` in the background and plans the camera when done.
    void setFolder(const std::filesystem::path& folder, const Camera& camera);
    // The plans of the active cameras, in the session's camera order.
    PlanList cameraPlans() const;
    bool canExport() const;
    // Asks where to write the sync map as `format`, writes it and shows it in the file manager.
    void exportSequence(SequenceFormat format = SequenceFormat::xmeml);
    // Stops hearing the clips' sound and placing by it: the plans stay as their timecode and logs
    // place them, until the next replan hears them again (what was heard so far is kept).
    Q_INVOKABLE void stopListening();

    // --- Live session ---
    // Closes whatever is open and starts a new session owned by this laptop: `name` without blanks at
    // either end, in upper case (defaultName() when that leaves nothing), on `fps`, stamped by `clock`.
    Q_INVOKABLE void startLive(const std::string& name, const FrameRate& fps);
    // A marker "MARK n" at the session's current time, sent to every phone. Only while live.
    Q_INVOKABLE void mark();
    // Ends the log here, for everyone when this laptop owns the session, and sends it. The link to
    // the phones keeps running so that their last logs still come in. Only while live.
    Q_INVOKABLE void endLive();
    // Closes the session: leaves the live state, stops the phones and forgets the log, its
    // folders, plans, message and save location. Folders still being read finish unseen.
    Q_INVOKABLE void clear();
    // `doc` was started by this installation (Platform::deviceID).
    bool isOwner() const;

signals:
    void changed();

private:
    struct ScanJob;
    struct HearJob;
    struct MatchJob;
    // A file waiting to be heard, and the camera whose progress it counts in.
    struct ToHear {
        PlacedClip clip;
        Uuid camera;
    };
    // A placing by sound that was shown: the plans as planned, and as their sound placed them.
    // Once a sound it used is forgotten, it no longer stands for plans planned the same; it is
    // still what the window keeps showing until the next match lands.
    struct Matched {
        PlanList from;
        PlanList to;
        bool stands = true;
    };

    // Plans every planned camera again from its files and the log, then listens and announces it.
    void replan();
    // Plans every planned active camera again, unannounced; whether there was one.
    bool planAgain();
    // The live steps shared by starting and resuming: the clock's session, the phones, keep-awake.
    void goLive();
    // A document a phone sent, delivered by the phones on the main thread; what it may not change
    // is left out (withoutRefused).
    void receive(const SessionDoc& sent, const PhoneSender& from);
    // What the phones brought goes out once it is in the automatic copy: a phone takes a document
    // from the desk as the desk's word that it holds those events, and stops sending them. One copy
    // is written at a time, off the main thread; what arrives meanwhile goes with the next.
    void publishSoon();
    void publish();
    void published(const SessionDoc& doc, const std::filesystem::path& file, std::error_code error, unsigned session,
                   unsigned copy);
    // Whatever the phones brought that is not in the automatic copy yet is written now.
    void flushAutosave();
    // How the last write of the automatic copy went; a failure keeps retrying.
    void copied(std::error_code error);
    void stopLive();
    // The phones whose final logs the link gave up on, noted in the log and saved with it, so that
    // whoever opens it later is told to add those phones' own logs.
    void noteMissingLogs();
    // Running scans stop at their next file; each still reports its end.
    void cancelScans();
    void finishScan(const std::shared_ptr<ScanJob>& job, FolderContents found);
    void refreshProgress();
    // After planning: hears, in the background, the sound of the planned clips not heard yet, then
    // places and checks the newest plans by it (SyncMap::syncBySound) and shows the result. The
    // hearing goes on across replans; a replan only adds to it. Called before announcing the plans.
    void listen();
    // Queues the planned files not heard yet, and drops from the queue the files no longer planned.
    void queueUnheard(const PlanList& plans);
    // Starts hearing the next queued file unless one is being heard.
    void hearNext();
    void finishHearing(const std::shared_ptr<HearJob>& job, Audio::FileSound sound);
    // Once nothing is left to hear, matches the newest plans unless a match is under way.
    void matchWhenHeard();
    void finishMatching(const std::shared_ptr<MatchJob>& job, std::optional<PlanList> placed);
    // What is shown: the plans of the last match, or the plans as planned.
    void showPlans(const PlanList& plans);
    // The hearing is over once nothing is heard, queued or matched.
    void endHearingWhenDone();
    // Everything under way stops, unannounced; what was heard and matched stays known.
    void cancelListening();
    // Closing the session: nothing heard or matched is known any more.
    void forgetSound();
    // A folder read again may hold other files under the same names: what was heard of them goes.
    void forgetHeard(const std::filesystem::path& folder);
    // What a message is about: a later success of the same kind clears it.
    enum class MessageKind { opening, saving, exporting };
    void setMessage(std::string text, MessageKind kind);
    void clearMessage(MessageKind kind);

    DeskPorts& ports_;
    PhoneLink& phones_;
    MasterClock& clock_;
    const bool preview_;

    std::optional<JoinSecret> joinSecret_;  // while live

    // The fields, in their documented order.
    Doc doc_;
    int logCount_ = 0;
    Folders folders_;
    Plans plans_;
    Reading reading_;
    Text message_;
    Report importReport_;
    Location savedTo_;
    std::vector<std::filesystem::path> openedLogs_;  // every session log opened, which export never replaces
    Location exportedTo_;
    std::optional<MessageKind> messageKind_;
    bool isLive_ = false;
    std::optional<AwakeToken> awake_;

    // Folder reading: the latest scan of each camera, and what the window shows of it.
    FolderScan scan_;
    std::map<Uuid, std::shared_ptr<ScanJob>> scans_;
    Progress progress_;
    Unreadable unreadable_;

    // Sound, all on the main thread. How a file is heard (as the command hears it); what was heard
    // of each file, kept across replans and shared with the matching without copying; the files
    // waiting, in order; the one being heard.
    SyncMap::Listening listening_;
    std::map<std::string, std::shared_ptr<const Audio::FileSound>> heard_;
    std::deque<ToHear> toHear_;
    std::shared_ptr<HearJob> hearingNow_;
    Progress hearing_;
    // Placing by sound: the newest plans as planned, whether they still want matching, the match
    // under way (one at a time; a replan meanwhile makes it outdated and one more follows) and the
    // last one shown. While `holding`, newer plans show what the last match found of their clips
    // planned the same, until their own match lands.
    std::optional<PlanList> planned_;
    bool matchWanted_ = false;
    std::shared_ptr<MatchJob> matching_;
    std::optional<Matched> matched_;
    bool holding_ = false;
    QTimer progressTimer_;

    // The phones' documents on their way to the automatic copy and back out.
    AutosaveWriter writer_;
    QTimer publishing_;
    bool unpublished_ = false;  // merged, not yet in a copy being written
    unsigned session_ = 0;      // bumped by clear: a late write of an earlier session sends nothing
    unsigned copies_ = 0;       // copies begun: the outcome of one that is not the newest says nothing
    Text copyProblem_;
    QTimer copyRetry_;
};

}  // namespace tallyhive
