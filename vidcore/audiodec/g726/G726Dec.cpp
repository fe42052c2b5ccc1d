#include "audiodec/g726/G726Dec.h"

#include "audiodec/g726/G726State.h"

#include <cstring>

using g726::State;

namespace {

constexpr uint32_t kDecBlock = 248, kDecMinBlock = 120;
constexpr uint32_t kEncBlock = 260, kEncMinBlock = 132;
constexpr int kDefaultSamples = 320;
constexpr int kMaxDecSamples = 2560;
constexpr int kMaxEncSamples = 320;

// Reads code words of `bits` bits, most significant bit first.
class BitReader {
public:
    explicit BitReader(const uint8_t* p) : m_p(p) {}
    int Read(int bits)
    {
        while (m_n < bits) {
            m_acc = (m_acc << 8) | *m_p++;
            m_n += 8;
        }
        m_n -= bits;
        return static_cast<int>((m_acc >> m_n) & ((1u << bits) - 1));
    }

private:
    const uint8_t* m_p;
    uint32_t m_acc = 0;
    int m_n = 0;
};

class BitWriter {
public:
    explicit BitWriter(uint8_t* p) : m_p(p) {}
    void Write(int code, int bits)
    {
        m_acc = (m_acc << bits) | static_cast<uint32_t>(code);
        m_n += bits;
        while (m_n >= 8) {
            m_n -= 8;
            *m_p++ = static_cast<uint8_t>(m_acc >> m_n);
        }
    }
    void Flush()
    {
        if (m_n > 0)
            *m_p++ = static_cast<uint8_t>(m_acc << (8 - m_n));
        m_n = 0;
    }

private:
    uint8_t* m_p;
    uint32_t m_acc = 0;
    int m_n = 0;
};

} // namespace

uint32_t G726DEC_GetMemSize(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB* memtab)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = kDecBlock;
    memtab->nAlignment = 128;
    return AUDIODEC_OK;
}

uint32_t G726DEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle)
{
    if (!memtab || !memtab->pBase)
        return AUDIODEC_E_NULL;
    if (memtab->nSize < kDecMinBlock)
        return AUDIODEC_E_BLOCK;
    if (!param)
        return AUDIODEC_E_NULL;
    int bits;
    switch (param->nBitRate) {
    case 16000: bits = 2; break;
    case 24000: bits = 3; break;
    case 32000: bits = 4; break;
    case 40000: bits = 5; break;
    default: return AUDIODEC_E_BITRATE;
    }
    std::memset(memtab->pBase, 0, memtab->nSize);
    State* s = static_cast<State*>(memtab->pBase);
    if (handle)
        *handle = s;
    s->bits = bits;
    s->samples = kDefaultSamples;
    s->bytes = 40 * bits;
    if (param->nFrameSamples > 0) {
        if (param->nFrameSamples > kMaxDecSamples)
            return AUDIODEC_E_PARAM;
        s->samples = param->nFrameSamples;
        s->bytes = (bits * s->samples + 7) / 8;
    }
    return AUDIODEC_OK;
}

uint32_t G726DEC_Decode(void* handle, AUDIODEC_IO* io)
{
    if (!io || !handle || !io->pInput)
        return AUDIODEC_E_NULL;
    State& s = *static_cast<State*>(handle);
    if (s.samples <= 0)
        return AUDIODEC_E_PARAM;
    if (!io->pOutput)
        return AUDIODEC_E_NULL;
    if (io->nInputLen < static_cast<uint32_t>(s.bytes))
        return AUDIODEC_NEED_MORE;
    if (io->nReset & 1)
        g726::Reset(s);
    BitReader in(io->pInput);
    int16_t* out = io->pOutput;
    for (int i = 0; i < s.samples; ++i) {
        g726::Predict(s);
        const int16_t r = g726::Reconstruct(s, in.Read(s.bits));
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(r) << 1);
    }
    io->nConsumed = static_cast<uint32_t>(s.bytes);
    io->nProduced = static_cast<uint32_t>(2 * s.samples);
    return AUDIODEC_OK;
}

uint32_t G726ENC_GetMemSize(const void*, AUDIODEC_MEMTAB* memtab)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = kEncBlock;
    memtab->nAlignment = 128;
    return AUDIODEC_OK;
}

uint32_t G726ENC_Create(const G726ENC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle)
{
    if (!param || !memtab || !memtab->pBase)
        return AUDIODEC_E_NULL;
    if (memtab->nSize < kEncMinBlock)
        return AUDIODEC_E_BLOCK;
    if (param->nBitRate != 16000)
        return AUDIODEC_E_BITRATE;
    if (param->nSampleRate != 8000)
        return 0x80000004;
    if (param->nChannels != 1)
        return 0x80000003;
    std::memset(memtab->pBase, 0, memtab->nSize);
    State* s = static_cast<State*>(memtab->pBase);
    if (handle)
        *handle = s;
    s->bits = 2;
    return AUDIODEC_OK;
}

uint32_t G726ENC_Encode(void* handle, G726ENC_IO* io)
{
    if (!io || !handle)
        return AUDIODEC_E_NULL;
    int n = io->nFrameSamples <= 0 ? kMaxEncSamples : io->nFrameSamples;
    if (n > kMaxEncSamples)
        return AUDIODEC_E_PARAM;
    if (!io->pInput || !io->pOutput)
        return AUDIODEC_E_NULL;
    State& s = *static_cast<State*>(handle);
    if (s.bits != 2)
        return AUDIODEC_E_BITRATE;
    if (io->nReset & 1)
        g726::Reset(s);
    BitWriter out(io->pOutput);
    for (int i = 0; i < n; ++i) {
        g726::Predict(s);
        // SUBTA, LOG, SUBTB, QUAN on the 14-bit uniform input
        const int d = (io->pInput[i] >> 2) - s.se;
        const int dqm = d < 0 ? -d : d;
        const int exp = g726::Log2Floor(dqm);
        const int dl = exp * 128 + (((dqm << 7) >> exp) & 127);
        const int dln = (dl - (s.y >> 2)) & 4095;
        const int mag = (dln >= 261 && dln <= 2047) ? 1 : 0;
        const int code = d >= 0 ? mag : 3 - mag;
        g726::Reconstruct(s, code);
        out.Write(code, 2);
    }
    out.Flush();
    io->nOutputLen = static_cast<uint32_t>((2 * n + 7) / 8);
    return AUDIODEC_OK;
}
