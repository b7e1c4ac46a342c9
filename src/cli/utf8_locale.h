#pragma once

#include <locale.h>

namespace tallyhive {

// The C library's UTF-8 locale (C.UTF-8, which every Debian system has) made current for this
// thread while the object lives, so that its Unicode tables (character widths, letter case) serve
// whatever locale the user runs in. `active()` is false when the system has no such locale; the
// callers then treat every character as ASCII would be treated.
class Utf8Locale {
public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

    bool active() const { return previous_ != nullptr; }

private:
    locale_t previous_ = nullptr;
};

}  // namespace tallyhive
