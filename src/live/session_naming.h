#pragma once

#include <string_view>

namespace tallyhive {

// How a client names the session it joins, in a phone page's hello and in a peer's invitation alike:
// by the session id's own text (upper case, as Uuid writes it), byte for byte. The same id in lower
// case names nothing; whoever reads a join link writes its id that way before sending it.
inline bool namesSession(std::string_view sent, std::string_view served) {
    return !served.empty() && sent == served;
}

}  // namespace tallyhive
