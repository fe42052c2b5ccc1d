/*
 * Writes the segmenter's current window as HLS playlist text; the caller must keep the segmenter
 * from changing during the call.
 */
#include "SegcastPlaylist.h"

#include <cinttypes>
#include <cstdio>

namespace segcast {

namespace {
// An empty window still names the shortest length a segment can have.
constexpr int64_t kEmptyTarget = 2;
} // namespace

std::string BuildPlaylist(const SHUB_Segmenter& segmenter)
{
    const SHUB_Segmenter::Config& c = segmenter.GetConfig();
    // A missing timescale falls back to milliseconds, which also avoids dividing by zero.
    const int64_t scale = c.timescale > 0 ? c.timescale : 1000;
    const auto& segments = segmenter.Segments();
    int64_t target = segments.empty() ? kEmptyTarget : 1;
    for (const SHUB_Segmenter::Segment& s : segments) {
        // Rounds up: at scale 1000, 2001 gives 3 and 2000 gives 2.
        int64_t whole = (s.duration + scale - 1) / scale;
        if (whole > target)
            target = whole;
    }
    // With no segment to take a number from, the segmenter's counter stands in.
    uint32_t first = segments.empty() ? segmenter.Counter() : segments.front().number;
    char line[128];
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n";
    snprintf(line, sizeof line, "#EXT-X-TARGETDURATION:%" PRId64 "\n#EXT-X-MEDIA-SEQUENCE:%u\n", target, first);
    text += line;
    for (const SHUB_Segmenter::Segment& s : segments) {
        snprintf(line, sizeof line, "#EXTINF:%.3f,\n", static_cast<double>(s.duration) / static_cast<double>(scale));
        text += line;
        text += s.name;
        text += '\n';
    }
    return text;
}

} // namespace segcast
