#include "audiodec/g7231/G7231Frame.h"

namespace g7231 {

namespace {

constexpr Word32 kMaxLagCode = 123;
constexpr Word16 kGainBound63Short = 85, kGainBound = 170;

// Fields least significant bit first, from bit 0 of byte 0.
class BitReader {
public:
    explicit BitReader(const uint8_t* p) : m_p(p) {}
    Word32 Read(int bits)
    {
        Word32 v = 0;
        for (int i = 0; i < bits; ++i, ++m_bit)
            v |= static_cast<Word32>((m_p[m_bit >> 3] >> (m_bit & 7)) & 1) << i;
        return v;
    }

private:
    const uint8_t* m_p;
    int m_bit = 0;
};

} // namespace

int FrameBytes(uint8_t first)
{
    static const int kSizes[4] = {24, 20, 4, 1};
    return kSizes[first & 3];
}

FrameKind UnpackFrame(const uint8_t bytes[kMaxFrameBytes], FrameParams* p)
{
    *p = FrameParams{};
    BitReader r(bytes);
    const Word32 info = r.Read(2);
    if (info == 3)
        return kUntransmitted;
    p->lspIndex = r.Read(24);
    if (info == 2) {
        p->sf[0].fixedGain = static_cast<Word16>(r.Read(6));
        return kSid;
    }

    p->rate = info == 0 ? kRate63 : kRate53;
    for (int half = 0; half < 2; ++half) {
        const Word32 code = r.Read(7);
        if (code > kMaxLagCode) {
            p->erased = 1;
            return kActive;
        }
        p->lag[half] = static_cast<Word16>(code + kPitchMin);
        p->sf[2 * half + 1].lagOffset = static_cast<Word16>(r.Read(2));
        p->sf[2 * half].lagOffset = 1;
    }
    for (int i = 0; i < kSubframes; ++i) {
        Word32 code = r.Read(12);
        Word16 bound = kGainBound;
        if (p->rate == kRate63 && p->lag[i >> 1] < kSubframeLen - 2) {
            p->sf[i].train = static_cast<Word16>(code >> 11);
            code &= 0x7ff;
            bound = kGainBound63Short;
        }
        p->sf[i].adaptGain = static_cast<Word16>(code / kGainLevels);
        if (p->sf[i].adaptGain >= bound) {
            p->erased = 1;
            return kActive;
        }
        p->sf[i].fixedGain = static_cast<Word16>(code % kGainLevels);
    }
    for (int i = 0; i < kSubframes; ++i)
        p->sf[i].grid = static_cast<Word16>(r.Read(1));

    if (p->rate == kRate63) {
        r.Read(1);  // reserved
        const Word32 combined = r.Read(13);
        const Word32 high[4] = {(combined / 90) / 9, (combined / 90) % 9, (combined % 90) / 9, (combined % 90) % 9};
        static const int kPosBits[4] = {16, 14, 16, 14};
        static const int kSignBits[4] = {6, 5, 6, 5};
        for (int i = 0; i < kSubframes; ++i)
            p->sf[i].positions = (high[i] << kPosBits[i]) + r.Read(kPosBits[i]);
        for (int i = 0; i < kSubframes; ++i)
            p->sf[i].signs = static_cast<Word16>(r.Read(kSignBits[i]));
    } else {
        for (int i = 0; i < kSubframes; ++i)
            p->sf[i].positions = r.Read(12);
        for (int i = 0; i < kSubframes; ++i)
            p->sf[i].signs = static_cast<Word16>(r.Read(4));
    }
    return kActive;
}

} // namespace g7231
