/*
 * Maps each sequence format to its name, file extension, import hint and exporter, and turns names
 * and file names back into formats. The reverse lookups keep no table of their own: they run the
 * forward switches over `kSequenceFormats` and compare, so a format missing from that array can be
 * written but not found by name or extension. Nothing here holds state, and the calls need no
 * order.
 */
#include "export/sequence_format.h"

#include "export/ale.h"
#include "export/fcpxml.h"
#include "export/kdenlive_project.h"
#include "export/mlt_xml.h"
#include "export/otio_json.h"
#include "export/premiere_xml.h"
#include "os/file_name.h"

#include <iterator>

namespace tallyhive {

// The view is of a string literal, so it stays valid for the whole run.
std::string_view formatName(SequenceFormat format) {
    switch (format) {
    case SequenceFormat::xmeml: return "xmeml";
    case SequenceFormat::mlt: return "mlt";
    case SequenceFormat::otio: return "otio";
    case SequenceFormat::kdenlive: return "kdenlive";
    case SequenceFormat::fcpxml: return "fcpxml";
    case SequenceFormat::ale: return "ale";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; extension and
    // export fall back to xmeml as well, so the three agree.
    return "xmeml";
}

// The match is exact, letter case included: "otio" is found, "OTIO" is not.
std::optional<SequenceFormat> formatNamed(std::string_view name) {
    for (SequenceFormat format : kSequenceFormats)
        if (formatName(format) == name) return format;
    return std::nullopt;
}

std::string formatNames() {
    std::string names;
    const size_t count = std::size(kSequenceFormats);
    for (size_t i = 0; i < count; ++i) {
        // The separator goes before each name but the first: with six formats, i = 1 to 4 add a
        // comma and i = 5 adds " or ".
        if (i > 0) names += i + 1 == count ? " or " : ", ";
        names += formatName(kSequenceFormats[i]);
    }
    return names;
}

std::string_view formatExtension(SequenceFormat format) {
    switch (format) {
    case SequenceFormat::xmeml: return "xml";
    case SequenceFormat::mlt: return "mlt";
    case SequenceFormat::otio: return "otio";
    case SequenceFormat::kdenlive: return "kdenlive";
    case SequenceFormat::fcpxml: return "fcpxml";
    case SequenceFormat::ale: return "ale";
    }
    return "xml";
}

std::optional<SequenceFormat> formatOfFile(std::string_view fileName) {
    const std::string extension = lowerExtension(fileName);
    if (extension.empty()) return std::nullopt;
    // Were two formats to share an extension, the earlier in `kSequenceFormats` would win; now
    // "cut.XML" gives "xml" and so xmeml.
    for (SequenceFormat format : kSequenceFormats)
        if (formatExtension(format) == extension) return format;
    return std::nullopt;
}

std::string_view formatHint(SequenceFormat format) {
    switch (format) {
    case SequenceFormat::xmeml: return "In Premiere Pro: File > Import, then choose this file.";
    case SequenceFormat::mlt: return "In Shotcut: File > Open File, then choose this file.";
    case SequenceFormat::otio: return "In DaVinci Resolve: File > Import > Timeline, then choose this file.";
    case SequenceFormat::kdenlive: return "In Kdenlive: File > Open, then choose this file.";
    case SequenceFormat::fcpxml:
        return "In Final Cut Pro: File > Import > XML, then choose this file (DaVinci Resolve: File > Import > Timeline).";
    case SequenceFormat::ale:
        return "In Media Composer: link the clips into a bin, then File > Import this file into it and group by "
               "Auxiliary TC1.";
    }
    // Unlike the name and the extension, an unknown value gets an empty hint.
    return {};
}

std::string exportSequenceAs(SequenceFormat format, const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                             const std::optional<TimeZone>& zone) {
    switch (format) {
    case SequenceFormat::xmeml: return PremiereXML::exportSequence(doc, plans, zone);
    case SequenceFormat::mlt: return MltXml::exportProject(doc, plans, zone);
    case SequenceFormat::otio: return OtioJson::exportTimeline(doc, plans, zone);
    case SequenceFormat::kdenlive: return KdenliveProject::exportProject(doc, plans, zone);
    case SequenceFormat::fcpxml: return Fcpxml::exportDocument(doc, plans, zone);
    case SequenceFormat::ale: return Ale::exportBin(doc, plans, zone);
    }
    return PremiereXML::exportSequence(doc, plans, zone);
}

}  // namespace tallyhive
