#pragma once

#include "export/sequence_layout.h"
#include "export/xml_writer.h"

namespace tallyhive {

// The `<profile>` of an MLT document of `layout`: the session's rate (the NTSC rates as n×1000/1001)
// and the first picture clip's size in square pixels, progressive, BT.709. The MLT project and the
// Kdenlive project share it, so that both play at the same frames.
void writeMltProfile(XmlWriter& xml, const SequenceLayout& layout);

}  // namespace tallyhive
