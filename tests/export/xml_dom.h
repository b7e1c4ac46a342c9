#pragma once

// A small read-only tree of an XML document, made with expat, for checking what the exporter wrote.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::testing_xml {

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // character data directly inside, concatenated
    std::vector<Element> children;

    const Element* child(std::string_view childName) const;
    std::vector<const Element*> childrenNamed(std::string_view childName) const;
    // Every element below this one with the name, in document order.
    std::vector<const Element*> descendants(std::string_view descendantName) const;
    // The text of the named child, or absent when there is no such child.
    std::optional<std::string> childText(std::string_view childName) const;
    std::optional<std::string> attribute(std::string_view key) const;
};

// The root element of a well-formed document, or absent with expat's reason in `error`.
std::optional<Element> parse(std::string_view document, std::string* error = nullptr);

}  // namespace tallyhive::testing_xml
