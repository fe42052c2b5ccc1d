/*
 * Packs H.264 access units and G.711 sound into program-stream records behind one media header.
 * OnUnit takes each unit, drops what the stream cannot carry and, where there is video, whatever
 * comes before the first key frame with known parameter sets. The first unit that passes makes
 * Begin send the header and create the packer, which Pack needs. Times are mapped in place before
 * Pack reads them. A false result means that an emit or the packer's creation failed; a dropped
 * unit gives true.
 */
#include "targets/PsTarget.h"

#include <cstring>

#include "source/PsPacker.h"

namespace rmx {

namespace {
// 90 kHz ticks to milliseconds, so 93600 gives 1040; the result wraps at 32 bits.
uint32_t Ms(int64_t t90) { return (uint32_t)(uint64_t)(t90 / 90); }

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Program-stream packets of at most this much payload, as the maker's
// recorders cut them.
const uint32_t MAX_PES = 5120;
} // namespace

PsTarget::PsTarget(const StreamHeader& desc, IEmitter* emitter) : m_desc(desc), m_emit(emitter)
{
    // For any other audio codec m_audioType stays 0, which keeps audio out of the stream mask in
    // Begin and makes OnUnit drop the sound.
    if (desc.audioCodec == CODEC_PCMU)
        m_audioType = 0x91;
    else if (desc.audioCodec == CODEC_PCMA)
        m_audioType = 0x90;
}

void PsTarget::MakeHeader(const StreamHeader& desc, uint8_t out[40])
{
    std::memset(out, 0, 40);
    std::memcpy(out, "ZQWB", 4);
    Put16(out + 8, 2);
    Put16(out + 10, desc.videoCodec == CODEC_H264 ? 0x100 : 0);
    const bool g711 = desc.audioCodec == CODEC_PCMU || desc.audioCodec == CODEC_PCMA;
    if (g711) {
        Put16(out + 12, (uint16_t)desc.audioCodec);
        out[14] = 1;
        out[15] = 16;
        Put32(out + 16, 8000);
        Put32(out + 20, 64000);
    }
}

bool PsTarget::Begin()
{
    if (!m_headerSent) {
        uint8_t h[40];
        MakeHeader(m_desc, h);
        // Set before the emit, so a header whose emit failed is not sent a second time.
        m_headerSent = true;
        if (!m_emit->Emit(h, 40, 1, 0, 0))
            return false;
    }
    if (m_mux)
        return true;
    PSMUX_PARAM p{};
    p.nStreamMask = (m_desc.videoCodec == CODEC_H264 ? 1u : 0u) | (m_audioType ? 2u : 0u);
    p.nMaxPesSize = MAX_PES;
    p.nVideoType = 0x1B;
    p.nAudioType = m_audioType;
    p.nDescFlags = 1 | 2 | 4 | 8;
    p.nSeqOption = 1;
    p.nFrameDuration = 3600;
    p.nSampleRate = 8000;
    p.nBitRate = 64000;
    PSMUX_MEM mem{};
    PSMUX_GetMemSize(&mem);
    // The packer works inside this buffer, so m_state must not be resized while m_mux is in use.
    m_state.assign(mem.nSize, 0);
    mem.pMem = m_state.data();
    mem.stParam = p;
    if (PSMUX_Create(&mem, &m_mux) != PSMUX_OK) {
        // Left null, so that a later Begin tries again instead of taking the packer for ready.
        m_mux = nullptr;
        return false;
    }
    return true;
}

bool PsTarget::OnUnit(MediaUnit& u)
{
    if (u.medium == Medium::Video) {
        if (u.codec != CODEC_H264 || m_desc.videoCodec != CODEC_H264)
            return true;
        m_params.Learn(u);
        if (!m_params.Known() || (!m_keySeen && !u.key))
            return true;
        m_es.clear();
        for (const Bytes* n : m_params.Order(u)) {
            m_es.insert(m_es.end(), {0, 0, 0, 1});
            m_es.insert(m_es.end(), n->begin(), n->end());
        }
        if (!Begin())
            return false;
        m_keySeen = true;
        // Only units that go out are mapped; a dropped one must not set the origin of the output
        // time.
        m_time.Map(u);
        return Pack(u.key ? 3 : 1, u.key, m_es.data(), m_es.size(), u.pts, u.dts);
    }
    if (!m_audioType || u.codec != m_desc.audioCodec || u.data.empty())
        return true;
    // With video, sound goes out from the first key frame on.
    if (m_desc.videoCodec == CODEC_H264 && !m_keySeen)
        return true;
    if (!Begin())
        return false;
    m_time.Map(u);
    return Pack(4, false, u.data.data(), u.data.size(), u.pts, u.dts);
}

// The output buffer is sized for the worst case before packing: 12000 bytes make 12000 / 5120 + 1
// = 3 packets, so 12000 + 3 * 64 + 1024 = 13216 bytes.
bool PsTarget::Pack(uint32_t kind, bool key, const uint8_t* data, size_t length, int64_t pts, int64_t dts)
{
    // Each packet adds a pack header and a PES header; a key frame the maps.
    m_out.resize(length + (length / MAX_PES + 1) * 64 + 1024);
    PSMUX_FRAME f{};
    f.nKind = kind;
    f.bKey = key;
    f.bFirstPiece = f.bLastPiece = f.bFrameStart = f.bFrameEnd = 1;
    // 45 kHz, the clock reference a little ahead of the decode time.
    const int64_t t45 = pts / 2, d45 = dts / 2;
    f.nPts = (uint32_t)t45;
    // 900 ticks of 45 kHz are 20 ms: a decode time of 90000 gives 45000 and a clock reference of
    // 44100. Times under 20 ms are held at 0, as the unsigned field would wrap.
    f.nScr = (uint32_t)(d45 > 900 ? d45 - 900 : 0);
    f.nSequence = kind == 4 ? 0 : m_sequence++;
    f.pData = data;
    f.nLength = (uint32_t)length;
    f.pOut = m_out.data();
    f.nOutCapacity = (uint32_t)m_out.size();
    f.nMark = 0x5A51;
    const uint32_t ms = Ms(pts);
    // The date is fixed and the time of day comes from the presentation time: 3661000 ms reads
    // 01:01:01.000, and the hour starts again at 0 after 24.
    f.nYear = 2000;
    f.nMonth = 1;
    f.nDay = 1;
    f.nHour = ms / 3600000 % 24;
    f.nMinute = ms / 60000 % 60;
    f.nSecond = ms / 1000 % 60;
    f.nMillisecond = ms % 1000;
    if (PSMUX_PackFrame(m_mux, &f) != PSMUX_OK)
        return true; // a unit too large for the packer is left out
    return m_emit->Emit(m_out.data(), f.nOutLength, 2, key ? 3 : 0, Ms(dts));
}

} // namespace rmx
