#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "media/read_only_file.h"

namespace tallyhive {

// Bytes read by position, from a file or from memory, so the movie reader can be fed either.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Fills `out` from `offset`; how many bytes came (fewer only at the end), absent on an error.
    virtual std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> out) const = 0;
};

class FileBytes final : public ByteSource {
public:
    explicit FileBytes(const ReadOnlyFile& file) : file_(file) {}
    uint64_t size() const override { return file_.size(); }
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> out) const override {
        return file_.readAt(offset, out);
    }

private:
    const ReadOnlyFile& file_;
};

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> out) const override;

private:
    std::string_view bytes_;
};

}  // namespace tallyhive
