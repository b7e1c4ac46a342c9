/*
 * Builds file names from session names by cutting them into grapheme clusters and replacing the
 * unsuitable ones. The clusters stay separate strings until they are joined, which lets the length
 * limit drop whole characters only.
 */
#include "desk/autosave_name.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace tallyhive {
namespace {

// Linux file systems take at most 255 bytes in one name.
constexpr qsizetype maxFileNameBytes = 255;

// Expects a cluster that is not empty. A character beyond U+FFFF takes two UTF-16 units, which are
// joined first because half a pair would not pass as a letter.
bool keeps(const QString& cluster) {
    if (cluster == QLatin1String(" ") || cluster == QLatin1String("-")) return true;
    char32_t first = cluster.at(0).unicode();
    if (cluster.at(0).isHighSurrogate() && cluster.size() > 1 && cluster.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(cluster.at(0), cluster.at(1));
    return QChar::isLetterOrNumber(first);
}

// The safe name's characters, each as UTF-8.
std::vector<std::string> safeCharacters(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    std::vector<std::string> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end <= start) continue;
        const QString cluster = text.mid(start, end - start);
        // Bytes that are not UTF-8 arrive as replacement characters, which are symbols: hyphens too.
        if (keeps(cluster))
            out.push_back(cluster.toStdString());
        else
            out.emplace_back("-");
        start = end;
    }
    return out;
}

}  // namespace

std::string safeName(std::string_view name) {
    std::string out;
    for (const std::string& c : safeCharacters(name)) out += c;
    return out;
}

std::string autosaveFileName(const SessionDoc& doc) {
    // Built first so that its bytes are reserved: a space, 4 id characters, a dot and 9 letters
    // make 15, leaving 240 for the name.
    const std::string tail =
        " " + doc.id.string().substr(0, 4) + "." + std::string(SessionDoc::fileExtension);
    std::string safe;
    for (const std::string& c : safeCharacters(doc.name)) {
        // With 239 bytes used, a two-byte letter would give 256 in all, so the loop ends. It does
        // not look for a shorter character further on, so the result stays a prefix of the safe
        // name.
        if (static_cast<qsizetype>(safe.size() + c.size() + tail.size()) > maxFileNameBytes) break;
        safe += c;
    }
    return safe + tail;
}

}  // namespace tallyhive
