/*
 * Decodes one G.722.1 frame into 320 samples in two steps. decodeFrameCoefs reads the region
 * powers and the control value, derives how finely each region was coded, and unpacks the
 * coefficients, with noise where nothing was sent. coefsToSamples then runs a fixed-point DCT-IV
 * over them, takes the scaling shift back out and overlap-adds with the half frame kept from
 * before. The random state and the overlap buffer carry over from frame to frame, so a stream must
 * be decoded in order with its own pair. Look-up tables are built on first use and only read
 * afterwards.
 */
#include "audiodec/g7221/G7221Core.h"

#include <array>
#include <cmath>

namespace g7221 {

using basop::Word16;
using basop::Word32;

void BitReader::start(const uint8_t* frame, int bitsPerFrame)
{
    words = frame;
    cache = 0;
    cached = 0;
    bitsLeft = static_cast<int16_t>(bitsPerFrame);
    wordIndex = 0;
    // Only whole 16-bit words count: a frame of 640 bits has 40.
    wordLimit = bitsPerFrame / 16;
    fill();
}

void RandomState::reset()
{
    // The seeds must not all be zero, since next() adds two of them and would then return 0 for
    // ever.
    for (auto& s : seed)
        s = 1;
}

int16_t RandomState::next()
{
    // The sum wraps to 16 bits, and a negative result is raised by one: 32767 + 1 wraps to -32768
    // and becomes -32767. Noise signs depend on this exact sequence, so the arithmetic has to stay
    // bit for bit.
    int32_t w = static_cast<int16_t>(seed[0] + seed[3]);
    if (w & 0x8000)
        ++w;
    seed[3] = seed[2];
    seed[2] = seed[1];
    seed[1] = seed[0];
    seed[0] = static_cast<int16_t>(w);
    return seed[0];
}

namespace {

constexpr int kMaxShift = 9;
constexpr int kMinShift = -16;
constexpr int64_t kSqrt2Q15 = 46341;

int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// value * 2^(e/2) where value carries fracBits fraction bits, rounded.
int16_t scaleByDeviation(int32_t value, int fracBits, int e)
{
    if (value == 0)
        return 0;
    // An odd exponent takes its spare half power as a factor of the square root of 2, and e >> 1
    // rounds down to match: e = -3 gives 2^-2 times 1.414. With value 4096, fracBits 12 and e = 6,
    // the shift is 12 + 15 - 3 = 24 and the result is 8.
    const int64_t base = static_cast<int64_t>(value) * ((e & 1) ? kSqrt2Q15 : 32768);
    const int q = e >> 1;
    const int shift = fracBits + 15 - q;
    if (shift >= 62)
        return 0;
    // A non-zero base is at least 32768 in size, so this branch ends at a 16-bit limit anyway; the
    // cap of 20 only keeps the shift count in range.
    if (shift <= 0)
        return sat16(base << (-shift > 20 ? 20 : -shift));
    return sat16((base + (static_cast<int64_t>(1) << (shift - 1))) >> shift);
}

// The first kPeekBits bits of a code looked up at once: a leaf with its
// length, or (length 0) the node reached after them.
constexpr int kPeekBits = 8;
struct TreeEntry {
    int16_t value;
    int16_t length;
};

struct TreeTables {
    TreeEntry diffPower[kRegions - 1][1 << kPeekBits];
    TreeEntry vector[kCategories - 1][1 << kPeekBits];
    static void build(const HuffTree& tree, TreeEntry* out)
    {
        // Each 8-bit prefix is walked from the root. A negative child is a leaf holding the
        // complement of its symbol, which lets symbol 0 be told from node 0. A code of 3 bits thus
        // fills all 32 entries that begin with it.
        for (int prefix = 0; prefix < (1 << kPeekBits); ++prefix) {
            TreeEntry e{0, 0};
            int node = 0;
            for (int b = kPeekBits - 1; b >= 0 && e.length == 0; --b) {
                const int16_t next = tree.nodes[node][(prefix >> b) & 1];
                if (next < 0)
                    e = {static_cast<int16_t>(~next), static_cast<int16_t>(kPeekBits - b)};
                else
                    node = next;
            }
            if (e.length == 0)
                e.value = static_cast<int16_t>(node);
            out[prefix] = e;
        }
    }
    TreeTables()
    {
        for (int r = 0; r < kRegions - 1; ++r)
            build(kDiffPowerTree[r], diffPower[r]);
        for (int c = 0; c < kCategories - 1; ++c)
            build(kVectorTree[c], vector[c]);
    }
};

const TreeTables& treeTables()
{
    // A static local is built once, on the first call, and C++ makes other threads wait until it
    // is complete.
    static const TreeTables t;
    return t;
}

// Guarded, a code that needs more bits than the frame has left sets ranOut
// and leaves no bits; nothing is read after that.
int16_t readTree(BitReader& br, const HuffTree& tree, const TreeEntry* table, bool guarded, bool* ranOut)
{
    const TreeEntry e = table[br.peek(kPeekBits)];
    // The peek may reach past the end of the frame, so the match counts only if enough bits are
    // left: the code's own length, or at least 9 when it goes on beyond the table.
    if (guarded && br.bitsLeft < (e.length ? e.length : kPeekBits + 1)) {
        *ranOut = true;
        if (br.bitsLeft > 0)
            br.bitsLeft = 0;
        return 0;
    }
    if (e.length) {
        br.skip(e.length);
        return e.value;
    }
    // A long code continues bit by bit from the node at which the table stopped.
    br.skip(kPeekBits);
    int node = e.value;
    for (;;) {
        if (guarded && br.bitsLeft <= 0) {
            *ranOut = true;
            return 0;
        }
        const int16_t next = tree.nodes[node][br.bit()];
        if (next < 0)
            return static_cast<int16_t>(~next);
        node = next;
    }
}

void decodeEnvelope(BitReader& br, FrameWork& w, int16_t* magShift)
{
    const TreeTables& tables = treeTables();
    const int16_t first = static_cast<int16_t>(br.peek(5));
    br.skip(5);
    // The first region is sent outright in 5 bits and each later one as a difference from its
    // neighbour, so one wrong symbol moves all the regions after it.
    w.powerIndex[0] = static_cast<int16_t>(first - kEsfAdjustment);
    for (int r = 1; r < kRegions; ++r) {
        const int16_t sym = readTree(br, kDiffPowerTree[r - 1], tables.diffPower[r - 1], false, nullptr);
        // Corrupt frames can walk far; clamp so the sums stay in 16 bits.
        int v = w.powerIndex[r - 1] + sym + kDiffMin;
        v = v > 1000 ? 1000 : (v < -1000 ? -1000 : v);
        w.powerIndex[r] = static_cast<int16_t>(v);
    }
    // The shift lifts quiet frames into the 16-bit range of the coefficients
    // and keeps loud ones inside it.
    int maxIndex = w.powerIndex[0];
    for (int r = 1; r < kRegions; ++r)
        if (w.powerIndex[r] > maxIndex)
            maxIndex = w.powerIndex[r];
    // Indexes count half powers of two. A largest index of 15 gives a shift of 5 and lifts its
    // exponent to 15 + 10 = 25, while an index of 5 would ask for 10 and is held at 9.
    // coefsToSamples removes the same shift through magShift.
    int shift = (25 - maxIndex) >> 1;
    shift = shift > kMaxShift ? kMaxShift : (shift < kMinShift ? kMinShift : shift);
    *magShift = static_cast<int16_t>(shift);
    for (int r = 0; r < kRegions; ++r)
        w.stdExponent[r] = static_cast<int16_t>(w.powerIndex[r] + 2 * shift);
}

void fillNoise(int16_t* c, int16_t level, RandomState& rnd, bool all)
{
    for (int half = 0; half < 2; ++half) {
        // A word is drawn for each half even if no coefficient there needs noise, so the random
        // sequence advances equally in every call. Bits are used up only by the places that are
        // filled.
        int16_t word = rnd.next();
        for (int j = 0; j < kRegionSize / 2; ++j, ++c) {
            if (all || *c == 0) {
                *c = (word & 1) ? level : static_cast<int16_t>(-level);
                word = static_cast<int16_t>(static_cast<uint16_t>(word) >> 1);
            }
        }
    }
}

// The vectors of one region of category Cat (0..6) into c; false when the
// frame's bits run out first. Cat is a template argument so that the digit
// split divides by a constant.
template <int Cat>
bool decodeRegionVectors(BitReader& br, int e, int16_t* c)
{
    constexpr int dim = kVectorDimension[Cat];
    constexpr int radix = kMaxBin[Cat] + 1;
    // Every bin's magnitude at this region's deviation, found once a region.
    int16_t level[radix];
    level[0] = 0;
    // The centroids carry 12 fraction bits. Entry 0 stays zero, which is how fillNoise later
    // recognises a coefficient that was not coded.
    for (int k = 1; k < radix; ++k)
        level[k] = scaleByDeviation(kCentroid[Cat][k], 12, e);
    const TreeEntry* table = treeTables().vector[Cat];
    int16_t* p = c;
    for (int v = 0; v < kNumberOfVectors[Cat]; ++v) {
        bool ranOut = false;
        int index = readTree(br, kVectorTree[Cat], table, true, &ranOut);
        if (ranOut)
            return false;
        int k[dim];
        int nonZero = 0;
        // The index is a number in base radix whose last digit belongs to the last coefficient, so
        // the digits are peeled off from the end. With radix 4 and dim 2, index 13 would give 3
        // and then 1.
        for (int j = dim - 1; j >= 0; --j) {
            k[j] = index % radix;
            index /= radix;
            nonZero += k[j] != 0;
        }
        if (br.bitsLeft < nonZero)
            return false;
        int signs = 0;
        if (nonZero > 0) {
            signs = static_cast<int>(br.peek(nonZero));
            br.skip(nonZero);
        }
        // The first non-zero coefficient owns the highest sign bit, and a set bit means positive:
        // signs of binary 10 keep the first value and negate the second. Zeros have no sign bit,
        // so the mask moves only past non-zero ones.
        int mask = nonZero > 0 ? 1 << (nonZero - 1) : 0;
        for (int j = 0; j < dim; ++j) {
            int16_t value = level[k[j]];
            if (k[j] != 0) {
                if ((signs & mask) == 0)
                    value = static_cast<int16_t>(-value);
                mask >>= 1;
            }
            *p++ = value;
        }
    }
    return true;
}

void decodeVectors(BitReader& br, FrameWork& w, RandomState& rnd, int16_t* coef)
{
    using RegionDecoder = bool (*)(BitReader&, int, int16_t*);
    static constexpr RegionDecoder kRegionDecoder[7] = {
        decodeRegionVectors<0>, decodeRegionVectors<1>, decodeRegionVectors<2>, decodeRegionVectors<3>,
        decodeRegionVectors<4>, decodeRegionVectors<5>, decodeRegionVectors<6>};
    for (int r = 0; r < kRegions; ++r) {
        int cat = w.category[r];
        int16_t* c = coef + r * kRegionSize;
        const int e = w.stdExponent[r];
        // Category 7 has no vectors and reads nothing. If decoding fails midway, part of the
        // region may already be written; the noise fill for category 7 replaces every coefficient,
        // so no fragment survives.
        if (cat < 7 && !kRegionDecoder[cat](br, e, c)) {
            // The rest of the frame is lost: this region and every later
            // one become noise.
            for (int j = r; j < kRegions; ++j)
                w.category[j] = 7;
            cat = 7;
        }
        // Categories 5 and 6 keep their decoded values and get noise only in the zeros. In
        // categories 0 to 4 a zero stays zero.
        if (cat == 5 || cat == 6)
            fillNoise(c, scaleByDeviation(kNoiseFactor[cat - 5], 15, e), rnd, false);
        else if (cat == 7)
            fillNoise(c, scaleByDeviation(kNoiseFactor[2], 15, e), rnd, true);
    }
    for (int i = kValidCoefs; i < kFrameSize; ++i)
        coef[i] = 0;
}

int clampCategory(int c) { return c < 0 ? 0 : (c > 7 ? 7 : c); }

} // namespace

// Derives the categories from values the encoder also has, so they need not be sent; every
// rounding and tie-break here must therefore stay as it is. The bit budget is first reduced above
// 320: 480 bits become 160 * 5 / 8 + 320 = 420.
void categorize(int availableBits, const int16_t* powerIndex, int16_t* category, int16_t* balance)
{
    // Above 320 bits most categories spend more bits a region than expected.
    if (availableBits > kFrameSize)
        availableBits = (availableBits - kFrameSize) * 5 / 8 + kFrameSize;

    // A binary search with steps of 32 down to 1 can end anywhere from -32 to 31. It moves up
    // whenever the expected cost is still at least the budget less 32, because a higher offset
    // means higher, cheaper categories.
    int offset = -32;
    for (int delta = 32; delta > 0; delta >>= 1) {
        const int test = offset + delta;
        int bits = 0;
        for (int r = 0; r < kRegions; ++r)
            bits += kExpectedBits[clampCategory((test - powerIndex[r]) >> 1)];
        if (bits >= availableBits - 32)
            offset = test;
    }

    int16_t maxRate[kRegions];
    int16_t minRate[kRegions];
    int expected = 0;
    for (int r = 0; r < kRegions; ++r) {
        maxRate[r] = minRate[r] = static_cast<int16_t>(clampCategory((offset - powerIndex[r]) >> 1));
        expected += kExpectedBits[maxRate[r]];
    }
    // Spending steps are written downwards from the middle and saving steps upwards, so the
    // finished list runs from the costliest allocation to the cheapest. Each step moves one
    // pointer by one, which keeps both ends inside the array.
    int16_t temp[2 * kControlPossibilities] = {};
    int maxPtr = kControlPossibilities;
    int minPtr = kControlPossibilities;
    int maxBits = expected;
    int minBits = expected;
    for (int i = 0; i < kControlPossibilities - 1; ++i) {
        // Comparing the sum of both costs with twice the budget keeps the two allocations spread
        // around it.
        if (maxBits + minBits <= 2 * availableBits) {
            // Spend more: the region that gains most from one category less.
            int best = 99;
            int bestRegion = 0;
            for (int r = 0; r < kRegions; ++r) {
                if (maxRate[r] > 0) {
                    const int t = offset - powerIndex[r] - 2 * maxRate[r];
                    // The strict comparison gives a tie to the lowest region; the saving branch
                    // scans from the top, so there the highest one wins.
                    if (t < best) {
                        best = t;
                        bestRegion = r;
                    }
                }
            }
            temp[--maxPtr] = static_cast<int16_t>(bestRegion);
            maxBits -= kExpectedBits[maxRate[bestRegion]];
            --maxRate[bestRegion];
            maxBits += kExpectedBits[maxRate[bestRegion]];
        } else {
            int best = -99;
            int bestRegion = 0;
            for (int r = kRegions - 1; r >= 0; --r) {
                if (minRate[r] < kCategories - 1) {
                    const int t = offset - powerIndex[r] - 2 * minRate[r];
                    if (t > best) {
                        best = t;
                        bestRegion = r;
                    }
                }
            }
            temp[minPtr++] = static_cast<int16_t>(bestRegion);
            minBits -= kExpectedBits[minRate[bestRegion]];
            minRate[bestRegion] = static_cast<int16_t>(clampCategory(minRate[bestRegion] + 1));
            minBits += kExpectedBits[minRate[bestRegion]];
        }
    }
    // The costliest allocation is the starting point, and each entry of balance raises one region
    // by a category. After six spending steps the first six entries lead back to the initial
    // categories, and later ones save further.
    for (int r = 0; r < kRegions; ++r)
        category[r] = maxRate[r];
    for (int i = 0; i < kControlPossibilities - 1; ++i)
        balance[i] = temp[maxPtr + i];
}

int decodeFrameCoefs(const uint8_t* frame, int bitsPerFrame, bool checks, RandomState& rnd, FrameWork& w,
                     int16_t* coef, int16_t* magShift, basop::Ctx& ctx)
{
    (void)ctx;
    BitReader br;
    br.start(frame, bitsPerFrame);
    decodeEnvelope(br, w, magShift);
    w.control = 0;
    for (int i = 0; i < kControlBits; ++i)
        w.control = static_cast<int16_t>((w.control << 1) | br.bit());
    // This has to wait until the control bits are read, because the bits left at this point are
    // the budget for the vectors.
    categorize(br.bitsLeft, w.powerIndex, w.category, w.balance);
    // The control value is the number of balance entries to apply. A region may occur more than
    // once and then rises by one each time.
    for (int i = 0; i < w.control; ++i)
        w.category[w.balance[i]] = static_cast<int16_t>(clampCategory(w.category[w.balance[i]] + 1));
    decodeVectors(br, w, rnd, coef);

    int error = 0;
    // Unused bits at the end must all be ones; a single zero marks the frame as damaged.
    if (br.bitsLeft > 0) {
        while (br.bitsLeft > 0)
            if (br.bit() == 0)
                error = 1;
    } else if (w.control < kControlPossibilities - 1 && br.bitsLeft < 0) {
        error = 1;
    }
    // The first region is in range by its 5 bits, but summed differences can drift outside -8 to
    // 31, which shows a corrupt envelope.
    for (int r = 0; r < kRegions; ++r) {
        const int j = w.powerIndex[r] + kEsfAdjustment;
        if (j > 31 || j < -8)
            error = 1;
    }
    // The coefficients and magShift are filled in either way; checks decides only whether an error
    // is reported.
    return checks ? error : 0;
}

namespace {

struct TransformTables {
    std::array<int16_t, kFrameSize> window;          // sin(pi (n + 0.5) / 640), Q15
    TransformTables()
    {
        const double pi = 3.14159265358979323846;
        // Entries n and 319 - n are the sine and cosine of one angle, so their squares add up to
        // one and the overlap-add keeps the level. Scaling by 32767 lets the peak fit 16 bits.
        for (int n = 0; n < kFrameSize; ++n)
            window[n] = static_cast<int16_t>(std::lround(std::sin(pi * (n + 0.5) / 640.0) * 32767.0));
    }
};

const TransformTables& transformTables()
{
    static const TransformTables t;
    return t;
}

} // namespace

const int16_t* mltWindow() { return transformTables().window.data(); }

namespace {

// The DCT-IV of 320 points through a complex FFT of 160 = 32 x 5 points, in
// 64-bit fixed point: inputs of at most 2^15 are lifted by 2^8, twiddles are Q30.
constexpr int kFftSize = kFrameSize / 2;
constexpr int kRadix2 = 32;
constexpr int kRadix5 = 5;
constexpr int kInputLift = 8;

struct Complex {
    int64_t re, im;
};

struct FftTables {
    Complex pre[kFftSize];     // exp(-i pi (4n + 1) / 1280)
    Complex post[kFftSize];    // exp(-i pi k / 320)
    Complex mid[kFftSize];     // exp(-2 i pi n2 k1 / 160), at n2 * 32 + k1
    Complex r2[kRadix2 / 2];   // exp(-2 i pi j / 32)
    Complex r5[kRadix5];       // exp(-2 i pi j / 5)
    int16_t reversed[kRadix2];
    static Complex unit(double angle)
    {
        return {std::llround(std::cos(angle) * 1073741824.0), std::llround(std::sin(angle) * 1073741824.0)};
    }
    FftTables()
    {
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < kFftSize; ++n) {
            pre[n] = unit(-pi * (4 * n + 1) / (4.0 * kFrameSize));
            post[n] = unit(-pi * n / kFrameSize);
        }
        for (int n2 = 0; n2 < kRadix5; ++n2)
            for (int k1 = 0; k1 < kRadix2; ++k1)
                mid[n2 * kRadix2 + k1] = unit(-2 * pi * n2 * k1 / kFftSize);
        for (int j = 0; j < kRadix2 / 2; ++j)
            r2[j] = unit(-2 * pi * j / kRadix2);
        for (int j = 0; j < kRadix5; ++j)
            r5[j] = unit(-2 * pi * j / kRadix5);
        // Reverses five bits, so 1 becomes 16 and 6 becomes 12.
        for (int i = 0; i < kRadix2; ++i) {
            int r = 0;
            for (int b = 0; b < 5; ++b)
                r |= ((i >> b) & 1) << (4 - b);
            reversed[i] = static_cast<int16_t>(r);
        }
    }
};

const FftTables& fftTables()
{
    static const FftTables t;
    return t;
}

int64_t roundQ30(int64_t v) { return (v + (static_cast<int64_t>(1) << 29)) >> 30; }

// Every value stays below 2^31 and every twiddle at 2^30, so the products
// fit 64 bits.
Complex mul(const Complex& a, const Complex& w)
{
    return {roundQ30(a.re * w.re - a.im * w.im), roundQ30(a.re * w.im + a.im * w.re)};
}

// Times -i, which the twiddle exp(-i pi / 2) gives exactly in Q30.
Complex mulMinusI(const Complex& a) { return {a.im, -a.re}; }

// The third argument is passed by value on purpose: fftStage hands in hi[0] both as b and as
// twiddled, and b is overwritten before a is computed.
void butterfly(Complex& a, Complex& b, const Complex twiddled)
{
    b = {a.re - twiddled.re, a.im - twiddled.im};
    a = {a.re + twiddled.re, a.im + twiddled.im};
}

// One radix-2 stage over butterflies Len apart.
template <int Len>
void fftStage(Complex* x, const FftTables& t)
{
    constexpr int half = Len / 2;
    // The stages share one twiddle table through this stride. With Len 8 it is 4, so j = 1 uses
    // r2[4], an eighth of a turn; j = half / 2 is a quarter turn and needs no multiplication.
    constexpr int stride = kRadix2 / Len;
    for (int at = 0; at < kRadix2; at += Len) {
        Complex* lo = x + at;
        Complex* hi = lo + half;
        butterfly(lo[0], hi[0], hi[0]);
        for (int j = 1; j < half / 2; ++j)
            butterfly(lo[j], hi[j], mul(hi[j], t.r2[j * stride]));
        if (half > 1)
            butterfly(lo[half / 2], hi[half / 2], mulMinusI(hi[half / 2]));
        for (int j = half / 2 + 1; j < half; ++j)
            butterfly(lo[j], hi[j], mul(hi[j], t.r2[j * stride]));
    }
}

// In place, radix 2, decimation in time; data already in bit-reversed order.
void fft32(Complex* x, const FftTables& t)
{
    static_assert(kRadix2 == 32, "five stages");
    // The stages must run from the shortest to the longest, since each one joins the transforms
    // that the one before it finished.
    fftStage<2>(x, t);
    fftStage<4>(x, t);
    fftStage<8>(x, t);
    fftStage<16>(x, t);
    fftStage<32>(x, t);
}

} // namespace

