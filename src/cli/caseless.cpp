/*
 * Lowers text by decoding each character to a wide one, folding it and encoding it again, with an
 * ASCII-only path for bytes that do not decode or when the locale is not active.
 */
#include "cli/caseless.h"

#include <climits>
#include <cwchar>
#include <cwctype>

#include "cli/utf8_locale.h"

namespace tallyhive {

std::string caseless(std::string_view text) {
    const Utf8Locale locale;
    std::string out;
    out.reserve(text.size());
    std::mbstate_t in{};
    for (size_t i = 0; i < text.size();) {
        wchar_t point = 0;
        const size_t length = locale.active() ? std::mbrtowc(&point, text.data() + i, text.size() - i, &in)
                                              : static_cast<size_t>(-1);
        // The failure results of mbrtowc are huge size_t values, so the second test catches them;
        // zero means a NUL. One byte is consumed, so the loop always advances.
        if (length == 0 || length > text.size() - i) {
            in = {};
            const char c = text[i++];
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            continue;
        }
        char bytes[MB_LEN_MAX];
        std::mbstate_t back{};
        const size_t written = std::wcrtomb(bytes, static_cast<wchar_t>(std::towlower(static_cast<wint_t>(point))), &back);
        if (written == static_cast<size_t>(-1)) out.append(text.substr(i, length));
        else out.append(bytes, written);
        i += length;
    }
    return out;
}

}  // namespace tallyhive
