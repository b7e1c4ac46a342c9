/*
 * Keeps sound signatures in a folder, one entry per sound file, and returns one only while the
 * file's stat data still matches. Storing builds a key from the file's present state and writes it
 * with the signature; finding builds the key afresh and lets the decoder compare it with the
 * stored one. The entry's name depends on the path alone, so a changed file still reaches its old
 * entry, rejects it, and overwrites it at the next store.
 */
#include "audio/signature_cache.h"

#include "bytes/byte_cursor.h"
#include "os/atomic_write.h"
#include "os/read_file.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>

namespace tallyhive::Audio {
namespace {

// "THSG", then the format's version: a reader takes only the version it writes.
constexpr std::string_view kMagic = "THSG";
// Raise this whenever the layout or the meaning of the stored values changes; decode() then treats
// older entries as absent.
constexpr uint32_t kVersion = 1;
// Far above a day of sound (170 M samples), so that a damaged count cannot ask for all memory.
constexpr uint64_t kMostSamples = uint64_t{24} * 3600 * SoundSignature::sampleRate;

// Serves both as entry name and as checksum, so changing either constant makes existing entries
// unreachable.
uint64_t fnv1a(std::string_view bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Shifting byte by byte fixes the order whatever the host's: 0x01020304 is written as 04 03 02 01.
void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putLe64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// What identifies a file's present content without reading it: path, size and modification time,
// then the channel left out of the signature. Entries written before channels were left out end at
// the time, and so stay valid for a signature of all channels and for none other.
std::optional<std::string> keyOf(const std::filesystem::path& file, std::optional<int64_t> leftOut) {
    struct stat status{};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::string key = file.string();
    // A path cannot contain a zero byte, so this one marks clearly where the binary fields begin.
    key.push_back('\0');
    putLe64(key, static_cast<uint64_t>(status.st_size));
    putLe64(key, static_cast<uint64_t>(status.st_mtim.tv_sec));
    putLe64(key, static_cast<uint64_t>(status.st_mtim.tv_nsec));
    // Channel 0 still appends eight zero bytes, so its key differs from that of a full mix.
    if (leftOut) putLe64(key, static_cast<uint64_t>(*leftOut));
    return key;
}

}  // namespace

std::optional<std::filesystem::path> SignatureCache::defaultFolder() {
    // An unset, empty or relative value falls through to HOME.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "tallyhive" / "sound";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".cache" / "tallyhive" / "sound";
    return std::nullopt;
}

std::filesystem::path SignatureCache::entryOf(const std::string& path) const {
    // Sixteen digits, the suffix and the terminator take 21 bytes. Paths with equal hashes share
    // an entry, which the stored key tells apart.
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.sig", static_cast<unsigned long long>(fnv1a(path)));
    return folder_ / name;
}

std::string SignatureCache::encode(const std::string& key, const SoundSignature& signature) {
    std::string out(kMagic);
    putLe32(out, kVersion);
    putLe32(out, static_cast<uint32_t>(key.size()));
    out += key;
    putLe64(out, signature.samples.size());
    putLe64(out, signature.onsets.size());
    for (int16_t s : signature.samples) {
        // Through unsigned, -2 becomes 0xFFFE and is stored as FE FF.
        const auto u = static_cast<uint16_t>(s);
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    for (float onset : signature.onsets) {
        uint32_t bits;
        std::memcpy(&bits, &onset, sizeof bits);
        putLe32(out, bits);
    }
    // The sum is computed before its own bytes are appended, so it covers everything ahead of it.
    putLe64(out, fnv1a(out));
    return out;
}

std::optional<SoundSignature> SignatureCache::decode(std::string_view bytes, const std::string& key) {
    // Without this, the unsigned subtraction below would wrap.
    if (bytes.size() < 8) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    ByteCursor cursor(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    uint32_t version = 0, keyLength = 0;
    std::string_view storedKey;
    uint64_t samples = 0, onsets = 0;
    if (!cursor.skipIf(kMagic) || !cursor.readLe32(version) || version != kVersion || !cursor.readLe32(keyLength) ||
        !cursor.readText(keyLength, storedKey) || storedKey != key || !cursor.readLe64(samples) ||
        !cursor.readLe64(onsets))
        return std::nullopt;
    // Bounding the counts first keeps the size sum below from overflowing.
    if (samples > kMostSamples || onsets != samples / SoundSignature::samplesPerStep) return std::nullopt;
    // The exact length must match before anything is allocated, which is also why the reads in the
    // loops below go unchecked.
    if (cursor.remaining() != samples * 2 + onsets * 4 + 8) return std::nullopt;

    SoundSignature signature;
    signature.samples.resize(samples);
    for (int16_t& s : signature.samples) {
        uint16_t u = 0;
        cursor.readLe16(u);
        s = static_cast<int16_t>(u);
    }
    signature.onsets.resize(onsets);
    for (float& onset : signature.onsets) {
        uint32_t bits = 0;
        cursor.readLe32(bits);
        std::memcpy(&onset, &bits, sizeof bits);
        if (!std::isfinite(onset) || onset < 0) return std::nullopt;
    }
    uint64_t sum = 0;
    // Nothing decoded is returned until the sum over all preceding bytes agrees.
    if (!cursor.readLe64(sum) || sum != fnv1a(body)) return std::nullopt;
    return signature;
}

std::optional<SoundSignature> SignatureCache::find(const std::filesystem::path& file,
                                                   std::optional<int64_t> leftOut) const {
    const std::optional<std::string> key = keyOf(file, leftOut);
    if (!key) return std::nullopt;
    std::error_code error;
    const std::optional<std::string> bytes = readWholeFile(entryOf(file.string()), error);
    if (!bytes) return std::nullopt;
    return decode(*bytes, *key);
}

bool SignatureCache::store(const std::filesystem::path& file, std::optional<int64_t> leftOut,
                           const SoundSignature& signature) const {
    const std::optional<std::string> key = keyOf(file, leftOut);
    if (!key) return false;
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder_, error);
    if (error) return false;
    return !writeFileAtomically(entryOf(file.string()), encode(*key, signature));
}

}  // namespace tallyhive::Audio
