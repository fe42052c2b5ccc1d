/*
 * Wraps G.722.1 decoding and encoding in two classes that share one pattern: Open checks the rate,
 * asks the codec for its memory size, supplies that memory from a member vector and creates the
 * handle. Until Open succeeds, Decode appends nothing and Encode returns false. Decode takes input
 * cut at any byte, while Encode takes exactly one frame a call.
 */
#include "G7221Audio.h"

#include <algorithm>
#include <cstring>

#include "audiodec/g7221/G7221Dec.h"
#include "speechcodec/G7221Codec.h"

namespace rcl {
namespace {

bool ValidRate(int32_t r) { return r == 16000 || r == 24000 || r == 32000; }

} // namespace

bool G7221Decoder::Open(int32_t bitRate)
{
    if (!ValidRate(bitRate))
        return false;
    AUDIODEC_PARAM param{};
    param.nBitRate = bitRate;
    param.nFrameMode = 1;
    AUDIODEC_MEMTAB mem{};
    if (G7221DEC_GetMemSize(&param, &mem) != AUDIODEC_OK || !mem.nSize)
        return false;
    const size_t align = mem.nAlignment ? mem.nAlignment : 4;
    // The extra align bytes leave room to round the base up and still have nSize bytes behind it.
    m_mem.assign(mem.nSize + align, 0);
    // Rounds up to the next multiple of align, a power of two: with 16, 0x1004 becomes 0x1010.
    const uintptr_t at = ((uintptr_t)m_mem.data() + align - 1) & ~(uintptr_t)(align - 1);
    mem.pBase = (void*)at;
    if (G7221DEC_Create(&param, &mem, &m_pHandle) != AUDIODEC_OK || !m_pHandle)
        return false;
    // 20 ms of bits in bytes: rate / 50 / 8, so 16000 gives 40, 24000 gives 60 and 32000 gives 80.
    m_nFrameBytes = (size_t)bitRate / 400;
    return true;
}

void G7221Decoder::Decode(const uint8_t* data, size_t size, std::vector<int16_t>* pcm)
{
    if (!m_pHandle || !data)
        return;
    m_pending.insert(m_pending.end(), data, data + size);
    int16_t frame[G7221Encoder::kFrameSamples];
    size_t at = 0;
    while (m_pending.size() - at >= m_nFrameBytes) {
        AUDIODEC_IO io{};
        io.pInput = m_pending.data() + at;
        io.nInputLen = (uint32_t)m_nFrameBytes;
        io.pOutput = frame;
        if (G7221DEC_Decode(m_pHandle, &io) != AUDIODEC_OK || !io.nConsumed)
            break;
        at += io.nConsumed;
        // The decoder writes its samples least significant byte first.
        const size_t n = std::min<size_t>(io.nProduced / 2, G7221Encoder::kFrameSamples);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(frame);
        for (size_t i = 0; i < n; ++i)
            pcm->push_back((int16_t)(b[2 * i] | b[2 * i + 1] << 8));
    }
    // Erased once after the loop, as io.pInput points into this vector; with 40-byte frames, 100
    // bytes leave 20 pending.
    m_pending.erase(m_pending.begin(), m_pending.begin() + (ptrdiff_t)at);
}

bool G7221Encoder::Open(int32_t bitRate)
{
    if (!ValidRate(bitRate))
        return false;
    G7221_PARAM param{};
    param.nBitRate = bitRate;
    G7221_GetEncMemSize(&param);
    if (param.nMemSize <= 0)
        return false;
    m_mem.assign((size_t)param.nMemSize, 0);
    param.pMem = m_mem.data();
    m_pHandle = G7221_EncCreate(&param);
    m_nFrameBytes = (size_t)bitRate / 400;
    return m_pHandle != nullptr;
}

bool G7221Encoder::Encode(const int16_t* samples, std::vector<uint8_t>* out)
{
    if (!m_pHandle)
        return false;
    uint8_t pcm[2 * kFrameSamples];
    for (int i = 0; i < kFrameSamples; ++i) {
        // Split by shifts, so the byte order doesn't depend on the host: -2 (0xFFFE) becomes FE
        // FF.
        pcm[2 * i] = (uint8_t)((uint16_t)samples[i] & 0xFF);
        pcm[2 * i + 1] = (uint8_t)((uint16_t)samples[i] >> 8);
    }
    out->assign(m_nFrameBytes, 0);
    int32_t len = 0;
    // Success is 1 here, and a length other than a full frame also counts as failure.
    if (G7221_Encode(m_pHandle, pcm, (int32_t)sizeof pcm, out->data(), &len) != 1 || len != (int32_t)m_nFrameBytes)
        return false;
    return true;
}

} // namespace rcl
