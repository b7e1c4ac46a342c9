/*
 * Builds a table of files in memory and answers requests from it by exact name, so a requested
 * name is compared with known keys and not turned into a path. PhonePageResources::fromFolder()
 * fills the table from one folder and then adds the generated style sheet. The pointers find()
 * gives out lead into the table, so they hold while that table is left as it is.
 */
#include "live/phone_page_resources.h"

#include "bytes/ascii.h"
#include "chart/palette.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tallyhive {
namespace {

// The page is small; anything far larger in its folder is not part of it.
constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

// Each capital gets its own dash: "recRed" becomes "rec-red", and a leading capital would give a
// leading dash.
QByteArray kebab(const char* name) {
    QByteArray out;
    for (const char* c = name; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') {
            out += '-';
            out += lowerAscii(*c);
        } else {
            out += *c;
        }
    }
    return out;
}

}  // namespace

PhonePageResources PhonePageResources::fromFolder(const QString& folder) {
    PhonePageResources out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A file skipped here or below is simply missing from the table, so a request for it ends
        // like one for an unknown name.
        if (entry.size() > maxFileBytes) continue;
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        out.files_[entry.fileName().toStdString()] = {file.readAll(), contentType(entry.fileName())};
    }
    // Stored after the folder's files, so it replaces a palette.css found there.
    out.files_["palette.css"] = {paletteCss(), contentType(QStringLiteral("palette.css"))};
    return out;
}

const PhonePageResources::File* PhonePageResources::find(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

QByteArray PhonePageResources::paletteCss() {
    QByteArray css = "/* The desk's palette, made from the same table as the window's colours. */\n:root {\n";
    for (const Palette::Entry& entry : Palette::entries)
        css += "  --" + kebab(entry.name) + ": " + QByteArray::fromStdString(entry.colour.hex()) + ";\n";
    css += "}\n";
    return css;
}

QByteArray PhonePageResources::contentType(const QString& name) {
    static const std::map<QString, QByteArray> types = {
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("js"), "text/javascript; charset=utf-8"},
        {QStringLiteral("mjs"), "text/javascript; charset=utf-8"},
        {QStringLiteral("css"), "text/css; charset=utf-8"},
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("webmanifest"), "application/manifest+json"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
    };
    // suffix() is what follows the last dot, so "app.min.js" is looked up as "js" and "LOGO.PNG"
    // as "png". A name without a dot gives an empty suffix and falls to the binary type.
    auto it = types.find(QFileInfo(name).suffix().toLower());
    return it == types.end() ? QByteArray("application/octet-stream") : it->second;
}

}  // namespace tallyhive
