#pragma once

#include <string_view>

#include "version.h"

namespace tallyhive {

namespace AppBrand {
inline constexpr std::string_view name = "Tallyhive";
inline constexpr std::string_view version = buildVersion;
}  // namespace AppBrand

// What the crew must set on every camera before a shoot.
namespace Advice {
inline constexpr std::string_view freeRunTitle = "FREE RUN TIMECODE";
inline constexpr std::string_view freeRun =
    "Set every camera and sound recorder to FREE RUN (or time-of-day) timecode before you start. It must keep "
    "counting when not recording.";
}  // namespace Advice

}  // namespace tallyhive
