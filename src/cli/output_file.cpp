#include "cli/output_file.h"

#include <filesystem>
#include <system_error>

#include "cli/command_error.h"
#include "os/atomic_write.h"

namespace tallyhive::OutputFile {

std::string resolve(const std::string& target, const std::string& proposedName) {
    if (target == standardOutput) return target;
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) return (std::filesystem::path(target) / proposedName).string();
    return target;
}

std::string fileName(std::string_view sessionName, std::string_view suffix) {
    std::string name(sessionName.empty() ? "Untitled" : sessionName);
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '-';
    return name + std::string(suffix);
}

void write(const std::string& target, std::string_view bytes, std::ostream& out, const std::string& what) {
    if (target == standardOutput) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) throw CommandError::input("Could not write " + what + " to standard output.");
        return;
    }
    if (std::error_code error = writeFileAtomically(target, bytes))
        throw CommandError::input("Could not save " + what + " to " + target + ": " + error.message() + ".");
}

}  // namespace tallyhive::OutputFile
