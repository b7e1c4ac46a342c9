#include "os/random_bytes.h"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace tallyhive {

void fillRandom(std::span<std::byte> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no random source: identities would collide, so refuse to go on
        }
        filled += static_cast<size_t>(n);
    }
}

}  // namespace tallyhive
