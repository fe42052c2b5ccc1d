#include "audiodec/g7221/G7221Encoder.h"

#include <cstring>

#include "audiodec/g7221/G7221Core.h"

namespace g7221 {

namespace {

constexpr int kMinMagShift = -2;
constexpr int kMaxMagShift = 9;
// Folded samples up to this size keep every DCT-IV output below 28000, so
// the coefficients never saturate.
constexpr int64_t kFoldedPeak = 14000;

constexpr int kDiffMax = kDiffMin + kDiffLevels - 1;   // 11
constexpr int kFirstPowerMin = 1 - kEsfAdjustment;     // the 5-bit code 0 is not sent
constexpr int kPowerMin = -8 - kEsfAdjustment;
constexpr int kPowerMax = 31 - kEsfAdjustment;
constexpr int kMaxVectors = 10;                        // of categories 0 to 6

// 1 / step size of categories 0 to 6 (step 2^((c - 3) / 2)), Q13.
constexpr int64_t kInvStepQ13[kCategories - 1] = {23170, 16384, 11585, 8192, 5793, 4096, 2896};
constexpr int64_t q28(double v) { return static_cast<int64_t>(v * (1 << 28) + 0.5); }
// Quantiser dead zones, Q28.
constexpr int64_t kDeadZoneQ28[kCategories - 1] = {q28(0.30), q28(0.33), q28(0.36), q28(0.39),
                                                   q28(0.42), q28(0.45), q28(0.50)};
constexpr int64_t kInvSqrt2Q15 = 23170;

int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

int64_t roundShift(int64_t v, int n) { return n > 0 ? (v + (static_cast<int64_t>(1) << (n - 1))) >> n : v; }

// A few vector indices share their code with another one (the decoding tree
// gives the first); they are never sent.
struct SendableIndices {
    bool ok[kCategories - 1][625];
    SendableIndices()
    {
        for (int cat = 0; cat < kCategories - 1; ++cat) {
            int count = 1;
            for (int d = 0; d < kVectorDimension[cat]; ++d)
                count *= kMaxBin[cat] + 1;
            for (int idx = 0; idx < 625; ++idx) {
                ok[cat][idx] = false;
                if (idx >= count)
                    continue;
                const uint32_t code = kVectorCode[cat][idx];
                int node = 0;
                for (int k = kVectorBits[cat][idx] - 1; k >= 0; --k) {
                    const int16_t next = kVectorTree[cat].nodes[node][(code >> k) & 1];
                    if (next < 0) {
                        ok[cat][idx] = k == 0 && static_cast<int16_t>(~next) == idx;
                        break;
                    }
                    node = next;
                }
            }
        }
    }
};

const SendableIndices& sendable()
{
    static const SendableIndices s;
    return s;
}

// One region's vectors at one category: each entry is the vector's code
// followed by its sign bits.
struct RegionCode {
    uint32_t code[kMaxVectors];
    uint8_t length[kMaxVectors];
    int16_t vectors;
    int16_t bits;
};

void quantizeRegion(const int16_t* c, int cat, int exponent, RegionCode& rc)
{
    const int dim = kVectorDimension[cat];
    const int radix = kMaxBin[cat] + 1;
    // |c| / (step * 2^(exponent / 2)) in Q28.
    const int64_t scale = kInvStepQ13[cat] * ((exponent & 1) ? kInvSqrt2Q15 : 32768);
    const int half = exponent >> 1;  // floor
    const bool (&ok)[625] = sendable().ok[cat];
    rc.vectors = kNumberOfVectors[cat];
    rc.bits = 0;
    for (int v = 0; v < rc.vectors; ++v, c += dim) {
        int k[5];
        for (int j = 0; j < dim; ++j) {
            int64_t mag = (c[j] < 0 ? -static_cast<int64_t>(c[j]) : c[j]) * scale;
            mag = half >= 0 ? mag >> half : mag << -half;
            const int64_t bin = (mag + kDeadZoneQ28[cat]) >> 28;
            k[j] = bin > kMaxBin[cat] ? kMaxBin[cat] : static_cast<int>(bin);
        }
        int index;
        for (;;) {
            index = 0;
            for (int j = 0; j < dim; ++j)
                index = index * radix + k[j];
            if (ok[index])
                break;
            int largest = 0;
            for (int j = 1; j < dim; ++j)
                if (k[j] > k[largest])
                    largest = j;
            --k[largest];
        }
        uint32_t signs = 0;
        int nonZero = 0;
        for (int j = 0; j < dim; ++j) {
            if (k[j] != 0) {
                signs = (signs << 1) | (c[j] > 0 ? 1u : 0u);
                ++nonZero;
            }
        }
        rc.code[v] = (static_cast<uint32_t>(kVectorCode[cat][index]) << nonZero) | signs;
        rc.length[v] = static_cast<uint8_t>(kVectorBits[cat][index] + nonZero);
        rc.bits = static_cast<int16_t>(rc.bits + rc.length[v]);
    }
}

// The rounded log2 of a region's mean square (sum / 20): the sum is brought
// into [16384, 32768) as acc * 2^k, where log2(sum / 20) = k + 10 +
// log2(acc / 20480), and rounding steps up at 20480 * sqrt(2).
int powerFromEnergy(int64_t sumSquares)
{
    if (sumSquares <= 0)
        return -64;
    int k = 0;
    int64_t acc = sumSquares;
    while (acc >= 32768) {
        acc >>= 1;
        ++k;
    }
    while (acc < 16384) {
        acc <<= 1;
        --k;
    }
    return k + 10 + (acc > 28963 ? 1 : 0);
}

// Frame bits MSB first into 16-bit words stored least significant byte
// first; bits past the frame's end are dropped.
class FrameBits {
public:
    FrameBits(uint8_t* out, int bits) : m_out(out), m_limit(bits) { std::memset(out, 0, static_cast<size_t>(bits / 8)); }
    void put(uint32_t v, int n)
    {
        for (int k = n - 1; k >= 0 && m_at < m_limit; --k, ++m_at) {
            if ((v >> k) & 1) {
                const int pos = 15 - m_at % 16;
                m_out[2 * (m_at / 16) + pos / 8] |= static_cast<uint8_t>(1u << (pos % 8));
            }
        }
    }
    void padWithOnes()
    {
        while (m_at < m_limit)
            put(1, 1);
    }

private:
    uint8_t* m_out;
    int m_limit;
    int m_at = 0;
};

} // namespace

int16_t samplesToCoefs(const int16_t* fresh, int16_t* history, int16_t* coef, basop::Ctx& ctx)
{
    (void)ctx;
    const int16_t* win = mltWindow();
    // The transpose of the synthesis' overlap-add: the first half folds the
    // new samples, the second half the kept ones.
    int32_t folded[kFrameSize];
    int64_t peak = 0;
    for (int i = 0; i < kHalfFrame; ++i) {
        const int64_t wUp = win[i];
        const int64_t wDown = win[kFrameSize - 1 - i];
        const int64_t lo = wDown * fresh[i] + wUp * fresh[kFrameSize - 1 - i];
        const int64_t hi = wDown * history[kFrameSize - 1 - i] - wUp * history[i];
        folded[kHalfFrame - 1 - i] = static_cast<int32_t>(roundShift(lo, 15));
        folded[kHalfFrame + i] = static_cast<int32_t>(roundShift(hi, 15));
    }
    for (int n = 0; n < kFrameSize; ++n) {
        const int64_t a = folded[n] < 0 ? -static_cast<int64_t>(folded[n]) : folded[n];
        peak = a > peak ? a : peak;
    }
    // Quiet frames are lifted for precision, loud ones lowered to keep the
    // coefficients in 16 bits.
    int shift = kMaxMagShift;
    while (shift > kMinMagShift && (shift >= 0 ? peak << shift : roundShift(peak, -shift)) > kFoldedPeak)
        --shift;
    for (int n = 0; n < kFrameSize; ++n)
        folded[n] = static_cast<int32_t>(shift >= 0 ? static_cast<int64_t>(folded[n]) * (1 << shift)
                                                    : roundShift(folded[n], -shift));

    int64_t acc[kValidCoefs];
    dctIVQ30(folded, kFrameSize, acc, kValidCoefs);
    // Orthogonal with the synthesis, whose DCT-IV has the gain 160; even
    // coefficients carry their sign turned.
    constexpr int64_t den = static_cast<int64_t>(160) << 30;
    for (int m = 0; m < kValidCoefs; ++m) {
        const int64_t a = acc[m];
        const int64_t q = a >= 0 ? (a + den / 2) / den : -((-a + den / 2) / den);
        coef[m] = sat16((m & 1) ? q : -q);
    }
    for (int m = kValidCoefs; m < kFrameSize; ++m)
        coef[m] = 0;
    std::memcpy(history, fresh, sizeof(int16_t) * kFrameSize);
    return static_cast<int16_t>(shift);
}

void encodeFrame(int bitsPerFrame, const int16_t* coef, int16_t magShift, uint8_t* out, basop::Ctx& ctx)
{
    (void)ctx;
    // Region powers in the unshifted scale the decoder reads.
    int power[kRegions];
    for (int r = 0; r < kRegions; ++r) {
        int64_t sum = 0;
        for (int j = 0; j < kRegionSize; ++j) {
            const int64_t c = coef[r * kRegionSize + j];
            sum += c * c;
        }
        power[r] = powerFromEnergy(sum) - 2 * magShift;
    }
    // Raise the valleys so that every rise fits the differential code.
    for (int r = kRegions - 2; r >= 0; --r)
        if (power[r] < power[r + 1] - kDiffMax)
            power[r] = power[r + 1] - kDiffMax;
    power[0] = power[0] < kFirstPowerMin ? kFirstPowerMin : (power[0] > kPowerMax ? kPowerMax : power[0]);
    for (int r = 1; r < kRegions; ++r)
        power[r] = power[r] < kPowerMin ? kPowerMin : (power[r] > kPowerMax ? kPowerMax : power[r]);

    FrameBits bits(out, bitsPerFrame);
    bits.put(static_cast<uint32_t>(power[0] + kEsfAdjustment), 5);
    int envelopeBits = 5;
    int16_t index[kRegions];
    index[0] = static_cast<int16_t>(power[0]);
    for (int r = 1; r < kRegions; ++r) {
        int diff = power[r] - index[r - 1];
        diff = diff < kDiffMin ? kDiffMin : (diff > kDiffMax ? kDiffMax : diff);
        index[r] = static_cast<int16_t>(index[r - 1] + diff);
        const int sym = diff - kDiffMin;
        bits.put(kDiffPowerCode[r - 1][sym], kDiffPowerBits[r - 1][sym]);
        envelopeBits += kDiffPowerBits[r - 1][sym];
    }
    const int available = bitsPerFrame - envelopeBits - kControlBits;

    int16_t base[kRegions];
    int16_t balance[kControlPossibilities - 1];
    categorize(available, index, base, balance);

    // A region's vectors at a category, quantised against the region's
    // deviation in the shifted scale when the rate control first asks.
    RegionCode codes[kRegions][kCategories - 1];
    bool coded[kRegions][kCategories - 1] = {};
    auto regionCode = [&](int r, int cat) -> const RegionCode& {
        if (!coded[r][cat]) {
            quantizeRegion(coef + r * kRegionSize, cat, index[r] + 2 * magShift, codes[r][cat]);
            coded[r][cat] = true;
        }
        return codes[r][cat];
    };
    int16_t category[kRegions];
    auto bitsAt = [&](int control) {
        std::memcpy(category, base, sizeof category);
        for (int i = 0; i < control; ++i) {
            int16_t& c = category[balance[i]];
            c = static_cast<int16_t>(c < kCategories - 1 ? c + 1 : c);
        }
        int total = 0;
        for (int r = 0; r < kRegions; ++r)
            if (category[r] < kCategories - 1)
                total += regionCode(r, category[r]).bits;
        return total;
    };
    // From the middle of the control range: fewer categories up while bits
    // are left over, more while the frame overflows.
    int control = kControlPossibilities / 2 - 1;
    int total = bitsAt(control);
    while (total < available && control > 0)
        total = bitsAt(--control);
    while (total > available && control < kControlPossibilities - 1)
        total = bitsAt(++control);
    bitsAt(control);

    bits.put(static_cast<uint32_t>(control), kControlBits);
    for (int r = 0; r < kRegions; ++r) {
        if (category[r] >= kCategories - 1)
            continue;
        const RegionCode& rc = regionCode(r, category[r]);
        for (int v = 0; v < rc.vectors; ++v)
            bits.put(rc.code[v], rc.length[v]);
    }
    bits.padWithOnes();
}

} // namespace g7221
