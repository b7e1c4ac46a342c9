/*
 * Names each export format by its editor and picks the format the window starts with.
 */
#include "ui/presenters/export_choice.h"

namespace tallyhive {

std::string exportFormatTitle(SequenceFormat format) {
    switch (format) {
    case SequenceFormat::xmeml: return "PREMIERE PRO";
    case SequenceFormat::mlt: return "SHOTCUT";
    case SequenceFormat::otio: return "DAVINCI RESOLVE";
    case SequenceFormat::kdenlive: return "KDENLIVE";
    case SequenceFormat::fcpxml: return "FINAL CUT PRO";
    case SequenceFormat::ale: return "AVID MEDIA COMPOSER";
    }
    // Reached only by a value outside the enum.
    return "PREMIERE PRO";
}

SequenceFormat initialExportFormat(const std::optional<std::string>& lastExportFormat) {
    if (!lastExportFormat) return SequenceFormat::xmeml;
    // A stored name that formatNamed() does not know falls back to xmeml instead of failing.
    return formatNamed(*lastExportFormat).value_or(SequenceFormat::xmeml);
}

}  // namespace tallyhive
