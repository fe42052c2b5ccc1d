/*
 * Cuts an AVI byte stream into video and audio units while it arrives in pieces of any size. Input
 * appends to m_buf and Walk consumes what is complete, leaving a partial chunk at the front for
 * the next call. The header list fills m_streams, and Chunk uses the number in a chunk's name as
 * an index into it, so data chunks that come before that list are ignored. Times are not read from
 * the file but counted from the frames or bytes seen per stream. Once the sink refuses a unit,
 * m_stopped makes each later call fail.
 */
#include "input/AviUnitSource.h"

namespace rmx {

namespace {
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
// The first character goes into the lowest byte, so the result compares equal to Le32 of the same
// four characters in the stream.
constexpr uint32_t Fcc(const char* s)
{
    return (uint32_t)(uint8_t)s[0] | ((uint32_t)(uint8_t)s[1] << 8) | ((uint32_t)(uint8_t)s[2] << 16) |
           ((uint32_t)(uint8_t)s[3] << 24);
}
// A chunk that the movie list may hold: two digits and "dc", "db" or "wb".
bool IsDataChunk(uint32_t id)
{
    uint8_t a = (uint8_t)id, b = (uint8_t)(id >> 8);
    uint16_t t = (uint16_t)(id >> 16);
    return a >= '0' && a <= '9' && b >= '0' && b <= '9' &&
           (t == ('d' | 'c' << 8) || t == ('d' | 'b' << 8) || t == ('w' | 'b' << 8));
}
// The largest chunk taken whole; larger ones are passed over.
constexpr uint32_t MAX_CHUNK = 8u << 20;
} // namespace

AviUnitSource::AviUnitSource(const StreamHeader& header, IUnitSink* sink)
    : m_header(header), m_sink(sink), m_video(sink), m_audio(sink)
{
}

void AviUnitSource::ReadHeaderList(const uint8_t* p, uint32_t n)
{
    // Walks "hdrl": each "strl" list gives one stream, its "strh" the kind
    // and rate, its "strf" (audio) the format tag.
    uint32_t at = 4;
    while (at + 8 <= n) {
        uint32_t id = Le32(p + at), size = Le32(p + at + 4);
        // Compared against what remains rather than by adding to at, which could wrap with a huge
        // size. The loop condition keeps the subtraction from going below zero.
        if (size > n - at - 8)
            break;
        const uint8_t* body = p + at + 8;
        if (id == Fcc("LIST") && size >= 4 && Le32(body) == Fcc("strl")) {
            AviStream s;
            uint32_t k = 4;
            while (k + 8 <= size) {
                uint32_t cid = Le32(body + k), csize = Le32(body + k + 4);
                if (csize > size - k - 8)
                    break;
                const uint8_t* c = body + k + 8;
                if (cid == Fcc("strh") && csize >= 28) {
                    s.video = Le32(c) == Fcc("vids");
                    s.scale = Le32(c + 20);
                    s.rate = Le32(c + 24);
                    if (s.video)
                        s.codec = m_header.videoCodec == CODEC_H264 ? CODEC_H264 : 0;
                } else if (cid == Fcc("strf") && !s.video && csize >= 2) {
                    uint32_t tag = c[0] | (c[1] << 8);
                    s.codec = tag == 7 ? CODEC_PCMU : tag == 6 ? CODEC_PCMA : 0;
                }
                // RIFF chunks are padded to an even length, and the size field leaves the pad byte
                // out: a size of 5 moves on by 14.
                k += 8 + csize + (csize & 1);
            }
            // Chunk divides by the rate, so a missing or zero value is replaced by 25 frames a
            // second.
            if (s.rate == 0 || s.scale == 0) {
                s.rate = 25;
                s.scale = 1;
            }
            // Streams that will not be used are added too, with codec 0, because leaving one out
            // would shift the index of those after it.
            m_streams.push_back(s);
        }
        at += 8 + size + (size & 1);
    }
}

bool AviUnitSource::Chunk(uint32_t id, const uint8_t* p, uint32_t n)
{
    uint32_t index = ((uint8_t)id - '0') * 10 + ((uint8_t)(id >> 8) - '0');
    if (index >= m_streams.size())
        return true;
    AviStream& s = m_streams[index];
    if (s.video && s.codec == CODEC_H264) {
        // Rate / scale is frames per second: with 30000 / 1001, frame 1 is at 90000 * 1001 / 30000
        // = 3003. It is computed from the total count, so rounding does not add up.
        int64_t pts = (int64_t)(s.frames * 90000 * s.scale / s.rate);
        ++s.frames;
        // An empty chunk still counts as a frame above, so the pictures after it keep their times.
        if (n == 0)
            return true;
        return m_video.Feed(p, n, true, pts, -1) && m_video.EndOfUnit();
    }
    if (!s.video && (s.codec == CODEC_PCMU || s.codec == CODEC_PCMA)) {
        // For audio, frames counts bytes, 8000 to the second: after 800 bytes the next chunk
        // starts at 9000.
        int64_t pts = (int64_t)(s.frames * 90000 / 8000);
        s.frames += n;
        return n == 0 || m_audio.Feed(s.codec, p, n, true, pts);
    }
    return true;
}

bool AviUnitSource::Walk()
{
    size_t at = 0;
    bool ok = true;
    // Finishes passing over a chunk whose end had not arrived; while m_skip is not zero the loop
    // below does not run, as these bytes are no chunk heads.
    if (m_skip) {
        size_t k = m_skip < m_buf.size() ? (size_t)m_skip : m_buf.size();
        at += k;
        m_skip -= k;
    }
    if (!m_riff && m_buf.size() - at >= 12) {
        if (Le32(&m_buf[at]) == Fcc("RIFF") && Le32(&m_buf[at + 8]) == Fcc("AVI "))
            at += 12;
        // Set even when the signature is absent; the loop then searches for chunk heads from the
        // first byte.
        m_riff = true;
    }
    while (ok && m_riff && !m_skip && m_buf.size() - at >= 8) {
        uint32_t id = Le32(&m_buf[at]), size = Le32(&m_buf[at + 4]);
        if (id == Fcc("LIST") || id == Fcc("RIFF")) {
            if (m_buf.size() - at < 12)
                break;
            uint32_t kind = Le32(&m_buf[at + 8]);
            if (kind == Fcc("hdrl")) {
                if (size > MAX_CHUNK) {
                    at += 1;
                    continue;
                }
                if (m_buf.size() - at - 8 < size)
                    break;
                m_streams.clear();
                ReadHeaderList(&m_buf[at + 8], size);
                at += 8 + size + (size & 1);
            } else {
                at += 12; // "movi", "rec " and later RIFF parts: go inside
            }
            continue;
        }
        if (IsDataChunk(id) && size <= MAX_CHUNK) {
            // Waits for the pad byte as well, so that at cannot move past the end of the buffer.
            if (m_buf.size() - at - 8 < (uint64_t)size + (size & 1))
                break;
            ok = Chunk(id, &m_buf[at + 8], size);
            at += 8 + size + (size & 1);
            continue;
        }
        // A data chunk gets this far only if it is larger than MAX_CHUNK; it is passed over by its
        // size like the index and filler chunks.
        bool known = id == Fcc("JUNK") || id == Fcc("idx1") || id == Fcc("indx") || IsDataChunk(id);
        if (!known) {
            // Not a chunk head: the size before was wrong; look further.
            at += 1;
            continue;
        }
        uint64_t whole = 8 + (uint64_t)size + (size & 1);
        uint64_t have = m_buf.size() - at;
        if (whole <= have) {
            at += (size_t)whole;
        } else {
            // The chunk is dropped as it arrives instead of being buffered: with whole 1000 and
            // have 300, m_skip becomes 700.
            m_skip = whole - have;
            at = m_buf.size();
        }
    }
    m_buf.erase(m_buf.begin(), m_buf.begin() + (ptrdiff_t)at);
    return ok;
}

bool AviUnitSource::Input(const uint8_t* data, uint32_t length)
{
    if (m_stopped)
        return false;
    m_buf.insert(m_buf.end(), data, data + length);
    if (!Walk())
        m_stopped = true;
    return !m_stopped;
}

bool AviUnitSource::Restart()
{
    if (m_stopped)
        return false;
    // What is pending goes out before the resets discard it. The stream list is kept, so data
    // chunks can be used again without a new header list, with times counted from 0.
    bool ok = m_video.EndOfUnit() && m_audio.Flush();
    m_video.Reset();
    m_audio.Reset();
    m_buf.clear();
    m_skip = 0;
    m_riff = false;
    for (AviStream& s : m_streams)
        s.frames = 0;
    if (!ok)
        m_stopped = true;
    return ok;
}

} // namespace rmx
