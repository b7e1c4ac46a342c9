#pragma once

#include <vector>

#include "live/phone_link.h"
#include "ui/presenters/final_log_notice.h"

namespace tallyhive {

// The phones' final logs as the presenters word them.
inline std::vector<FinalLogPhone> finalLogPhones(const std::vector<AwaitedLog>& logs) {
    std::vector<FinalLogPhone> phones;
    phones.reserve(logs.size());
    for (const AwaitedLog& log : logs)
        phones.push_back(FinalLogPhone{log.name.toStdString(), log.page, log.received, log.missing});
    return phones;
}

}  // namespace tallyhive
