#pragma once

#include <vector>

#include "media/clip_file.h"

namespace tallyhive {

// Recorders that split a take into one mono WAV file per track write a file set: the same name stem
// with "_1", "_2" … (Sound Devices) or "_Tr1", "_Tr2" … (Zoom), or files whose iXML names one family
// (FILE_SET's FAMILY_UID) or one file identifier. Each set becomes one clip of several channels.
namespace FileSets {

// `clips` with every file set joined into one record: the first file's, its `setFiles` listing every
// member in channel order (by the number of the name, else the iXML's place in the set), its channels
// counted over them and its track names taken from each member's; the LTC one member carries, on its
// channel of the set. Members must be mono sound files of one folder, rate, length and start; a file
// that differs stays a clip of its own. A set stands where its first file stood; other clips keep
// their order. Pure: it touches no file.
std::vector<ClipFile> join(std::vector<ClipFile> clips);

}  // namespace FileSets
}  // namespace tallyhive
