#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace tallyhive {

// The fixed set of files the phone page is made of, by the name it is served under: every file of a
// folder (the page's files compiled into the program) and the style sheet of the palette's colours.
// Read once; a request names one of them or nothing.
class PhonePageResources {
public:
    struct File {
        QByteArray bytes;
        QByteArray contentType;
    };

    PhonePageResources() = default;
    // Every file directly in `folder` (a resource path ":/…" or a folder on disk), and palette.css.
    static PhonePageResources fromFolder(const QString& folder);

    // The file served as `name` (no "/" in it); absent for any other name.
    const File* find(const std::string& name) const;
    size_t size() const { return files_.size(); }

    // The palette as CSS custom properties on :root, one per entry, named in kebab-case ("--rec-red").
    static QByteArray paletteCss();
    // The type to announce for a file called `name`.
    static QByteArray contentType(const QString& name);

private:
    std::map<std::string, File> files_;
};

}  // namespace tallyhive
