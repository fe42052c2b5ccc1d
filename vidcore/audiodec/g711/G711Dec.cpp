/*
 * Converts between 8-bit A-law or mu-law codes and 16-bit linear samples by table look-up. The
 * four formula functions run only to fill the tables of kLaw; decoding then indexes by the code
 * byte, and encoding by the upper bits of the sample. The decode and encode calls check their
 * record, pick a law by nLaw and handle at most 320 samples, keeping nothing between calls. The
 * remaining calls report memory needs, check parameters and answer fixed values.
 */
#include "audiodec/g711/G711Dec.h"

namespace {

constexpr uint32_t kMaxBytes = 320;

constexpr int16_t alawToLinear(uint8_t b)
{
    // The XOR undoes the inversion of alternate bits that A-law applies. Code 0xAA leaves 0x7F, so
    // segment 7 and m = 31 give 504 << 6 = 32256; the 8 added to v puts the result mid-step.
    int x = (b ^ 0x55) & 0x7F;
    const int seg = x >> 4;
    int m = x & 0x0F;
    if (seg > 0)
        m += 16;
    int v = m * 16 + 8;
    if (seg > 1)
        v <<= seg - 1;
    return static_cast<int16_t>((b & 0x80) ? v : -v);
}

constexpr int16_t ulawToLinear(uint8_t b)
{
    const int c = static_cast<uint8_t>(~b);
    const int e = (c >> 4) & 7;
    const int m = c & 0x0F;
    const int step = 4 << (e + 1);
    // The 132 takes off the encoder's bias together with half the smallest step, so 0xFF decodes
    // to exactly 0, while 0x80 gives 16384 + 15360 + 512 - 132 = 32124.
    const int v = (128 << e) + step * m + step / 2 - 132;
    return static_cast<int16_t>(b >= 0x80 ? v : -v);
}

constexpr uint8_t linearToAlaw(int16_t x)
{
    // Negative samples are folded with ~x, which cannot overflow at -32768. As an example, 1000
    // gives i = 62 and top = 5, so i becomes 31 - 16 + 32 = 47 and the code is 0xFA, which decodes
    // to 1008.
    int i = x >= 0 ? x >> 4 : (~x) >> 4;
    if (i > 15) {
        // Segment e (1..7) from the top bit of i (4..10).
        const int top = 31 - __builtin_clz(static_cast<unsigned>(i));
        i = (i >> (top - 4)) - 16 + ((top - 3) << 4);
    }
    if (x >= 0)
        i |= 0x80;
    return static_cast<uint8_t>(i ^ 0x55);
}

constexpr uint8_t linearToUlaw(int16_t x)
{
    int a = x >= 0 ? (x >> 2) + 33 : ((~x) >> 2) + 33;
    // Without this cap the loudest samples would reach 8224 and s would be 9, making the segment
    // number 8 - s negative.
    if (a > 0x1FFF)
        a = 0x1FFF;
    // s - 1 is the number of bits of a >> 6.
    const int t = a >> 6;
    // The zero test is needed because __builtin_clz is undefined for 0. Sample 1000 gives a = 283,
    // t = 4 and s = 4, hence code 0xCE.
    const int s = t ? 33 - __builtin_clz(static_cast<unsigned>(t)) : 1;
    int byte = ((8 - s) << 4) | (15 - ((a >> s) & 15));
    if (x >= 0)
        byte |= 0x80;
    return static_cast<uint8_t>(byte);
}

// A-law depends on x >> 4 only and mu-law on x >> 2 only, so both encoders
// are one table look-up a sample; the tables are built at compile time.
struct LawTables {
    uint8_t alaw[1 << 12];
    uint8_t ulaw[1 << 14];
    int16_t alawLinear[256];
    int16_t ulawLinear[256];
    constexpr LawTables() : alaw(), ulaw(), alawLinear(), ulawLinear()
    {
        // The upper half of the indexes stands for negative samples: 4095 << 4 narrows to -16. The
        // encoders match this by casting to uint16_t before they shift.
        for (int i = 0; i < (1 << 12); ++i)
            alaw[i] = linearToAlaw(static_cast<int16_t>(i << 4));
        for (int i = 0; i < (1 << 14); ++i)
            ulaw[i] = linearToUlaw(static_cast<int16_t>(i << 2));
        for (int b = 0; b < 256; ++b) {
            alawLinear[b] = alawToLinear(static_cast<uint8_t>(b));
            ulawLinear[b] = ulawToLinear(static_cast<uint8_t>(b));
        }
    }
};
constexpr LawTables kLaw;

inline uint8_t encodeAlaw(int16_t x) { return kLaw.alaw[static_cast<uint16_t>(x) >> 4]; }
inline uint8_t encodeUlaw(int16_t x) { return kLaw.ulaw[static_cast<uint16_t>(x) >> 2]; }

} // namespace

