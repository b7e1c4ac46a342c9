#pragma once

#include <vector>

#include "cli/progress_line.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"

namespace tallyhive {

// Hears the clips of the planned cameras that SyncMap::Listening says are heard, as it hears them,
// showing how far it has got, then places and checks the clips by their sound. Nothing to hear with
// fewer than two cameras: sound compares cameras.
void listenToPlans(std::vector<CameraPlan>& plans, const SessionDoc& doc, ProgressLine& progress);

}  // namespace tallyhive
