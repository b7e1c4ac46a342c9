/*
 * Builds file URLs by appending a percent-encoded path to a fixed prefix; both prefixes end in a
 * slash, so the encoder drops one leading slash from the path.
 */
#include "export/path_url.h"

namespace tallyhive::PremiereXML {
namespace {

bool keptAsIs(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

void appendEncodedPath(std::string& url, std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    for (char c : path) {
        if (keptAsIs(c)) {
            url += c;
        } else {
            // Where char is signed, a byte from 0x80 up would be negative and index outside `hex`;
            // as unsigned, 0xC3 gives "%C3".
            auto byte = static_cast<unsigned char>(c);
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0x0F];
        }
    }
}

}  // namespace

std::string pathURL(std::string_view path) {
    std::string url;
    // The prefix has 17 characters, and a byte takes at most three.
    url.reserve(17 + path.size() * 3);
    appendPathURL(url, path);
    return url;
}

void appendPathURL(std::string& url, std::string_view path) {
    url += "file://localhost/";
    appendEncodedPath(url, path);
}

void appendFileURL(std::string& url, std::string_view path) {
    url += "file:///";
    appendEncodedPath(url, path);
}

}  // namespace tallyhive::PremiereXML
