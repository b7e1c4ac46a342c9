#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "session/join_secret.h"
#include "session/uuid.h"

namespace tallyhive {

// The join secrets of the sessions this laptop has hosted, kept in the user's settings folder where
// the user alone may read them: a desk that goes live again with a session's log, and the link the
// command prints for it, then let in the phones that scanned the session's code before. Any thread;
// the file is replaced whole, so a reader never sees half of it.
class JoinSecretStore {
public:
    // The newest this many sessions are kept; a crew hosts a few a day.
    static constexpr size_t kept = 200;

    explicit JoinSecretStore(std::filesystem::path file);
    // $XDG_CONFIG_HOME/Tallyhive/join-secrets, else ~/.config/…; empty when neither is known.
    static std::filesystem::path defaultFile();

    // The session's secret: the kept one, else a new one, which is kept. When it cannot be kept,
    // `error` says why and the new secret still serves this run.
    JoinSecret forSession(const Uuid& session, std::error_code& error) const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace tallyhive
