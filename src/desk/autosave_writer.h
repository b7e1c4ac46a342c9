#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <system_error>

#include "session/session_doc.h"

namespace tallyhive {

// Writes the automatic copy off the main thread, one document at a time: encoding and the atomic
// write (with its fsync) take the main thread no time, and a later write never overtakes an earlier
// one. Main thread only; `done` runs on it.
class AutosaveWriter : public QObject {
    Q_OBJECT

public:
    explicit AutosaveWriter(QObject* parent = nullptr);
    ~AutosaveWriter() override;  // waits for the write in progress

    // Not while busy(). `done` gets the outcome once the file is on disk (or not).
    void write(const std::filesystem::path& file, SessionDoc doc, std::function<void(std::error_code)> done);
    bool busy() const { return busy_; }
    // The same write, here and now: encoded, its folder made, written atomically.
    static std::error_code writeNow(const std::filesystem::path& file, const SessionDoc& doc);
    // Until the write in progress is on disk; its `done` still comes later, on the event loop.
    void wait();

private:
    QThreadPool pool_;
    QFuture<std::error_code> running_;
    bool busy_ = false;
};

}  // namespace tallyhive
