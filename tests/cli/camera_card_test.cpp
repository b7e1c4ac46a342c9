// Camera cards as the tallyhive program reads them, beyond one file per take: the proxies cameras
// write beside their clips.

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/json_value.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// The demo's CAM A card copied with the proxy its camera writes into Sub beside Clip.
fs::path cardWithProxy() {
    static const fs::path card = [] {
        const fs::path copy = freshFolder("proxy card") / "CAM A";
        fs::copy(demoShoot() / "CAM A", copy, fs::copy_options::recursive);
        fs::create_directories(copy / "PRIVATE/M4ROOT/SUB");
        fs::copy_file(copy / "PRIVATE/M4ROOT/CLIP/C0002.MP4", copy / "PRIVATE/M4ROOT/SUB/C0002S03.MP4");
        return copy;
    }();
    return card;
}

TEST(CameraCard, AProxyIsLeftOutAndSaidNotPlacedASecondTime) {
    Outcome plan = tallyhive(Words{"plan"} + demoLogs() +
                             Words{"--camera", "CAM A=" + cardWithProxy().string(), "--no-audio"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_NE(plan.out.find("  ! 1 proxy file was left out: C0002S03.MP4.\n"), std::string::npos) << plan.out;
    EXPECT_EQ(plan.out.find("C0002S03.MP4  "), std::string::npos) << "no row for the proxy\n" << plan.out;
    EXPECT_NE(plan.out.find("3 OF 3 CLIPS PLACED"), std::string::npos) << plan.out;

    Outcome probe = tallyhive({"probe", "--json", cardWithProxy().string()});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.err.find(": 1 proxy file was left out: C0002S03.MP4.\n"), std::string::npos) << probe.err;
    std::optional<JsonValue> clips = parseJson(probe.out);
    ASSERT_TRUE(clips);
    ASSERT_EQ(clips->array.size(), 4u);
    const JsonValue& proxy = clips->array.back();
    EXPECT_EQ(proxy.keys(), (std::vector<std::string>{"path", "url", "name", "proxy"}));
    EXPECT_EQ(proxy["name"].string, "C0002S03.MP4");
    EXPECT_TRUE(proxy["proxy"].boolean);
}

}  // namespace
}  // namespace tallyhive::testing
