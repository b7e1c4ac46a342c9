#pragma once

// The structural checks every xmeml document the exporter writes must pass, against the plans it
// came from; shared by the Premiere writer's own tests and the tests that compare all the writers.

#include <string>
#include <string_view>
#include <vector>

#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "xml_dom.h"

namespace tallyhive::PremiereXML::xmeml_check {

std::string percentDecoded(std::string_view text);
// The name as a parser reads it back: bytes XML cannot carry come back as U+FFFD.
std::string readBack(std::string_view name);
int64_t number(const testing_xml::Element& e, std::string_view child);
int64_t itemNumber(const testing_xml::Element& item);

// Parses the document and checks it against the plans it came from: well-formed, every clip item at
// its clip's place and of its clip's length, every file reference and link resolving, one video item
// (unless sound only) and one audio item per channel for each placed clip, tracks without overlaps.
// Returns the root for further checks.
testing_xml::Element verified(const std::string& text, const SessionDoc& doc, const std::vector<CameraPlan>& plans);

}  // namespace tallyhive::PremiereXML::xmeml_check
