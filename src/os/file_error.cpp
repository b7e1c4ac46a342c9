/*
 * Gives FileError values an error category of their own, so that they travel in a std::error_code
 * beside the system's errors and still yield a readable message.
 */
#include "os/file_error.h"

#include <string>

namespace tallyhive {
namespace {

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "tallyhive.file"; }
    std::string message(int code) const override {
        switch (static_cast<FileError>(code)) {
        case FileError::notRegularFile: return "Not a regular file";
        case FileError::tooLarge: return "File larger than 512 MiB";
        }
        return "Unknown file error";
    }
};

}  // namespace

const std::error_category& fileErrorCategory() {
    // One shared instance, because error categories compare equal by address.
    static const FileErrorCategory category;
    return category;
}

}  // namespace tallyhive
