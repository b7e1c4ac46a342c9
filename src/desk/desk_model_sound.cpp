#include "desk/desk_model.h"

#include "syncmap/listening.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace tallyhive {

// The hearing of one file. The worker only reads the clip and the cancel flag; the main thread sets
// the flag and reads the rest, which never changes once the job is made.
struct DeskModel::HearJob {
    ToHear file;
    std::atomic<bool> cancel{false};
};

// One placing by sound of the plans as they were planned. Nothing in it changes once it is made;
// the sounds are shared with the model's `heard_`, which never changes a sound it holds.
struct DeskModel::MatchJob {
    PlanList from;
    SessionDoc doc;
    std::vector<std::pair<std::string, std::shared_ptr<const Audio::FileSound>>> sounds;
};

namespace {

// What the window shows of newer plans until their match lands: a clip planned as it was when last
// matched keeps what that match found of it, rather than falling back to NOT PLACED meanwhile; a
// camera planned the same keeps its warnings too. Whatever was planned otherwise shows as planned.
DeskModel::PlanList keptFromLastMatch(DeskModel::PlanList plans, const DeskModel::PlanList& from,
                                      const DeskModel::PlanList& to) {
    for (CameraPlan& plan : plans) {
        auto was = std::find_if(from.begin(), from.end(),
                                [&](const CameraPlan& p) { return p.camera.id == plan.camera.id; });
        auto found = std::find_if(to.begin(), to.end(),
                                  [&](const CameraPlan& p) { return p.camera.id == plan.camera.id; });
        if (was == from.end() || found == to.end()) continue;
        if (plan.clips == was->clips && plan.warnings == was->warnings) {
            plan.clips = found->clips;
            plan.warnings = found->warnings;
            continue;
        }
        std::map<std::string_view, const PlacedClip*> before, after;
        for (const PlacedClip& clip : was->clips) before.emplace(clip.file.url, &clip);
        for (const PlacedClip& clip : found->clips) after.emplace(clip.file.url, &clip);
        for (PlacedClip& clip : plan.clips) {
            auto b = before.find(clip.file.url);
            auto a = after.find(clip.file.url);
            if (b != before.end() && a != after.end() && *b->second == clip) clip = *a->second;
        }
    }
    return plans;
}

bool isUnder(const std::string& url, const std::string& prefix) {
    return url.rfind(prefix, 0) == 0;
}

}  // namespace

void DeskModel::listen() {
    if (!doc_ || preview_) return;
    PlanList plans = cameraPlans();
    if (!SyncMap::Listening::worthHearing(plans)) {
        planned_ = std::move(plans);
        queueUnheard({});
        matchWanted_ = false;
        holding_ = false;
        endHearingWhenDone();
        return;
    }
    queueUnheard(plans);
    planned_ = std::move(plans);
    holding_ = false;
    if (matched_ && matched_->stands && matched_->from == *planned_) {
        // Planned as the last match found them: its result still stands.
        matchWanted_ = false;
        showPlans(matched_->to);
    } else {
        matchWanted_ = true;
        if (matched_) {
            holding_ = true;
            showPlans(keptFromLastMatch(*planned_, matched_->from, matched_->to));
        }
    }
    hearNext();
    matchWhenHeard();
    endHearingWhenDone();
}

void DeskModel::queueUnheard(const PlanList& plans) {
    struct Planned {
        const PlacedClip* clip;
        const Uuid* camera;
    };
    std::map<std::string_view, Planned> planned;
    for (const CameraPlan& plan : plans) {
        // A camera being read is planned again once read: its files may not be these.
        if (reading_.count(plan.camera.id)) continue;
        for (const PlacedClip& clip : plan.clips)
            if (SyncMap::Listening::heard(clip)) planned.emplace(clip.file.url, Planned{&clip, &plan.camera.id});
    }
    auto uncount = [this](const Uuid& camera) {
        auto shown = hearing_.find(camera);
        if (shown == hearing_.end()) return;
        if (--shown->second.total <= 0 && shown->second.done <= 0) hearing_.erase(shown);
    };
    std::erase_if(toHear_, [&](ToHear& queued) {
        auto now = planned.find(queued.clip.file.url);
        if (now == planned.end() || *now->second.camera != queued.camera) {
            uncount(queued.camera);
            return true;
        }
        queued.clip = *now->second.clip;
        planned.erase(now);
        return false;
    });
    if (hearingNow_) planned.erase(hearingNow_->file.clip.file.url);
    // In plan order, as the window lists them.
    for (const CameraPlan& plan : plans)
        for (const PlacedClip& clip : plan.clips) {
            auto wanted = planned.find(clip.file.url);
            if (wanted == planned.end() || wanted->second.clip != &clip) continue;
            if (!heard_.count(clip.file.url)) {
                ++hearing_[*wanted->second.camera].total;
                toHear_.push_back(ToHear{clip, *wanted->second.camera});
            }
            planned.erase(wanted);
        }
}

