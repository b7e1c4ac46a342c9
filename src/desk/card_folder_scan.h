#pragma once

#include <atomic>
#include <filesystem>

#include "media/folder_contents.h"
#include "media/media_reader.h"

namespace tallyhive {

// How the desk reads a camera folder (the window's DeskModel::FolderScan): MediaReader::scan with
// several files read at once on threads of its own, so cold and slow cards read as fast as the
// command line reads them. A cancelled scan returns at once even while a file never answers; that
// file's thread is left to it and never holds the window's worker pool or its closing.
FolderContents scanCardFolder(const std::filesystem::path& folder, const MediaReader::Progress& progress,
                              const std::atomic<bool>* cancel);

}  // namespace tallyhive
