#include "cli/utf8_locale.h"

namespace tallyhive {
namespace {

// Made once and kept for the life of the process, as the C library expects of a locale in use.
locale_t utf8() {
    static const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return made;
}

}  // namespace

Utf8Locale::Utf8Locale() {
    if (locale_t locale = utf8()) previous_ = uselocale(locale);
}

Utf8Locale::~Utf8Locale() {
    if (previous_) uselocale(previous_);
}

}  // namespace tallyhive
