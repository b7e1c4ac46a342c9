/*
 * Parses an exported xmeml document and holds it against the camera plans it was made from. The
 * check first indexes the file definitions and clip items by id, then tests references, links and
 * track overlaps, and last looks up the items of each placed clip. That lookup rests on the
 * numbering of the items: a clip owns a block of ten, with the video at the multiple of ten and
 * channel k at k above it. Claimed items are remembered and counted, so an item that no clip
 * accounts for shows up in the final total.
 */
#include "xmeml_check.h"

#include <gtest/gtest.h>

#include "export/xml_writer.h"
#include "time/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace tallyhive::PremiereXML::xmeml_check {

using testing_xml::Element;

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there: "a%20b" becomes "a b", while a percent sign with fewer than
        // two characters after it is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string readBack(std::string_view name) {
    // Going through the real writer and parser gives an expected name the same replacements as the
    // names in the document.
    XmlWriter xml;
    xml.element("n", name);
    auto root = testing_xml::parse(xml.take());
    return root ? root->text : std::string();
}

int64_t number(const Element& e, std::string_view child) {
    auto text = e.childText(child);
    EXPECT_TRUE(text) << e.name << " has no " << child;
    // A missing child is reported and read as -1, so the caller can go on; text that is not a
    // number throws.
    return text ? std::stoll(*text) : -1;
}

int64_t itemNumber(const Element& item) {
    std::string id = item.attribute("id").value_or("");
    EXPECT_EQ(id.rfind("clipitem-", 0), 0u) << id;
    // Nine is the length of "clipitem-", so "clipitem-120" gives 120.
    return std::stoll(id.substr(9));
}