void DeskModel::hearNext() {
    if (hearingNow_ || toHear_.empty()) return;
    auto job = std::make_shared<HearJob>();
    job->file = std::move(toHear_.front());
    toHear_.pop_front();
    hearingNow_ = job;

    auto* watcher = new QFutureWatcher<Audio::FileSound>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job] {
        finishHearing(job, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([job, listening = listening_]() -> Audio::FileSound {
        return listening.hear(job->file.clip.file, &job->cancel);
    }));
}

void DeskModel::finishHearing(const std::shared_ptr<HearJob>& job, Audio::FileSound sound) {
    // A job stopped, forgotten or of a closed session may bring half a file, or a file since changed.
    if (job != hearingNow_) return;
    hearingNow_.reset();
    heard_[job->file.clip.file.url] = std::make_shared<const Audio::FileSound>(std::move(sound));
    if (auto shown = hearing_.find(job->file.camera); shown != hearing_.end()) ++shown->second.done;
    hearNext();
    matchWhenHeard();
    endHearingWhenDone();
    emit changed();
}

void DeskModel::matchWhenHeard() {
    if (matching_ || !matchWanted_ || hearingNow_ || !toHear_.empty() || !planned_ || !doc_) return;
    matchWanted_ = false;
    auto job = std::make_shared<MatchJob>();
    job->from = *planned_;
    job->doc = *doc_;
    for (const CameraPlan& plan : job->from)
        for (const PlacedClip& clip : plan.clips)
            if (auto sound = heard_.find(clip.file.url); sound != heard_.end())
                job->sounds.emplace_back(sound->first, sound->second);
    matching_ = job;

    auto* watcher = new QFutureWatcher<std::optional<PlanList>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job] {
        finishMatching(job, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([job]() -> std::optional<PlanList> {
        try {
            SyncMap::ClipSounds sounds;
            for (const auto& [url, sound] : job->sounds) sounds.emplace(url, *sound);
            PlanList plans = job->from;
            if (!SyncMap::Listening::place(plans, job->doc, sounds)) return std::nullopt;
            return plans;
        } catch (const std::exception&) {
            // No memory even to gather the sounds: the plans stay as planned.
            return std::nullopt;
        }
    }));
}

void DeskModel::finishMatching(const std::shared_ptr<MatchJob>& job, std::optional<PlanList> placed) {
    if (job != matching_) return;
    matching_.reset();
    if (!planned_ || job->from != *planned_) {
        // Replanned meanwhile: this match is of plans no longer planned; the newest get their own.
        matchWhenHeard();
        endHearingWhenDone();
        emit changed();
        return;
    }
    matched_ = Matched{job->from, placed ? std::move(*placed) : job->from};
    holding_ = false;
    matchWanted_ = false;
    showPlans(matched_->to);
    endHearingWhenDone();
    emit changed();
}

void DeskModel::showPlans(const PlanList& plans) {
    for (const CameraPlan& plan : plans)
        if (auto shown = plans_.find(plan.camera.id); shown != plans_.end()) shown->second = plan;
}

void DeskModel::endHearingWhenDone() {
    if (!hearingNow_ && toHear_.empty() && !matching_) hearing_.clear();
}

void DeskModel::forgetHeard(const std::filesystem::path& folder) {
    std::string prefix = folder.string();
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::erase_if(heard_, [&](const auto& entry) { return isUnder(entry.first, prefix); });
    if (matched_) {
        // A match made with those sounds no longer stands for plans planned the same.
        const bool usedThem =
            std::any_of(matched_->from.begin(), matched_->from.end(), [&](const CameraPlan& plan) {
                return std::any_of(plan.clips.begin(), plan.clips.end(),
                                   [&](const PlacedClip& clip) { return isUnder(clip.file.url, prefix); });
            });
        if (usedThem) matched_->stands = false;
    }
    // What is being heard or waits there is heard again, if still planned, once the folder is read.
    auto uncount = [this](const ToHear& file) {
        if (auto shown = hearing_.find(file.camera); shown != hearing_.end()) --shown->second.total;
    };
    std::erase_if(toHear_, [&](const ToHear& queued) {
        if (!isUnder(queued.clip.file.url, prefix)) return false;
        uncount(queued);
        return true;
    });
    if (hearingNow_ && isUnder(hearingNow_->file.clip.file.url, prefix)) {
        hearingNow_->cancel = true;
        uncount(hearingNow_->file);
        hearingNow_.reset();
    }
    std::erase_if(hearing_, [](const auto& shown) { return shown.second.total <= 0; });
    hearNext();
    endHearingWhenDone();
}

void DeskModel::cancelListening() {
    if (hearingNow_) hearingNow_->cancel = true;
    hearingNow_.reset();
    toHear_.clear();
    hearing_.clear();
    // A match under way cannot be stopped; what it brings is left unseen.
    matching_.reset();
    matchWanted_ = false;
    if (holding_ && planned_) showPlans(*planned_);
    holding_ = false;
}

void DeskModel::forgetSound() {
    cancelListening();
    heard_.clear();
    planned_.reset();
    matched_.reset();
}

void DeskModel::stopListening() {
    if (!hearingNow_ && toHear_.empty() && !matching_ && !holding_) return;
    cancelListening();
    emit changed();
}

}  // namespace tallyhive
