/*
 * Runs writeNow() on a pool of its own and brings the outcome back to the main thread through a
 * future watcher. wait() blocks on that same future, and writeNow() uses no member, so it can also
 * be called directly.
 */
#include "desk/autosave_writer.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "os/atomic_write.h"

namespace tallyhive {

AutosaveWriter::AutosaveWriter(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
}

AutosaveWriter::~AutosaveWriter() {
    wait();
}

void AutosaveWriter::write(const std::filesystem::path& file, SessionDoc doc, std::function<void(std::error_code)> done) {
    busy_ = true;
    // The job owns copies of the path and the document, so the caller's session may change while
    // it is being encoded.
    running_ = QtConcurrent::run(&pool_, [file, doc = std::move(doc)] { return writeNow(file, doc); });
    auto* watcher = new QFutureWatcher<std::error_code>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done = std::move(done)] {
        const std::error_code error = watcher->future().result();
        watcher->deleteLater();
        // Cleared before the callback, so that `done` may itself start the next write.
        busy_ = false;
        if (done) done(error);
    });
    // Set after connecting, so that a write which ends at once is still reported.
    watcher->setFuture(running_);
}

std::error_code AutosaveWriter::writeNow(const std::filesystem::path& file, const SessionDoc& doc) {
    std::string bytes;
    try {
        bytes = doc.encoded();
    } catch (const SessionEncodeError&) {
        // A time that is not a number: nothing that could be read back is written.
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return writeFileAtomically(file, bytes);
}

void AutosaveWriter::wait() {
    if (running_.isValid()) running_.waitForFinished();
}

}  // namespace tallyhive
