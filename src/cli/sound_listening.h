#pragma once

#include <vector>

#include "cli/progress_line.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"

namespace tallyhive {

// Hears the sound of every clip of the planned cameras (from the signature cache where it can,
// decoding once where not), showing how far it has got, then places and checks the clips by it
// (SyncMap::syncBySound). Nothing to hear with fewer than two cameras: sound compares cameras.
void listenToPlans(std::vector<CameraPlan>& plans, const SessionDoc& doc, ProgressLine& progress);

}  // namespace tallyhive
