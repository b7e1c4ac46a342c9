#include "media/proxy_files.h"
#include "media/media_reader.h"

#include <gtest/gtest.h>

#include "media_fixtures.h"

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

std::vector<std::string> relative(const std::vector<std::string>& paths, const fs::path& root) {
    std::vector<std::string> names;
    for (const std::string& path : paths)
        names.push_back("proxies/" + fs::path(path).lexically_relative(root).string());
    return names;
}

std::vector<std::string> namesOf(const std::vector<ClipFile>& clips, const fs::path& root) {
    std::vector<std::string> paths;
    for (const ClipFile& clip : clips) paths.push_back(clip.url);
    return relative(paths, root);
}

TEST(ProxyFiles, TheCamerasProxyLayoutsAreLeftOutAndCounted) {
    const fs::path card = freshFolder("proxies");
    const fs::path& movie = writerFixture("plain.mp4");
    auto put = [&](const std::string& path) {
        fs::create_directories((card / path).parent_path());
        fs::copy_file(movie, card / path);
    };
    // Sony XAVC S and XAVC: proxies in Sub beside Clip.
    put("PRIVATE/M4ROOT/CLIP/C0001.MP4");
    put("PRIVATE/M4ROOT/SUB/C0001S03.MP4");
    put("XDROOT/Clip/A001C001_250101AB.MP4");
    put("XDROOT/Sub/A001C001_250101ABS03.MP4");
    // A "_Proxy" name beside its clip, and one whose clip is not on the card.
    put("DCIM/A002C004.MP4");
    put("DCIM/A002C004_Proxy.MP4");
    put("DCIM/A002C009_PROXY.mov");
    // A proxy folder beside the clips it mirrors; a file there with no twin is a clip.
    put("B001.MOV");
    put("Proxy/B001.MOV");
    put("Proxy/B002.MOV");
    // GoPro: the low-resolution twin and the thumbnail.
    put("DCIM/100GOPRO/GX010001.MP4");
    put("DCIM/100GOPRO/GX010001.LRV");
    writeFile(card / "DCIM/100GOPRO/GX010001.THM", "\xFF\xD8\xFF\xE0 not much of a thumbnail");
    // A folder named Sub without a Clip beside it is anyone's folder, and the folder the card was
    // copied into is the user's whatever its name ("proxies").
    put("Interviews/Sub/I001.MP4");

    const FolderContents found = MediaReader::scan(card);
    EXPECT_EQ(namesOf(found.clips, card),
              (std::vector<std::string>{"proxies/B001.MOV", "proxies/DCIM/100GOPRO/GX010001.MP4",
                                        "proxies/DCIM/A002C004.MP4", "proxies/Interviews/Sub/I001.MP4",
                                        "proxies/PRIVATE/M4ROOT/CLIP/C0001.MP4", "proxies/Proxy/B002.MOV",
                                        "proxies/XDROOT/Clip/A001C001_250101AB.MP4"}));
    EXPECT_EQ(relative(found.proxies, card),
              (std::vector<std::string>{"proxies/DCIM/100GOPRO/GX010001.LRV",
                                        "proxies/DCIM/A002C004_Proxy.MP4", "proxies/DCIM/A002C009_PROXY.mov",
                                        "proxies/PRIVATE/M4ROOT/SUB/C0001S03.MP4", "proxies/Proxy/B001.MOV",
                                        "proxies/XDROOT/Sub/A001C001_250101ABS03.MP4"}));
    EXPECT_TRUE(found.unreadable.empty());
    EXPECT_EQ(
        unreadableWarning(found),
        "6 proxy files were left out: GX010001.LRV, A002C004_Proxy.MP4, A002C009_PROXY.mov and 3 more.");
}

}  // namespace
}  // namespace tallyhive
