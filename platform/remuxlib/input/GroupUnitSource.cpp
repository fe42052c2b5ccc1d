/*
 * Splits a little-endian group stream into H.264 and G.711 units. Input appends to m_buf; Walk
 * finds a group head, measures the group through its block headers and calls Group only when all
 * its bytes are present. Group hands the blocks to the video or audio cutter, with the group's
 * time on the first block that has data. Bytes that do not form a plausible group are stepped over
 * one at a time until a head is found again. A refusal by the sink is final, through m_stopped.
 */
#include "input/GroupUnitSource.h"

namespace rmx {

namespace {
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

constexpr uint32_t GROUP_HEADER = 48;
constexpr uint32_t BLOCK_HEADER = 20;
constexpr uint32_t KIND_VIDEO = 0x1000;
constexpr uint32_t KIND_AUDIO = 0x1001;

// A group begins with the word 1, a frame word and a block count above 0x1000.
bool LooksLikeGroup(const uint8_t* p)
{
    uint32_t blocks = Le32(p + 16);
    // The test for at least 0x1000 has to come before the subtraction, which would otherwise wrap.
    return Le32(p) == 1 && Le32(p + 4) >= 0x1000 && blocks >= 0x1000 &&
           blocks - 0x1000 <= GroupUnitSource::MAX_BLOCKS;
}
} // namespace

GroupUnitSource::GroupUnitSource(const StreamHeader& header, IUnitSink* sink)
    : m_header(header), m_video(sink), m_audio(sink)
{
}

// The clock counts from the stream's first group, so the times start at 0.
int64_t GroupUnitSource::Time90(uint32_t clock)
{
    if (!m_clockKnown) {
        m_firstClock = clock;
        m_clockKnown = true;
    }
    // The unsigned subtraction carries the time over a wrap of the clock: from 0xFFFFFFF0 to 0x10
    // is 32 steps, which gives 45000.
    return (int64_t)(uint32_t)(clock - m_firstClock) * 90000 / 64;
}

bool GroupUnitSource::Group(const uint8_t* p, size_t n)
{
    const uint32_t kind = Le32(p + 12);
    const uint32_t blocks = Le32(p + 16) - 0x1000;
    // Taken before the kind is looked at, so a group that is then ignored can still set the zero
    // point of the clock.
    const int64_t t = Time90(Le32(p + 8));
    const bool video = kind == KIND_VIDEO && m_header.videoCodec == CODEC_H264;
    const bool audio =
        kind == KIND_AUDIO && (m_header.audioCodec == CODEC_PCMU || m_header.audioCodec == CODEC_PCMA);
    size_t at = GROUP_HEADER;
    bool first = true;
    for (uint32_t i = 0; i < blocks && at + BLOCK_HEADER <= n; ++i) {
        const uint32_t len = Le32(p + at + 16);
        const uint8_t* d = p + at + BLOCK_HEADER;
        at += BLOCK_HEADER + len;
        if (len == 0)
            continue;
        if (video && !m_video.Feed(d, len, first, t, -1))
            return false;
        if (audio && !m_audio.Feed(m_header.audioCodec, d, len, first, t))
            return false;
        // Reached only after a block with data, so empty blocks at the start do not use up the
        // time.
        first = false;
    }
    // A video group ends its access unit here. Audio stays pending, so that groups repeating the
    // same time can join into one unit.
    return !video || m_video.EndOfUnit();
}

bool GroupUnitSource::Walk()
{
    size_t at = 0;
    bool ok = true;
    while (ok && m_buf.size() - at >= GROUP_HEADER) {
        const uint8_t* h = &m_buf[at];
        if (!LooksLikeGroup(h)) {
            ++at; // not a group head: look further
            continue;
        }
        const uint32_t blocks = Le32(h + 16) - 0x1000;
        size_t end = at + GROUP_HEADER;
        bool whole = true, bad = false;
        for (uint32_t i = 0; i < blocks; ++i) {
            // end never passes the buffer's end, so this subtraction cannot wrap; the checks below
            // keep it so.
            if (m_buf.size() - end < BLOCK_HEADER) {
                whole = false;
                break;
            }
            const uint32_t len = Le32(&m_buf[end + 16]);
            // Tested before waiting for the data, or a false head with a huge length would hold up
            // the stream. Checking len by itself first keeps the sum small.
            if (len > MAX_GROUP || end + BLOCK_HEADER + len - at > MAX_GROUP) {
                bad = true;
                break;
            }
            if (m_buf.size() - end - BLOCK_HEADER < len) {
                whole = false;
                break;
            }
            end += BLOCK_HEADER + len;
        }
        if (bad) {
            ++at;
            continue;
        }
        // at stays on the group's head, so the next Input measures the group again from its start.
        if (!whole)
            break;
        ok = Group(h, end - at);
        at = end;
    }
    m_buf.erase(m_buf.begin(), m_buf.begin() + (ptrdiff_t)at);
    return ok;
}

bool GroupUnitSource::Input(const uint8_t* data, uint32_t length)
{
    if (m_stopped)
        return false;
    m_buf.insert(m_buf.end(), data, data + length);
    if (!Walk())
        m_stopped = true;
    return !m_stopped;
}

bool GroupUnitSource::Restart()
{
    if (m_stopped)
        return false;
    bool ok = m_video.EndOfUnit() && m_audio.Flush();
    m_video.Reset();
    m_audio.Reset();
    m_buf.clear();
    // The next group's clock becomes the new zero, so times start at 0 again after a restart.
    m_clockKnown = false;
    if (!ok)
        m_stopped = true;
    return ok;
}

} // namespace rmx
