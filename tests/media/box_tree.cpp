/*
 * Turns the bytes of a QuickTime file into a tree of boxes and back, with lookup and construction
 * helpers for changing it in between. parseRange copies all data into the nodes, so the tree
 * doesn't depend on the input buffer. Sizes are not stored: BoxNode::bytes works them out from the
 * contents, innermost first, so an edit deep down corrects every enclosing box.
 */
#include "box_tree.h"

#include <algorithm>
#include <stdexcept>

namespace tallyhive::testing {
namespace {

// Types not listed here stay leaves, and their bytes are written back untouched even if they hold
// boxes.
const std::vector<std::string_view> containerTypes{"moov", "trak", "mdia", "minf", "stbl", "udta",
                                                   "edts", "dinf", "tref", "ilst", "meta"};

uint64_t readBe(std::string_view bytes, size_t at, size_t width) {
    uint64_t v = 0;
    // at() throws when the number runs past the end. The cast to uint8_t keeps bytes from 0x80 up
    // from being sign-extended.
    for (size_t i = 0; i < width; ++i) v = v << 8 | static_cast<uint8_t>(bytes.at(at + i));
    return v;
}

std::vector<BoxNode> parseRange(std::string_view bytes, std::string_view parent) {
    std::vector<BoxNode> out;
    size_t at = 0;
    // `at` never passes the end, because each size is checked before it is added, so the
    // subtraction cannot wrap. A tail of fewer than 8 bytes ends the loop and is not kept.
    while (bytes.size() - at >= 8) {
        uint64_t size = readBe(bytes, at, 4);
        size_t header = 8;
        BoxNode node;
        node.type = std::string(bytes.substr(at + 4, 4));
        if (size == 1) {
            size = readBe(bytes, at + 8, 8);
            header = 16;
            node.largeSize = true;
        } else if (size == 0) {
            size = bytes.size() - at;
            node.sizeZero = true;
        }
        // A size below its header would make the body length wrap around, and one beyond the range
        // would reach into what follows the parent.
        if (size < header || size > bytes.size() - at) throw std::runtime_error("bad box in fixture");
        std::string_view body = bytes.substr(at + header, static_cast<size_t>(size) - header);
        // An ilst's children are items (numbered or named) holding data boxes.
        bool isContainer = std::find(containerTypes.begin(), containerTypes.end(), node.type) != containerTypes.end() ||
                           parent == "ilst";
        if (isContainer) {
            node.container = true;
            size_t skip = 0;
            // ISO meta boxes carry version and flags before their children.
            if (node.type == "meta" && body.size() >= 8 && body.substr(4, 4) != "hdlr") skip = 4;
            node.prefix = std::string(body.substr(0, skip));
            node.children = parseRange(body.substr(skip), node.type);
        } else {
            node.body = std::string(body);
        }
        out.push_back(std::move(node));
        at += static_cast<size_t>(size);
    }
    return out;
}

// The path needs at least one step, since *step is read before the end is tested.
void collect(std::vector<BoxNode>& level, const std::string_view* step, const std::string_view* end,
             std::vector<BoxNode*>& out) {
    for (BoxNode& node : level) {
        if (node.type != *step) continue;
        if (step + 1 == end) out.push_back(&node);
        else collect(node.children, step + 1, end, out);
    }
}

}  // namespace

std::string be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string be32(uint32_t v) { return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v & 0xFFFF)); }
std::string be64(uint64_t v) { return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v)); }

// The header counts towards the size: a 10-byte body gives 18, or 26 in the 64-bit form. If both
// flags are set, largeSize wins.
std::string BoxNode::bytes() const {
    std::string inner = container ? prefix + writeBoxes(children) : body;
    if (largeSize) return be32(1) + type + be64(inner.size() + 16) + inner;
    if (sizeZero) return be32(0) + type + inner;
    return be32(static_cast<uint32_t>(inner.size() + 8)) + type + inner;
}

std::vector<BoxNode> parseBoxes(std::string_view bytes) { return parseRange(bytes, ""); }

std::string writeBoxes(const std::vector<BoxNode>& boxes) {
    std::string out;
    for (const BoxNode& box : boxes) out += box.bytes();
    return out;
}

// The pointers lead into the tree's own vectors; adding or removing boxes in one of those can
// leave them dangling.
std::vector<BoxNode*> findBoxes(std::vector<BoxNode>& top, std::initializer_list<std::string_view> path) {
    std::vector<BoxNode*> out;
    collect(top, path.begin(), path.end(), out);
    return out;
}

BoxNode* child(BoxNode& parent, std::string_view type) {
    for (BoxNode& c : parent.children)
        if (c.type == type) return &c;
    return nullptr;
}

// Follows the first match at each step and doesn't try later siblings. An empty path gives
// `parent` itself.
BoxNode* descendant(BoxNode& parent, std::initializer_list<std::string_view> path) {
    BoxNode* at = &parent;
    for (std::string_view step : path) {
        at = child(*at, step);
        if (!at) return nullptr;
    }
    return at;
}

BoxNode* trackWithHandler(std::vector<BoxNode>& top, std::string_view handler) {
    for (BoxNode* trak : findBoxes(top, {"moov", "trak"})) {
        BoxNode* hdlr = descendant(*trak, {"mdia", "hdlr"});
        // The handler type sits at bytes 8 to 11 of the body, after version, flags and one 4-byte
        // field.
        if (hdlr && hdlr->body.size() >= 12 && std::string_view(hdlr->body).substr(8, 4) == handler) return trak;
    }
    return nullptr;
}

BoxNode leaf(std::string_view type, std::string body) {
    BoxNode node;
    node.type = std::string(type);
    node.body = std::move(body);
    return node;
}

BoxNode container(std::string_view type, std::vector<BoxNode> children, std::string prefix) {
    BoxNode node;
    node.type = std::string(type);
    node.container = true;
    node.children = std::move(children);
    node.prefix = std::move(prefix);
    return node;
}

}  // namespace tallyhive::testing
