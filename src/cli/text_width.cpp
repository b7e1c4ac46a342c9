#include "cli/text_width.h"

#include <cwchar>

#include "cli/utf8_locale.h"

namespace tallyhive {

size_t displayWidth(std::string_view text) {
    const Utf8Locale locale;
    size_t width = 0;
    std::mbstate_t state{};
    for (size_t i = 0; i < text.size();) {
        wchar_t point = 0;
        const size_t length = locale.active() ? std::mbrtowc(&point, text.data() + i, text.size() - i, &state)
                                              : static_cast<size_t>(-1);
        if (length == 0 || length > text.size() - i) {
            // Not UTF-8 here (or no tables to read it with): one column per byte, as an escape shows it.
            state = {};
            const auto byte = static_cast<unsigned char>(text[i]);
            width += (byte < 0x20 || byte == 0x7F) ? 0 : 1;
            ++i;
            continue;
        }
        const int columns = ::wcwidth(point);
        width += columns > 0 ? static_cast<size_t>(columns) : 0;
        i += length;
    }
    return width;
}

}  // namespace tallyhive