int16_t G711_AlawToLinear(uint8_t b) { return kLaw.alawLinear[b]; }
int16_t G711_UlawToLinear(uint8_t b) { return kLaw.ulawLinear[b]; }
uint8_t G711_LinearToAlaw(int16_t x) { return encodeAlaw(x); }
uint8_t G711_LinearToUlaw(int16_t x) { return encodeUlaw(x); }

uint32_t G711DEC_GetMemSize(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB* memtab)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = 0;
    memtab->nAlignment = 0;
    return AUDIODEC_OK;
}

// The caller's handle is not written; Decode ignores the one it gets.
uint32_t G711DEC_Create(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB*, void**) { return AUDIODEC_OK; }

uint32_t G711DEC_Decode(void*, AUDIODEC_IO* io)
{
    if (!io || !io->pOutput || !io->pInput)
        return AUDIODEC_E_NULL;
    if (io->nInputLen == 0)
        return AUDIODEC_E_BLOCK_SMALL;
    // Longer input is cut, not refused: of 500 bytes 320 are decoded, and nConsumed tells the
    // caller where to go on.
    const uint32_t n = io->nInputLen < kMaxBytes ? io->nInputLen : kMaxBytes;
    if (io->nLaw) {
        for (uint32_t i = 0; i < n; ++i)
            io->pOutput[i] = kLaw.alawLinear[io->pInput[i]];
    } else {
        for (uint32_t i = 0; i < n; ++i)
            io->pOutput[i] = kLaw.ulawLinear[io->pInput[i]];
    }
    io->nConsumed = n;
    // Counted in bytes, two for each sample.
    io->nProduced = 2 * n;
    return AUDIODEC_OK;
}

uint32_t G711ENC_Encode(void*, G711ENC_IO* io)
{
    if (!io)
        return AUDIODEC_E_NULL;
    // Here a count above 320 is an error, whereas the decoder shortens it.
    int n = io->nSamples <= 0 ? static_cast<int>(kMaxBytes) : io->nSamples;
    if (n > static_cast<int>(kMaxBytes))
        return AUDIODEC_E_PARAM;
    if (!io->pInput || !io->pOutput)
        return AUDIODEC_E_NULL;
    if (io->nLaw) {
        for (int i = 0; i < n; ++i)
            io->pOutput[i] = encodeAlaw(io->pInput[i]);
    } else {
        for (int i = 0; i < n; ++i)
            io->pOutput[i] = encodeUlaw(io->pInput[i]);
    }
    io->nOutputLen = static_cast<uint32_t>(n);
    return AUDIODEC_OK;
}

uint32_t G711ENC_GetMemSize(const void*, AUDIODEC_MEMTAB* memtab)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = 0;
    memtab->nAlignment = 0;
    return AUDIODEC_OK;
}

uint32_t G711ENC_CheckParam(const G711ENC_PARAM* param)
{
    if (!param)
        return AUDIODEC_E_NULL;
    // Channels are tested first, so a record wrong in both fields reports 0x80000003.
    if (param->nChannels != 1)
        return 0x80000003;
    if (param->nSampleRate != 8000)
        return 0x80000004;
    return AUDIODEC_OK;
}

uint32_t G711ENC_GetFrameSize(uint32_t* out)
{
    if (!out)
        return AUDIODEC_E_NULL;
    *out = 640;
    return AUDIODEC_OK;
}

uint32_t G711_GetVersion() { return 0x0C20174F; }
