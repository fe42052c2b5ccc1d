#include "audiodec/g7231/G7231Excitation.h"

namespace g7231 {

using namespace basop;

namespace {

constexpr int kGridStep = 2;

// Repeats the pulses of src at every multiple of the lag.
void PulseTrain(Word16* dst, Word16 lag, Ctx& c)
{
    Word16 src[kSubframeLen];
    for (int i = 0; i < kSubframeLen; ++i)
        src[i] = dst[i];
    for (Word16 t = lag; t < kSubframeLen; t = add(t, lag, c))
        for (int i = t; i < kSubframeLen; ++i)
            dst[i] = add(dst[i], src[i - t], c);
}

} // namespace

void FixedCodebook(Word16* tv, const SubframeParams& sf, Word16 lag, int sfc, Rate rate, Ctx& c)
{
    for (int i = 0; i < kSubframeLen; ++i)
        tv[i] = 0;
    const Word16 gain = kFixedGain[sf.fixedGain];
    if (rate == kRate63) {
        if (sf.positions >= kMaxPosition[sfc])
            return;
        // Positions are a combinatorial number over the 30 grid places.
        int row = kMaxPulses - kPulseCount[sfc];
        Word32 acc = sf.positions;
        for (int i = 0; i < kSubframeLen / kGridStep; ++i) {
            acc = L_sub(acc, kCombinatorial[row * 30 + i], c);
            if (acc < 0) {
                acc = L_add(acc, kCombinatorial[row * 30 + i], c);
                ++row;
                const bool negative = (sf.signs & (1 << (kMaxPulses - row))) != 0;
                tv[sf.grid + kGridStep * i] = negative ? static_cast<Word16>(-gain) : gain;
                if (row == kMaxPulses)
                    break;
            }
        }
        if (sf.train == 1)
            PulseTrain(tv, lag, c);
        return;
    }

    // ACELP: four signed pulses on interleaved tracks of eight positions.
    Word16 tmp[kSubframeLen + 4] = {};
    Word16 pos = static_cast<Word16>(sf.positions);
    Word16 signs = sf.signs;
    for (int i = 0; i < 4; ++i) {
        const int at = ((pos & 7) << 3) + sf.grid + 2 * i;
        tmp[at] = (signs & 1) ? gain : static_cast<Word16>(-gain);
        pos = shr(pos, 3, c);
        signs = shr(signs, 1, c);
    }
    for (int i = 0; i < kSubframeLen; ++i)
        tv[i] = tmp[i];
    // Pitch enhancement with a one-tap predictor tied to the gain index.
    const Word16 t0 = static_cast<Word16>(lag - 1 + sf.lagOffset + kAcelpLagOffset[sf.adaptGain]);
    const Word16 g = kAcelpLagGain[sf.adaptGain];
    if (t0 < kSubframeLen - 2)
        for (int i = t0; i < kSubframeLen; ++i)
            tv[i] = add(tv[i], mult(tv[i - t0], g, c), c);
}

void AdaptiveCodebook(Word16* tv, const Word16* prevExc, Word16 lag, Word16 lagOffset, Word16 gainIndex, Rate rate,
                      Ctx& c)
{
    const int l = lag - 1 + lagOffset;
    Word16 rez[kSubframeLen + kPitchOrder - 1];
    for (int i = 0; i < kPitchOrder / 2; ++i)
        rez[i] = prevExc[kPitchMax - l - kPitchOrder / 2 + i];
    for (int i = 0; i < kSubframeLen + kPitchOrder / 2; ++i)
        rez[kPitchOrder / 2 + i] = prevExc[kPitchMax - l + i % l];

    const bool big = rate == kRate53 || lag >= kSubframeLen - 2;
    const Word16* g = (big ? kAdaptiveGain170 : kAdaptiveGain85) + gainIndex * 20;
    for (int i = 0; i < kSubframeLen; ++i) {
        Word32 acc = 0;
        for (int j = 0; j < kPitchOrder; ++j)
            acc = L_mac(acc, rez[i + j], g[j], c);
        tv[i] = round_fx(L_shl(acc, 1, c), c);
    }
}

Word16 VoicingIndex(Word16* buff, Word16 lag, Word16* energy, Word16* shift, Ctx& c)
{
    *shift = VecNorm(buff, kPitchMax + kFrame, c);
    if (lag > kPitchMax - 3)
        lag = kPitchMax - 3;
    const Word16* tail = buff + kPitchMax + kFrame - 2 * kSubframeLen;
    Word16 index = lag;
    Word32 best = 0;
    for (int i = lag - 3; i <= lag + 3; ++i) {
        Word32 acc = 0;
        for (int j = 0; j < 2 * kSubframeLen; ++j)
            acc = L_mac(acc, tail[j], tail[j - i], c);
        if (acc > best) {
            best = acc;
            index = static_cast<Word16>(i);
        }
    }
    Word32 acc = 0;
    for (int j = 0; j < 2 * kSubframeLen; ++j)
        acc = L_mac(acc, tail[j], tail[j], c);
    const Word16 target = round_fx(acc, c);
    *energy = target;

    acc = 0;
    for (int j = 0; j < 2 * kSubframeLen; ++j)
        acc = L_mac(acc, tail[j - index], tail[j - index], c);
    const Word16 ccr = round_fx(best, c);
    if (ccr <= 0)
        return 0;
    const Word16 enr = round_fx(acc, c);
    acc = L_shr(L_mult(enr, target, c), 3, c);
    acc = L_msu(acc, ccr, ccr, c);
    return acc < 0 ? index : 0;
}

void Regenerate(Word16* out, Word16* buff, Word16 lag, Word16 gain, Word16 erasures, Word16* seed, Ctx& c)
{
    constexpr int kMaxErasures = 3;
    if (erasures >= kMaxErasures) {
        for (int i = 0; i < kFrame; ++i)
            out[i] = 0;
        for (int i = 0; i < kFrame + kPitchMax; ++i)
            buff[i] = 0;
        return;
    }
    if (lag != 0) {
        // Voiced: repeat the last period at three quarters.
        for (int i = 0; i < kFrame; ++i)
            buff[kPitchMax + i] = buff[kPitchMax - lag + i];
        for (int i = 0; i < kFrame; ++i)
            out[i] = buff[kPitchMax + i] = mult(buff[kPitchMax + i], 0x6000, c);
        return;
    }
    for (int i = 0; i < kFrame; ++i)
        out[i] = mult(gain, RandLbc(seed), c);
    for (int i = 0; i < kFrame + kPitchMax; ++i)
        buff[i] = 0;
}

} // namespace g7231