void dctIVQ30(const int32_t* in, int inCount, int64_t* out, int outCount)
{
    const FftTables& t = fftTables();
    int64_t lifted[kFrameSize];
    for (int j = 0; j < inCount; ++j) {
        // The clamp upholds the bound on which the 64-bit products rest: 2^15 lifted by 2^8 is
        // 2^23, and a sum over 160 complex points then stays below 2^31.
        const int32_t v = in[j] > 32768 ? 32768 : (in[j] < -32768 ? -32768 : in[j]);
        lifted[j] = static_cast<int64_t>(v) * (1 << kInputLift);
    }
    for (int j = inCount; j < kFrameSize; ++j)
        lifted[j] = 0;
    // Even inputs as real parts, odd ones from the top down as imaginary
    // parts, pre-twiddled; the FFT's 160 points go n = 5 n1 + n2.
    Complex cols[kRadix5][kRadix2];
    for (int n2 = 0; n2 < kRadix5; ++n2) {
        for (int n1 = 0; n1 < kRadix2; ++n1) {
            const int n = kRadix5 * n1 + n2;
            const Complex v{lifted[2 * n], lifted[kFrameSize - 1 - 2 * n]};
            // Storing through reversed gives fft32 the order it expects. Point n = 7 has n1 = 1
            // and n2 = 2, so it goes to cols[2][16] and combines inputs 14 and 305.
            cols[n2][t.reversed[n1]] = mul(v, t.pre[n]);
        }
        fft32(cols[n2], t);
        // Row 0 and column 0 have a twiddle of one, so they are skipped.
        for (int k1 = 1; k1 < kRadix2 && n2 > 0; ++k1)
            cols[n2][k1] = mul(cols[n2][k1], t.mid[n2 * kRadix2 + k1]);
    }
    // Point k = k1 + 32 k2 from a 5-point transform across the columns; then
    // the post-twiddle gives outputs 2k (real part) and 319 - 2k (minus the
    // imaginary part), brought back to Q30.
    constexpr int kDown = kInputLift - 30;
    for (int k1 = 0; k1 < kRadix2; ++k1) {
        // Inputs 1 and 4, 2 and 3 meet conjugate twiddles: their sums take
        // the cosines, their differences the sines.
        const Complex& a0 = cols[0][k1];
        const Complex s1{cols[1][k1].re + cols[4][k1].re, cols[1][k1].im + cols[4][k1].im};
        const Complex d1{cols[1][k1].re - cols[4][k1].re, cols[1][k1].im - cols[4][k1].im};
        const Complex s2{cols[2][k1].re + cols[3][k1].re, cols[2][k1].im + cols[3][k1].im};
        const Complex d2{cols[2][k1].re - cols[3][k1].re, cols[2][k1].im - cols[3][k1].im};
        for (int k2 = 0; k2 < kRadix5; ++k2) {
            Complex sum;
            if (k2 == 0) {
                sum = {a0.re + s1.re + s2.re, a0.im + s1.im + s2.im};
            } else {
                const Complex& w1 = t.r5[k2];
                // The twiddles repeat after five, so for k2 = 3 the index 6 wraps to 1.
                const Complex& w2 = t.r5[(2 * k2) % kRadix5];
                sum = {a0.re + roundQ30(s1.re * w1.re + s2.re * w2.re - d1.im * w1.im - d2.im * w2.im),
                       a0.im + roundQ30(s1.im * w1.re + s2.im * w2.re + d1.re * w1.im + d2.re * w2.im)};
            }
            // For k1 = 3 and k2 = 2 this is 67, which yields outputs 134 and 185. The two tests
            // against outCount let a caller ask for only the first outputs.
            const int k = k1 + kRadix2 * k2;
            const Complex u = mul(sum, t.post[k]);
            static_assert(kDown < 0, "the lift is below Q30");
            if (2 * k < outCount)
                out[2 * k] = u.re * (1 << -kDown);
            if (kFrameSize - 1 - 2 * k < outCount)
                out[kFrameSize - 1 - 2 * k] = -u.im * (1 << -kDown);
        }
    }
}

