/*
 * Builds a tree of elements from an XML document with expat and answers simple searches on it.
 * parse hands expat the whole text in one call; onStart, onText and onEnd fill the tree, using a
 * stack of open elements to know where they are. The searches return pointers into the tree, so it
 * must outlive them and stay unchanged.
 */
#include "xml_dom.h"

#include <expat.h>

#include <functional>
#include <limits>

namespace tallyhive::testing_xml {

const Element* Element::child(std::string_view childName) const {
    for (const Element& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

std::vector<const Element*> Element::childrenNamed(std::string_view childName) const {
    std::vector<const Element*> found;
    for (const Element& c : children)
        if (c.name == childName) found.push_back(&c);
    return found;
}

std::vector<const Element*> Element::descendants(std::string_view descendantName) const {
    std::vector<const Element*> found;
    std::function<void(const Element&)> walk = [&](const Element& e) {
        for (const Element& c : e.children) {
            // Adding an element before walking its children is what gives document order.
            if (c.name == descendantName) found.push_back(&c);
            walk(c);
        }
    };
    walk(*this);
    return found;
}

std::optional<std::string> Element::childText(std::string_view childName) const {
    if (const Element* c = child(childName)) return c->text;
    return std::nullopt;
}

std::optional<std::string> Element::attribute(std::string_view key) const {
    auto it = attributes.find(std::string(key));
    if (it == attributes.end()) return std::nullopt;
    return it->second;
}

namespace {

struct Builder {
    Element root;
    // These pointers stay valid while the tree grows: only the children of the innermost open
    // element are extended, and any siblings moved by that are already closed and off the stack.
    std::vector<Element*> open;
};

void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* builder = static_cast<Builder*>(data);
    Element* element;
    if (builder->open.empty()) {
        element = &builder->root;
    } else {
        element = &builder->open.back()->children.emplace_back();
    }
    element->name = name;
    // expat passes names and values in turn, ended by a null pointer.
    for (size_t i = 0; attributes[i]; i += 2) element->attributes[attributes[i]] = attributes[i + 1];
    builder->open.push_back(element);
}

void onEnd(void* data, const XML_Char*) { static_cast<Builder*>(data)->open.pop_back(); }

void onText(void* data, const XML_Char* text, int length) {
    auto* builder = static_cast<Builder*>(data);
    // expat may deliver one run of text in several calls, so the pieces are appended.
    if (!builder->open.empty()) builder->open.back()->text.append(text, static_cast<size_t>(length));
}

}  // namespace

std::optional<Element> parse(std::string_view document, std::string* error) {
    if (document.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    Builder builder;
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    // XML_TRUE marks the input as complete, which makes an unclosed element an error.
    bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
    // The reason and line are read from the parser, so this has to come before it is freed.
    if (!ok && error)
        *error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    if (!ok) return std::nullopt;
    return std::move(builder.root);
}

}  // namespace tallyhive::testing_xml
