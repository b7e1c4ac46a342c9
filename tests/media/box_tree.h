#pragma once

// A QuickTime file as a tree of boxes, to build variants of writer fixtures: parse, change, write
// back with every size recomputed. Offsets into the media data stay valid as long as the movie box
// comes after it (ffmpeg's default layout).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::testing {

struct BoxNode {
    std::string type;       // four characters
    std::string prefix;     // a container's bytes before its children (a meta box's version and flags)
    std::string body;       // a leaf's bytes
    std::vector<BoxNode> children;
    bool container = false;
    bool largeSize = false;  // written with size 1 and a 64-bit size
    bool sizeZero = false;   // written with size 0 ("to the end"), for a last box

    std::string bytes() const;
};

std::vector<BoxNode> parseBoxes(std::string_view bytes);
std::string writeBoxes(const std::vector<BoxNode>& boxes);

// Every box found by following `path` of types from the top (each step matches all children of that type).
std::vector<BoxNode*> findBoxes(std::vector<BoxNode>& top, std::initializer_list<std::string_view> path);
// The track whose media handler is `handler` ("vide", "tmcd", "soun").
BoxNode* trackWithHandler(std::vector<BoxNode>& top, std::string_view handler);
// The first direct child of `parent` of `type`, or null.
BoxNode* child(BoxNode& parent, std::string_view type);
BoxNode* descendant(BoxNode& parent, std::initializer_list<std::string_view> path);

BoxNode leaf(std::string_view type, std::string body);
BoxNode container(std::string_view type, std::vector<BoxNode> children, std::string prefix = {});

// Big-endian bytes of a number.
std::string be16(uint16_t v);
std::string be32(uint32_t v);
std::string be64(uint64_t v);

}  // namespace tallyhive::testing
