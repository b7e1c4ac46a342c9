/*
 * Turns the bytes of an iXML chunk into a RecorderMeta by streaming them through expat once.
 * read() trims padding, wires the expat callbacks to a Collector on its stack and parses the whole
 * document in one call. The Collector tracks the path of open elements and the innermost text, and
 * files each value by its position when its element closes. Values that depend on others, such as
 * the timestamp halves and the track names, are held back until finish() combines them after a
 * successful parse. A parse error or a different root discards everything gathered.
 */
#include "media/ixml_meta.h"

#include "media/bext_description.h"
#include "os/random_bytes.h"

#include <expat.h>

#include <charconv>
#include <climits>
#include <span>
#include <string>
#include <vector>

namespace tallyhive::IXmlMeta {
namespace {

// Bounds on what one document may make the reader keep.
constexpr size_t mostTextBytes = 4096;
// Counts the root as the first level. The values used sit at levels two to four, so deeper
// elements can be dropped without losing any.
constexpr size_t mostDepth = 16;
constexpr int64_t mostChannels = 64;

// The result is a view into the caller's text, so it lives no longer than that text. All-blank
// input gives an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A whole decimal number and nothing else; absent otherwise.
std::optional<int64_t> wholeNumber(std::string_view text) {
    text = trimmed(text);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking the end pointer rejects trailing text such as "48000Hz", and the error code covers
    // non-digits and values beyond 64 bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The comparison is exact after trimming: "Yes", an empty text or any other spelling counts as no.
bool saysYes(std::string_view text) {
    text = trimmed(text);
    return text == "TRUE" || text == "true" || text == "True" || text == "YES" || text == "yes" ||
           text == "1";
}

// A place in a file set: "3", or a letter as some recorders count ("C" is the third).
int64_t setIndex(std::string_view text) {
    text = trimmed(text);
    // Setting bit 0x20 folds ASCII capitals to lower case, so "C" (0x43) becomes "c" (0x63), and
    // 0x63 - 0x61 + 1 gives 3.
    if (text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
        return (text[0] | 0x20) - 'a' + 1;
    const auto number = wholeNumber(text);
    // Places count from 1, which leaves 0 free to mean "not given"; finish() relies on that for
    // its fallbacks.
    return number && *number > 0 && *number <= INT_MAX ? *number : 0;
}

struct Track {
    int64_t channel = 0;     // CHANNEL_INDEX: the recorder's input
    int64_t interleave = 0;  // INTERLEAVE_INDEX: its place in this file
    std::string name;
};

struct Collector {
    XML_Parser parser = nullptr;
    std::vector<std::string> path;  // names of the open elements from the root
    std::string text;               // of the innermost open element
    bool tooDeep = false;
    size_t deepBy = 0;
    RecorderMeta meta;
    std::optional<std::string> rate, flag;
    std::optional<uint64_t> stampHigh, stampLow;
    std::vector<Track> tracks;
    bool rootSeen = false;
    bool rootIsIxml = false;

    // Runs before the element joins the path, so path.size() here is the number of its ancestors.
    void start(std::string_view name) {
        if (!rootSeen) {
            rootSeen = true;
            rootIsIxml = name == "BWFXML";
        }
        // Past the limit only a count is kept. end() must give back each skipped level before it
        // pops the path again, or the path would no longer match the open elements.
        if (path.size() >= mostDepth) {
            ++deepBy;
            return;
        }
        if (path.size() == 2 && path[1] == "TRACK_LIST" && name == "TRACK" &&
            tracks.size() < static_cast<size_t>(mostChannels))
            tracks.emplace_back();
        path.emplace_back(name);
        // Text before a child element is forgotten, so an element with mixed content keeps only
        // what follows its last child.
        text.clear();
    }

    // Expat may deliver one run of text in several pieces, so they are appended up to the cap.
    // Text inside elements that are too deep is ignored.
    void characters(std::string_view piece) {
        if (deepBy == 0 && text.size() < mostTextBytes)
            text.append(piece.substr(0, mostTextBytes - text.size()));
    }

    void end() {
        if (deepBy > 0) {
            --deepBy;
            return;
        }
        if (path.empty()) return;
        // Must come before the pop, because take() reads the closing element's name and depth from
        // the path.
        if (rootIsIxml) take();
        path.pop_back();
        text.clear();
    }

    // The text of the element just closed, by where it stands.
    void take() {
        const std::string value(trimmed(text));
        const std::string& name = path.back();
        // Depth 2 is a direct child of the root. A repeated element overwrites the earlier value.
        if (path.size() == 2) {
            if (name == "PROJECT")
                meta.project = value;
            else if (name == "SCENE")
                meta.scene = value;
            else if (name == "TAKE")
                meta.take = value;
            else if (name == "TAPE")
                meta.tape = value;
            else if (name == "NOTE")
                meta.note = value;
            else if (name == "CIRCLED")
                meta.circled = saysYes(value);
            else if (name == "FILE_UID")
                meta.fileUid = value;
            return;
        }
        if (path.size() != 3 && path.size() != 4) return;
        const std::string& group = path[1];
        if (path.size() == 3 && group == "SPEED") {
            if (name == "TIMECODE_RATE")
                rate = value;
            else if (name == "TIMECODE_FLAG")
                flag = value;
            else if (name == "TIMESTAMP_SAMPLE_RATE")
                meta.timestampRate = std::max<int64_t>(0, wholeNumber(value).value_or(0));
            else if (name == "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI")
                stampHigh = unsignedNumber(value);
            else if (name == "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")
                stampLow = unsignedNumber(value);
        } else if (path.size() == 3 && group == "FILE_SET") {
            if (name == "FAMILY_UID")
                meta.family = value;
            else if (name == "TOTAL_FILES")
                meta.familyFiles = setIndex(value);
            else if (name == "FILE_SET_INDEX")
                meta.familyIndex = setIndex(value);
        } else if (path.size() == 4 && group == "TRACK_LIST" && path[2] == "TRACK" && !tracks.empty() &&
                   tracks.size() <= static_cast<size_t>(mostChannels)) {
            Track& track = tracks.back();
            if (name == "NAME")
                track.name = value;
            else if (name == "CHANNEL_INDEX")
                track.channel = setIndex(value);
            else if (name == "INTERLEAVE_INDEX")
                track.interleave = setIndex(value);
        }
    }

    static std::optional<uint64_t> unsignedNumber(std::string_view text) {
        const auto number = wholeNumber(text);
        // Each half of the timestamp must fit 32 bits, or it would spill into the other half when
        // finish() joins them.
        if (!number || *number < 0 || *number > UINT32_MAX) return std::nullopt;
        return static_cast<uint64_t>(*number);
    }

    RecorderMeta finish() {
        RecorderMeta out = meta;
        if (rate)
            if (auto speed = BextDescription::speed(*rate)) {
                out.timecodeRate = speed->rate;
                // The flag names drop frame, which only the 29.97 and 59.94 counts have.
                out.dropFrame =
                    flag && trimmed(*flag) == "DF" && speed->rate.ntsc && speed->rate.tcBase() == 30;
            }
        // The low half alone is enough, with a missing high half taken as 0; a high half alone
        // gives no timestamp. HI 1 and LO 5 make 4294967296 + 5 = 4294967301.
        if (stampLow) out.timestamp = stampHigh.value_or(0) << 32 | *stampLow;
        // The track list names channels by their place in this file; a list without places goes in order.
        for (size_t i = 0; i < tracks.size(); ++i) {
            // Places are 1-based. If the first track says 3 and the second says nothing, the
            // second falls back to place 2, and the names become "", second, first.
            const int64_t at = tracks[i].interleave > 0 ? tracks[i].interleave : static_cast<int64_t>(i) + 1;
            // setIndex() lets through numbers up to INT_MAX, so this check keeps the resize below
            // small.
            if (at > mostChannels) continue;
            if (out.trackNames.size() < static_cast<size_t>(at))
                out.trackNames.resize(static_cast<size_t>(at));
            out.trackNames[static_cast<size_t>(at - 1)] = tracks[i].name;
        }
        // A mono file of a split set is known by its recorder input where the set gives no place.
        if (out.familyIndex == 0 && tracks.size() == 1) out.familyIndex = tracks[0].channel;
        return out;
    }
};

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**) {
    static_cast<Collector*>(user)->start(name);
}
void XMLCALL onEnd(void* user, const XML_Char*) {
    static_cast<Collector*>(user)->end();
}
void XMLCALL onText(void* user, const XML_Char* text, int length) {
    if (length > 0)
        static_cast<Collector*>(user)->characters(std::string_view(text, static_cast<size_t>(length)));
}
// A document that declares its own entities is not one a recorder writes.
void XMLCALL onEntity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                      const XML_Char*, const XML_Char*, const XML_Char*) {
    // Stopping without the option to resume makes XML_Parse report an error, so read() returns
    // nothing. The handler receives the Collector as user data, which is why the Collector carries
    // the parser.
    XML_StopParser(static_cast<Collector*>(user)->parser, XML_FALSE);
}

// The document without the padding after it: NULs (in pairs for UTF-16) and blanks.
std::string_view withoutPadding(std::string_view bytes) {
    const bool wide = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                            (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
    if (wide) {
        // Single NULs cannot be stripped here: in little-endian UTF-16 the closing ">" is 3E 00,
        // and its second byte belongs to the character. The size check keeps the byte order mark.
        while (bytes.size() >= 4 && bytes[bytes.size() - 1] == '\0' && bytes[bytes.size() - 2] == '\0')
            bytes.remove_suffix(2);
        return bytes;
    }
    while (!bytes.empty() && (bytes.back() == '\0' || bytes.back() == ' ' || bytes.back() == '\n' ||
                              bytes.back() == '\r' || bytes.back() == '\t'))
        bytes.remove_suffix(1);
    return bytes;
}

}  // namespace

std::optional<RecorderMeta> read(std::string_view bytes) {
    // This bound also ensures that the size fits the int XML_Parse takes.
    if (bytes.size() > mostBytes) return std::nullopt;
    bytes = withoutPadding(bytes);
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return std::nullopt;
    // Expat takes a salt of 0 as not set, so zero is drawn again. The salt has to be in place
    // before parsing starts.
    unsigned long salt = 0;
    while (salt == 0) fillRandom(std::as_writable_bytes(std::span(&salt, 1)));
    XML_SetHashSalt(parser, salt);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    Collector collector;
    collector.parser = parser;
    XML_SetUserData(parser, &collector);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetEntityDeclHandler(parser, onEntity);
    const bool parsed =
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    // The parser can go before finish() runs, since the Collector holds its own copies of all
    // names and texts.
    XML_ParserFree(parser);
    if (!parsed || !collector.rootIsIxml) return std::nullopt;
    return collector.finish();
}

}  // namespace tallyhive::IXmlMeta
