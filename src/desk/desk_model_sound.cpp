#include "desk/desk_model.h"

#include "audio/signature_cache.h"
#include "syncmap/sound_sync.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

namespace tallyhive {

// One hearing of the planned clips. The worker fills the counters and reads the cancel flag; the
// main thread owns everything else and never touches the job's plans or sounds while it runs.
struct DeskModel::SoundJob {
    SessionDoc doc;
    std::vector<CameraPlan> plans;  // as planned, in the session's camera order
    std::shared_ptr<const std::map<std::string, Audio::FileSound>> known;
    std::atomic<bool> cancel{false};
    std::vector<int64_t> total;                          // by plan
    std::unique_ptr<std::atomic<int64_t>[]> done;        // by plan
};

// What a job brings back: the sounds it heard, and the plans placed and checked by them unless it
// was stopped first.
struct DeskModel::Heard {
    std::map<std::string, Audio::FileSound> sounds;
    std::optional<std::vector<CameraPlan>> plans;
};

namespace {

DeskModel::PlanList withSound(const std::shared_ptr<const std::map<std::string, Audio::FileSound>>& known,
                              std::map<std::string, Audio::FileSound>& sounds, DeskModel::PlanList plans,
                              const SessionDoc& doc) {
    SyncMap::ClipSounds all(known->begin(), known->end());
    for (auto& [url, sound] : sounds) all[url] = sound;
    SyncMap::syncBySound(plans, doc, all);
    return plans;
}

}  // namespace

void DeskModel::listen() {
    cancelListening();
    if (!doc_ || preview_) return;
    PlanList plans = cameraPlans();
    // Sound compares cameras: one camera has nothing to compare with.
    if (plans.size() < 2) return;
    if (!heard_) heard_ = std::make_shared<std::map<std::string, Audio::FileSound>>();

    auto job = std::make_shared<SoundJob>();
    job->doc = *doc_;
    job->known = std::make_shared<const std::map<std::string, Audio::FileSound>>(*heard_);
    job->total.resize(plans.size(), 0);
    job->done = std::make_unique<std::atomic<int64_t>[]>(plans.size());
    for (size_t p = 0; p < plans.size(); ++p) {
        job->done[p] = 0;
        for (const PlacedClip& clip : plans[p].clips)
            if (!clip.file.slowMotion && !job->known->count(clip.file.url)) ++job->total[p];
    }
    job->plans = std::move(plans);
    listening_ = job;
    refreshHearing();
    if (!progressTimer_.isActive()) progressTimer_.start();
    emit changed();

    auto* watcher = new QFutureWatcher<Heard>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job] {
        finishListening(job, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([job]() -> Heard {
        Heard heard;
        std::optional<Audio::SignatureCache> cache;
        if (auto folder = Audio::SignatureCache::defaultFolder()) cache.emplace(*folder);
        for (size_t p = 0; p < job->plans.size(); ++p)
            for (const PlacedClip& clip : job->plans[p].clips) {
                if (job->cancel) return heard;
                if (clip.file.slowMotion || job->known->count(clip.file.url) || heard.sounds.count(clip.file.url))
                    continue;
                Audio::FileSound sound = Audio::hear(
                    clip.file.url, clip.file.ltc ? std::optional(clip.file.ltc->channel) : std::nullopt,
                    cache ? &*cache : nullptr, &job->cancel);
                if (job->cancel) return heard;
                heard.sounds[clip.file.url] = std::move(sound);
                ++job->done[p];
            }
        try {
            heard.plans = withSound(job->known, heard.sounds, job->plans, job->doc);
        } catch (const std::exception&) {
            // Out of memory matching: the plans stay as planned.
        }
        return heard;
    }));
}

bool DeskModel::refreshHearing() {
    Progress now;
    if (listening_)
        for (size_t p = 0; p < listening_->plans.size(); ++p)
            if (listening_->total[p] > 0)
                now[listening_->plans[p].camera.id] =
                    FolderProgress{listening_->done[p].load(), listening_->total[p]};
    if (now == hearing_) return false;
    hearing_ = std::move(now);
    return true;
}

void DeskModel::finishListening(const std::shared_ptr<SoundJob>& job, Heard heard) {
    // What was heard stays heard, even by a job that was stopped or outdated.
    if (heard_)
        for (auto& [url, sound] : heard.sounds) (*heard_)[url] = std::move(sound);
    if (job != listening_) return;
    listening_.reset();
    hearing_.clear();
    if (heard.plans && doc_)
        for (CameraPlan& plan : *heard.plans) plans_[plan.camera.id] = std::move(plan);
    if (scans_.empty()) progressTimer_.stop();
    emit changed();
}

void DeskModel::forgetHeard(const std::filesystem::path& folder) {
    if (!heard_) return;
    std::string prefix = folder.string();
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::erase_if(*heard_, [&](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
}

void DeskModel::cancelListening() {
    if (!listening_) return;
    listening_->cancel = true;
    listening_.reset();
    hearing_.clear();
}

void DeskModel::stopListening() {
    if (!listening_) return;
    cancelListening();
    emit changed();
}

}  // namespace tallyhive
