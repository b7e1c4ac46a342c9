/*
 * Reads the text in one forward pass over its lines, each section check moving the same line index
 * on, so the checks have to stay in the order of the file. The first broken rule throws a Fault;
 * the catch at the end of `read` turns it into an absent result and a message, and the half-filled
 * bin is dropped. `split` serves twice, cutting the text into lines and the lines into
 * tab-separated fields.
 */
#include "ale_reader.h"

#include <regex>
#include <set>
#include <stdexcept>

namespace tallyhive::testing_ale {
namespace {

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Empty pieces are kept: "a\t\tb" gives three parts and an empty text gives one empty part. The
// field count of a row relies on this, since an empty last field still has to count.
std::vector<std::string> split(std::string_view text, char by) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(by, from)) != std::string_view::npos; from = at + 1)
        parts.emplace_back(text.substr(from, at - from));
    parts.emplace_back(text.substr(from));
    return parts;
}

// The values Avid's description of the format lists for the heading entries the exporter writes.
const std::set<std::string> kVideoFormats{"NTSC", "PAL", "1080", "720", "CUSTOM"};
const std::set<std::string> kAudioFormats{"44khz", "48khz"};
const std::set<std::string> kRates{"23.976", "23.98", "24", "25", "29.97", "30", "47.952", "48", "50", "59.94", "60"};

}  // namespace

std::optional<Bin> read(std::string_view text, std::string* error) {
    try {
        if (text.empty() || text.back() != '\n') throw Fault("the last row does not end its line");
        if (text.find('\r') != std::string_view::npos) throw Fault("a carriage return");
        // The last newline is cut off first. Otherwise `split` would add an empty line at the end,
        // which the row loop would take for a row of one empty field.
        std::vector<std::string> lines = split(text.substr(0, text.size() - 1), '\n');
        size_t at = 0;
        auto next = [&]() -> const std::string& {
            if (at >= lines.size()) throw Fault("the file ends early");
            return lines[at++];
        };
        Bin bin;
        if (next() != "Heading") throw Fault("no Heading first");
        // The empty line that ends the heading is consumed here. If there is none, `next` throws
        // at the end of the text, so the loop cannot run past it.
        for (std::string line; !(line = next()).empty();) {
            std::vector<std::string> pair = split(line, '\t');
            if (pair.size() != 2 || pair[0].empty()) throw Fault("a heading line that is no pair: " + line);
            if (!bin.heading.emplace(pair[0], pair[1]).second) throw Fault("heading entry twice: " + pair[0]);
        }
        // `operator[]` gives a missing entry as an empty value, which none of these four checks
        // accepts, so a missing entry is reported like a wrong one.
        if (bin.heading["FIELD_DELIM"] != "TABS") throw Fault("FIELD_DELIM is not TABS");
        if (!kVideoFormats.count(bin.heading["VIDEO_FORMAT"])) throw Fault("VIDEO_FORMAT " + bin.heading["VIDEO_FORMAT"]);
        if (!kAudioFormats.count(bin.heading["AUDIO_FORMAT"])) throw Fault("AUDIO_FORMAT " + bin.heading["AUDIO_FORMAT"]);
        if (!kRates.count(bin.heading["FPS"])) throw Fault("FPS " + bin.heading["FPS"]);

        if (next() != "Column") throw Fault("no Column after the heading");
        bin.columns = split(next(), '\t');
        std::set<std::string> names(bin.columns.begin(), bin.columns.end());
        if (names.size() != bin.columns.size() || names.count("")) throw Fault("a column name empty or twice");
        for (const char* needed : {"Name", "Tracks", "Start", "End"})
            if (!names.count(needed)) throw Fault(std::string("no column ") + needed);
        if (!next().empty()) throw Fault("no empty line after the columns");
        if (next() != "Data") throw Fault("no Data after the columns");

        static const std::regex tracks("V?(A[0-9]+)*");
        // The frames may be any two digits, as the pattern does not know the rate; the semicolon
        // is the drop-frame form.
        static const std::regex timecode("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9][:;][0-9][0-9]");
        while (at < lines.size()) {
            std::vector<std::string> fields = split(next(), '\t');
            if (fields.size() != bin.columns.size())
                throw Fault("a row of " + std::to_string(fields.size()) + " fields under " +
                            std::to_string(bin.columns.size()) + " columns");
            std::map<std::string, std::string> row;
            for (size_t c = 0; c < fields.size(); ++c) {
                // Without the cast, bytes of UTF-8 above 0x7F would be negative where char is
                // signed, and names outside ASCII would be refused as control characters.
                for (char ch : fields[c])
                    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) throw Fault("a control character in a field");
                row[bin.columns[c]] = fields[c];
            }
            // The pattern also matches an empty text, hence the test for one before it.
            if (row["Tracks"].empty() || !std::regex_match(row["Tracks"], tracks)) throw Fault("Tracks " + row["Tracks"]);
            // Start and End are known to exist by now; Duration and Auxiliary TC1 are optional and
            // checked if the bin has them.
            for (const std::string column : {"Start", "End", "Duration", "Auxiliary TC1"})
                if (row.count(column) && !std::regex_match(row[column], timecode))
                    throw Fault(column + " is no timecode: " + row[column]);
            bin.rows.push_back(row);
        }
        return bin;
    } catch (const std::exception& fault) {
        if (error) *error = fault.what();
        return std::nullopt;
    }
}

}  // namespace tallyhive::testing_ale
