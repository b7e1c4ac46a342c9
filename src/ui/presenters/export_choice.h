#pragma once

#include <optional>
#include <string>

#include "export/sequence_format.h"

namespace tallyhive {

// The editor a format is for, as the export choice shows it: "PREMIERE PRO", "DAVINCI RESOLVE",
// "KDENLIVE", "SHOTCUT".
std::string exportFormatTitle(SequenceFormat format);

// The choice the window starts with: the format named `lastExportFormat` (a `formatName`);
// xmeml when nothing was stored or the name is none of them.
SequenceFormat initialExportFormat(const std::optional<std::string>& lastExportFormat);

}  // namespace tallyhive
