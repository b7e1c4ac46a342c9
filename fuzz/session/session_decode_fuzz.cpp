// Any bytes to SessionDoc::decode. What decodes must write, read back equal and write the same
// bytes again; combining it with itself must keep the laws of combining; nothing may fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/session_doc.h"
#include "session/session_link.h"

using namespace tallyhive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SessionDoc doc;
    try {
        doc = SessionDoc::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const SessionDecodeError&) {
        return 0;
    }
    // Every instant read from JSON is finite, so writing cannot fail.
    std::string json = doc.encoded();
    SessionDoc again = SessionDoc::decode(json);
    if (!(again == doc)) std::abort();
    if (again.encoded() != json) std::abort();

    // covers() is exactly "mergeLive would change nothing"; merging is idempotent.
    SessionDoc live = doc;
    live.mergeLive(again);
    if (doc.covers(again) != (live == doc)) std::abort();
    (void)doc.report(again);
    SessionDoc merged = doc;
    merged.merge(again);
    SessionDoc twice = merged;
    twice.merge(again);
    if (!(twice == merged) || !merged.covers(again)) std::abort();
    SessionDoc self = doc;
    self.merge(self);
    if (!(self == merged)) std::abort();

    for (const Camera& camera : doc.cameras) {
        (void)doc.clips(camera.id);
        (void)doc.summary(camera, doc.startedAt + 60);
    }
    (void)SessionLink(doc).url();
    SessionDoc finished = doc;
    finished.finish(doc.ownerID.value_or(""), doc.startedAt + 3600, true);
    (void)finished.encoded();
    return 0;
}
