#include "FramePacker.h"

#include "source/PsPacker.h"

#include <cstdlib>
#include <ctime>

namespace dgb {

FramePacker::~FramePacker() { Close(); }

bool FramePacker::Open(uint32_t width, uint32_t height, uint32_t fps, uint32_t bitRate)
{
    Close();
    PSMUX_MEM mem{};
    PSMUX_PARAM& p = mem.stParam;
    p.nStreamMask = 1;
    // Mux rate in units of 50 bytes per second: the stream's bit rate with room.
    p.nRateBase = uint32_t(uint64_t(bitRate) * 2 / 8);
    p.nMaxPesSize = PSMUX_MAX_PES;
    p.nVideoType = 0x1B;
    p.nWidth = p.nWidth44 = width;
    p.nHeight = p.nHeight44 = height;
    p.nFrameDuration = fps ? 90000 / fps : 3600;
    if (PSMUX_GetMemSize(&mem) != PSMUX_OK)
        return false;
    m_mem = calloc(1, mem.nSize);
    mem.pMem = m_mem;
    if (!m_mem || PSMUX_Create(&mem, &m_state) != PSMUX_OK) {
        Close();
        return false;
    }
    m_sequence = 0;
    return true;
}

const uint8_t* FramePacker::Pack(const uint8_t* au, size_t length, bool key, int64_t timeUs, uint32_t& outLength)
{
    outLength = 0;
    if (!m_state || length > 64u * 1024 * 1024)
        return nullptr;
    // A PES packet adds at most 20 header and stuffing bytes; pack, system header and
    // map stay well under 1 KiB.
    const size_t capacity = length + (length / (PSMUX_MAX_PES - 32) + 1) * 32 + 1024;
    if (m_out.size() < capacity)
        m_out.resize(capacity);
    const uint32_t t45 = uint32_t(uint64_t(timeUs) * 45 / 1000); // 45 kHz, wraps as the field does
    PSMUX_FRAME f{};
    f.nKind = key ? 3 : 1;
    f.bFirstPiece = f.bLastPiece = 1;
    f.bKey = key;
    f.bFrameStart = f.bFrameEnd = 1;
    f.nScr = f.nPts = t45;
    f.nSequence = m_sequence++;
    f.pData = au;
    f.nLength = uint32_t(length);
    f.pOut = m_out.data();
    f.nOutCapacity = uint32_t(m_out.size());
    if (PSMUX_PackFrame(m_state, &f) != PSMUX_OK)
        return nullptr;
    outLength = f.nOutLength;
    return m_out.data();
}

void FramePacker::Close()
{
    free(m_mem);
    m_mem = nullptr;
    m_state = nullptr;
}

} // namespace dgb