void coefsToSamples(const int16_t* coef, int16_t magShift, int16_t* overlap, int16_t* out, int32_t* work,
                    basop::Ctx& ctx)
{
    (void)ctx;
    // Even coefficients enter with their sign turned.
    int32_t signedCoef[kValidCoefs];
    for (int m = 0; m < kValidCoefs; ++m)
        signedCoef[m] = (m & 1) ? coef[m] : -coef[m];
    int64_t acc[kFrameSize];
    dctIVQ30(signedCoef, kValidCoefs, acc, kFrameSize);
    // 30 removes the scale of the DCT and magShift the lift chosen in decodeEnvelope: a magShift
    // of 5 shifts by 35, while a loud frame with a negative one is shifted by less than 30.
    const int shift = 30 + magShift;
    for (int n = 0; n < kFrameSize; ++n) {
        int64_t v;
        if (shift > 0)
            v = (acc[n] + (static_cast<int64_t>(1) << (shift - 1))) >> shift;
        else
            v = acc[n] << (-shift > 30 ? 30 : -shift);
        // The samples stay at 32 bits here, so a peak above the 16-bit range can still cancel
        // against the overlap before the output is clipped.
        work[n] = static_cast<int32_t>(v > 0x7fffffff ? 0x7fffffff : (v < -0x7fffffffLL - 1 ? -0x7fffffffLL - 1 : v));
    }
    // Overlap-add: the new half frame runs backwards against the kept one.
    const int16_t* win = mltWindow();
    for (int i = 0; i < kHalfFrame; ++i) {
        const int64_t fresh = work[kHalfFrame + i];
        // At i = 0 the kept half has nearly full weight in out[0] and the new one in out[319], so
        // the output fades from the old frame to the new. Adding 16384 rounds the Q15 products.
        const int64_t a = static_cast<int64_t>(win[kFrameSize - 1 - i]) * overlap[i] - win[i] * fresh;
        const int64_t b = static_cast<int64_t>(win[i]) * overlap[i] + win[kFrameSize - 1 - i] * fresh;
        out[i] = sat16((a + 16384) >> 15);
        out[kFrameSize - 1 - i] = sat16((b + 16384) >> 15);
    }
    // This must follow the loop above, which still needs the old overlap. The first half is stored
    // backwards, ready to be read with a rising index in the next frame.
    for (int i = 0; i < kHalfFrame; ++i)
        overlap[i] = sat16(work[kHalfFrame - 1 - i]);
}

} // namespace g7221