Element verified(const std::string& text, const SessionDoc& doc, const std::vector<CameraPlan>& plans) {
    std::string error;
    auto root = testing_xml::parse(text, &error);
    if (!root) {
        ADD_FAILURE() << "not well-formed: " << error;
        return {};
    }
    EXPECT_EQ(root->name, "xmeml");
    EXPECT_EQ(root->attribute("version"), "4");
    const Element* sequence = root->child("sequence");
    if (!sequence) {
        ADD_FAILURE() << "no sequence";
        return *root;
    }
    EXPECT_EQ(sequence->attribute("id"), "sequence-1");

    // Files: each defined once, every reference to a defined one.
    std::map<std::string, const Element*> definitions;
    for (const Element* file : root->descendants("file")) {
        // A file element without children only refers to a definition elsewhere by its id.
        if (file->children.empty()) continue;
        std::string id = file->attribute("id").value_or("");
        // emplace keeps the first definition of an id. The map points into the tree of `root`,
        // which must stay unchanged while it is in use.
        EXPECT_TRUE(definitions.emplace(id, file).second) << "file defined twice: " << id;
    }
    std::map<int64_t, const Element*> items;
    for (const Element* item : root->descendants("clipitem"))
        EXPECT_TRUE(items.emplace(itemNumber(*item), item).second) << "item twice: " << itemNumber(*item);
    for (auto [n, item] : items) {
        const Element* file = item->child("file");
        if (!file) {
            ADD_FAILURE() << "item " << n << " has no file";
            continue;
        }
        auto definition = definitions.find(file->attribute("id").value_or(""));
        if (definition == definitions.end()) {
            ADD_FAILURE() << "item " << n << " refers to an undefined file";
            continue;
        }
        EXPECT_EQ(definition->second->childText("name"), item->childText("name")) << n;
        bool linksItself = false;
        for (const Element* link : item->childrenNamed("link")) {
            std::string ref = link->childText("linkclipref").value_or("");
            int64_t target = std::stoll(ref.substr(9));
            EXPECT_TRUE(items.count(target)) << "item " << n << " links to missing " << ref;
            linksItself |= target == n;
        }
        // An item's links must include one to the item itself, beside those to its companions.
        EXPECT_TRUE(linksItself) << n;
        EXPECT_EQ(number(*item, "in"), 0);
        EXPECT_EQ(number(*item, "out"), number(*item, "duration"));
    }
    auto urlOf = [&](const Element& item) {
        const Element* file = item.child("file");
        auto definition = definitions.find(file ? file->attribute("id").value_or("") : "");
        if (definition == definitions.end()) return std::string();
        std::string url = definition->second->childText("pathurl").value_or("");
        EXPECT_EQ(url.rfind("file://localhost/", 0), 0u) << url;
        return percentDecoded(url.substr(16));
    };

    const Element* media = sequence->child("media");
    std::set<int64_t> videoItems;
    std::set<int64_t> audioItems;
    if (media) {
        for (const Element* kind : {media->child("video"), media->child("audio")}) {
            if (!kind) continue;
            for (const Element* track : kind->childrenNamed("track")) {
                // Starts afresh on each track, at the lowest value so that the first item may lie
                // anywhere. An item may start exactly where the one before it ends.
                int64_t lastEnd = std::numeric_limits<int64_t>::min();
                for (const Element* item : track->childrenNamed("clipitem")) {
                    (kind->name == "video" ? videoItems : audioItems).insert(itemNumber(*item));
                    EXPECT_GE(number(*item, "start"), lastEnd) << "items of one track overlap";
                    lastEnd = number(*item, "end");
                }
            }
        }
    }

    double origin = doc.startedAt;
    for (const CameraPlan& plan : plans)
        for (const PlacedClip& clip : plan.placed()) origin = std::min(origin, *clip.start);
    // Frames count from this whole second: with a start at 100.4 and a clip at 99.8 the origin is
    // 99, and at 25 fps the clip belongs at frame 20.
    origin = std::floor(origin);
    const double fps = doc.fps.fps();

    // A file is its first camera's: that camera's name is its reel, which multicam tools group by.
    std::map<std::string, std::string> firstCamera;
    // emplace ignores a url it already holds, so a file placed by two cameras keeps the first
    // one's name.
    for (const CameraPlan& plan : plans)
        for (const PlacedClip& clip : plan.placed()) firstCamera.emplace(clip.file.url, plan.camera.name);
    auto reelOf = [&](const Element& item) -> std::optional<std::string> {
        const Element* file = item.child("file");
        auto definition = definitions.find(file ? file->attribute("id").value_or("") : "");
        if (definition == definitions.end()) return std::nullopt;
        const Element* timecode = definition->second->child("timecode");
        const Element* reel = timecode ? timecode->child("reel") : nullptr;
        if (!reel) return std::nullopt;
        return reel->childText("name");
    };

    // Keeps two placements of the same file from both matching one item.
    std::set<int64_t> used;
    int64_t sequenceEnd = 0;
    size_t expectedItems = 0;
    for (const CameraPlan& plan : plans) {
        for (const PlacedClip& clip : plan.placed()) {
            const ClipFile& file = clip.file;
            int64_t start = roundHalfAway((*clip.start - origin) * fps);
            int64_t length = std::max<int64_t>(1, roundHalfAway(file.duration * fps));
            int64_t frames = file.frames >= 1 ? file.frames : length;
            // A file with no channels still needs one audio item, and one with 12 needs 8; this
            // also keeps the channel numbers inside the block of ten.
            int64_t channels = std::clamp<int64_t>(file.audioChannels, 1, 8);
            // Its first item: the video item, or the first channel of a sound file.
            std::optional<int64_t> found;
            for (int64_t n : file.audioOnly ? audioItems : videoItems) {
                const Element& item = *items.at(n);
                int64_t s = number(item, "start");
                if (used.count(n) || n % 10 != (file.audioOnly ? 1 : 0) || item.childText("name") != readBack(file.name()))
                    continue;
                // An item one below means this is the first channel of a clip with picture, not a
                // sound file of its own.
                if (file.audioOnly && items.count(n - 1)) continue;
                // The item may sit up to two frames late if its length holds: a plan for 100 to
                // 150 accepts 101 to 151 and 102 to 152, but not 103 to 153.
                if (s < start || s > start + 2 || number(item, "end") != s + length) continue;
                // The duration is the source file's frame count, which may differ from the length
                // on the timeline.
                if (number(item, "duration") != frames || urlOf(item) != file.url) continue;
                found = n;
                break;
            }
            if (!found) {
                ADD_FAILURE() << "no item for " << file.url << " at frame " << start;
                continue;
            }
            int64_t base = *found - *found % 10;
            const Element& first = *items.at(*found);
            if (file.startTC || file.startTCSeconds)
                EXPECT_EQ(reelOf(first), readBack(firstCamera.at(file.url))) << file.url << ": its camera as its reel";
            else
                EXPECT_EQ(reelOf(first), std::nullopt) << file.url << ": no timecode, so no reel";
            // Takes the end from the document, since a matched item may lie later than planned.
            sequenceEnd = std::max(sequenceEnd, number(first, "end"));
            if (!file.audioOnly) {
                used.insert(base);
                ++expectedItems;
            }
            for (int64_t k = 1; k <= channels; ++k) {
                auto it = items.find(base + k);
                // The number alone is not enough: the item must also lie on an audio track.
                if (it == items.end() || !audioItems.count(base + k)) {
                    ADD_FAILURE() << file.url << " lacks channel " << k;
                    continue;
                }
                used.insert(base + k);
                ++expectedItems;
                EXPECT_EQ(number(*it->second, "start"), number(first, "start"));
                EXPECT_EQ(number(*it->second, "end"), number(first, "end"));
                const Element* source = it->second->child("sourcetrack");
                // A recorder's file set carries each channel in a mono file of its own.
                const bool ofSet = static_cast<size_t>(k) <= file.setFiles.size();
                // With two set files and four channels, channels 1 and 2 are each track 1 of their
                // own file, while 3 and 4 are tracks 3 and 4 of the clip's main file.
                EXPECT_TRUE(source && source->childText("trackindex") == std::to_string(ofSet ? 1 : k));
                EXPECT_EQ(urlOf(*it->second), ofSet ? file.setFiles[static_cast<size_t>(k - 1)] : file.url);
            }
            EXPECT_FALSE(items.count(base + channels + 1)) << file.url << " has too many channels";
        }
    }
    // Catches strays the lookups above never touch, such as an item numbered well past a clip's
    // last channel.
    EXPECT_EQ(items.size(), expectedItems) << "items that belong to no placed clip";
    // With no clips matched the sequence must still be one frame long.
    EXPECT_EQ(number(*sequence, "duration"), std::max<int64_t>(1, sequenceEnd));
    return *root;
}

}  // namespace tallyhive::PremiereXML::xmeml_check
