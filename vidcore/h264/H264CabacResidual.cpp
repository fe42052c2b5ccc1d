// CABAC residual blocks: coded_block_flag, the significance map and the
// levels (clause 7.3.5.3.3 with the context selection of 9.3.3.1.3).
#include "h264/H264Cabac.h"
#include "h264/H264Motion.h"

namespace {

// ctxIdxOffset + ctxBlockCatOffset of categories 0..4, frame then field.
constexpr int kSigBase[2][5] = {{105 + 0, 105 + 15, 105 + 29, 105 + 44, 105 + 47},
                                {277 + 0, 277 + 15, 277 + 29, 277 + 44, 277 + 47}};
constexpr int kLastBase[2][5] = {{166 + 0, 166 + 15, 166 + 29, 166 + 44, 166 + 47},
                                 {338 + 0, 338 + 15, 338 + 29, 338 + 44, 338 + 47}};
constexpr int kLevelBase[6] = {227 + 0, 227 + 10, 227 + 20, 227 + 30, 227 + 39, 426};

// Level-context state: 0..3 no level above 1 yet and that many equal to 1,
// 4..7 one to four or more levels above 1.
constexpr uint8_t kFirstInc[8] = {1, 2, 3, 4, 0, 0, 0, 0};
constexpr uint8_t kLaterInc[8] = {5, 5, 5, 5, 6, 7, 8, 9};
constexpr uint8_t kAfterOne[8] = {1, 2, 3, 3, 4, 5, 6, 7};
constexpr uint8_t kAfterLarger[8] = {4, 4, 4, 4, 5, 6, 7, 7};

// The four tables as bytes of 64-bit constants, indexed by the state times
// 8 (a shift count): the increments as byte offsets of their contexts, the
// next states times 8. A shift in place of a load shortens the chain from
// one coefficient's first bin to the next one's context.
constexpr uint64_t PackBytes(const uint8_t (&t)[8], int scale)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(t[i] * scale) << (8 * i);
    return v;
}
constexpr uint64_t kFirstOffset = PackBytes(kFirstInc, 2);
constexpr uint64_t kLaterOffset = PackBytes(kLaterInc, 2);
constexpr uint64_t kAfterOneShift = PackBytes(kAfterOne, 8);
constexpr uint64_t kAfterLargerShift = PackBytes(kAfterLarger, 8);
inline uint32_t ByteAt(uint64_t packed, uint32_t shift) { return uint32_t(packed >> shift) & 0xFF; }

// Keeps the compiler from splitting an address into a base and a constant
// that it would add again at every use.
template <typename T> __attribute__((always_inline)) inline void HoldInRegister(T*& p) { asm("" : "+r"(p)); }

// Levels of the coefficients marked in sig[0..count), in reverse scan order.
// Returns the number of coefficients. Inlined into both callers, so their
// engine copies stay in registers. HasScan fixed at compile time keeps the
// test of scan out of the loop.
template <bool HasScan>
__attribute__((always_inline)) inline int ReadLevels(H264DEC_CABAC* c, int levelBase, const uint8_t* positions,
                                                     int count, const uint8_t* scan, int first, int16_t* out)
{
    uint8_t* const ctx = c->state + 2 * levelBase;
    uint32_t state = 0;  // times 8
    for (int n = count - 1; n >= 0; --n) {
        int32_t level;
        if (!H264CabacDecideAt(c, ctx + ByteAt(kFirstOffset, state))) {
            level = 1;
            state = ByteAt(kAfterOneShift, state);
        } else {
            // coeff_abs_level_minus1: truncated unary prefix of at most 14.
            uint8_t* const later = ctx + ByteAt(kLaterOffset, state);
            uint32_t pState = later[0];
            uint32_t valMps = later[1];
            int prefix = 1;
            while (prefix < 14 && H264CabacDecideHeld(c, pState, valMps))
                ++prefix;
            later[0] = uint8_t(pState);
            later[1] = uint8_t(valMps);
            int32_t minus1 = prefix;
            if (prefix >= 14) {
                // Exp-Golomb suffix of order 0, bounded for damaged data.
                int k = 0;
                while (H264DEC_DecodeBypass(c)) {
                    minus1 += int32_t(1) << k;
                    if (++k >= kH264LevelSuffixMaxPrefix)
                        break;
                }
                int32_t suffix = 0;
                while (k-- > 0)
                    suffix = (suffix << 1) | H264DEC_DecodeBypass(c);
                minus1 += suffix;
            }
            level = minus1 + 1;
            state = ByteAt(kAfterLargerShift, state);
        }
        if (H264DEC_DecodeBypass(c))
            level = -level;
        int pos = positions[n] + first;
        out[HasScan ? scan[pos] : pos] = int16_t(level);
    }
    return count;
}

// The significance map and levels of a block of categories 0..4 on the
// caller's engine copy, with the block's length known at compile time.
template <int MaxCount, bool HasScan>
__attribute__((always_inline)) inline int BlockCoeffs(H264DEC_CABAC* c, int sig, int last, int levelBase,
                                                      const uint8_t* scan, int16_t* out)
{
    // The significance row's address once, in a register: a bin's context
    // address is then that register plus the index, and the last row is a
    // fixed distance from it.
    uint8_t* sigCtx = c->state + 2 * sig;
    HoldInRegister(sigCtx);
    const ptrdiff_t lastDist = 2 * ptrdiff_t(last - sig);
    uint8_t positions[16];
    int count = 0;
    size_t i = 0;
    for (; i < MaxCount - 1; ++i) {
        if (H264CabacDecideAt(c, sigCtx + 2 * i)) {
            positions[count++] = uint8_t(i);
            if (H264CabacDecideAt(c, sigCtx + lastDist + 2 * i))
                break;
        }
    }
    if (i == MaxCount - 1)
        positions[count++] = uint8_t(i);  // reached the last position: it is significant
    return ReadLevels<HasScan>(c, levelBase, positions, count, scan, MaxCount == 15 ? 1 : 0, out);
}

// By category: 16 coefficients through the scan (0, 2), 15 (1, 4), 4 in
// order (3).
__attribute__((always_inline)) inline int CategoryCoeffs(H264DEC_CABAC* c, int category, int field,
                                                         const uint8_t* scan, int16_t* out)
{
    const int sig = kSigBase[field ? 1 : 0][category];
    const int last = kLastBase[field ? 1 : 0][category];
    const int level = kLevelBase[category];
    switch (category) {
    case 0:
    case 2:
        return scan ? BlockCoeffs<16, true>(c, sig, last, level, scan, out)
                    : BlockCoeffs<16, false>(c, sig, last, level, scan, out);
    case 1:
    case 4:
        return scan ? BlockCoeffs<15, true>(c, sig, last, level, scan, out)
                    : BlockCoeffs<15, false>(c, sig, last, level, scan, out);
    default:
        return scan ? BlockCoeffs<4, true>(c, sig, last, level, scan, out)
                    : BlockCoeffs<4, false>(c, sig, last, level, scan, out);
    }
}

// The block length each category has.
constexpr int kCategoryCount[5] = {16, 15, 16, 4, 15};

}  // namespace

int H264DEC_CodedBlockFlagCabac(H264DEC_CABAC* c, int category, int inc)
{
    return H264DEC_DecodeDecision(c, 85 + 4 * category + inc);
}

int H264DEC_ResidualCoeffsCabac(H264DEC_CABAC* engine, int category, int field, int maxCount, const uint8_t* scan,
                                int16_t* out)
{
    if (category < 0 || category > 4)
        return 0;
    // A local copy of the engine: the context writes cannot alias it, so it stays in registers.
    H264DEC_CABAC local = *engine;
    int n;
    if (maxCount == kCategoryCount[category]) {
        n = CategoryCoeffs(&local, category, field, scan, out);
    } else {
        // A length other than the category's own: the general loop.
        if (maxCount > 16)
            maxCount = 16;
        const int sig = kSigBase[field ? 1 : 0][category];
        const int last = kLastBase[field ? 1 : 0][category];
        uint8_t positions[16];
        int count = 0;
        int i = 0;
        for (; i < maxCount - 1; ++i) {
            if (H264DEC_DecodeDecision(&local, sig + i)) {
                positions[count++] = uint8_t(i);
                if (H264DEC_DecodeDecision(&local, last + i))
                    break;
            }
        }
        if (i == maxCount - 1)
            positions[count++] = uint8_t(i);
        n = scan ? ReadLevels<true>(&local, kLevelBase[category], positions, count, scan, maxCount == 15 ? 1 : 0, out)
                 : ReadLevels<false>(&local, kLevelBase[category], positions, count, scan, maxCount == 15 ? 1 : 0, out);
    }
    *engine = local;
    return n;
}

int H264DEC_ResidualBlockCabac(H264DEC_CABAC* engine, int category, int cbfInc, int field, int maxCount,
                               const uint8_t* scan, int16_t* out)
{
    if (category < 0 || category > 4 || maxCount != kCategoryCount[category]) {
        if (!H264DEC_CodedBlockFlagCabac(engine, category, cbfInc))
            return 0;
        return H264DEC_ResidualCoeffsCabac(engine, category, field, maxCount, scan, out);
    }
    // coded_block_flag and the coefficients on one engine copy.
    H264DEC_CABAC local = *engine;
    int n = 0;
    if (H264DEC_DecodeDecision(&local, 85 + 4 * category + cbfInc))
        n = CategoryCoeffs(&local, category, field, scan, out);
    *engine = local;
    return n;
}

void H264DEC_BlocksCabac(H264DEC_CABAC* engine, int category, int pattern, int intra, int field,
                         const uint8_t* scan, int8_t* nz, int8_t notAvailable, const uint16_t* blockCoeffs,
                         int16_t* coeffs)
{
    const int f = field ? 1 : 0;
    const int cbfBase = 85 + 4 * category;
    H264DEC_CABAC local = *engine;
    // Only the coded quadrants, taken from the pattern's set bits.
    for (unsigned quads = unsigned(pattern) & 15; quads; quads &= quads - 1) {
        for (int n = 4 * __builtin_ctz(quads), end = n + 4; n < end; ++n) {
            int8_t* const at = nz + kH264BlockCache[n];
            const int8_t left = at[-1];
            const int8_t up = at[-8];
            const int condA = left == notAvailable ? intra : left != 0;
            const int condB = up == notAvailable ? intra : up != 0;
            int count = 0;
            if (H264CabacDecideAt(&local, local.state + 2 * (cbfBase + condA + 2 * condB))) {
                int16_t* const out = coeffs + blockCoeffs[n];
                count = category == 2 ? BlockCoeffs<16, true>(&local, kSigBase[f][2], kLastBase[f][2], kLevelBase[2], scan, out)
                                      : BlockCoeffs<15, true>(&local, kSigBase[f][category], kLastBase[f][category],
                                                              kLevelBase[category], scan, out);
            }
            *at = int8_t(count);
        }
    }
    *engine = local;
}

namespace {

// A category-5 block on the caller's engine copy.
__attribute__((always_inline)) inline int Block8x8(H264DEC_CABAC* c, int field, const uint8_t* scan, int16_t* out)
{
    // Both contexts of a position from one pair of byte offsets from the
    // significance row's address, held in a register (see BlockCoeffs).
    const uint8_t(*inc)[2] = kH264SigLast8x8[field ? 1 : 0];
    uint8_t* sigCtx = c->state + 2 * (field ? 436 : 402);
    HoldInRegister(sigCtx);
    uint8_t positions[64];
    int count = 0;
    size_t i = 0;
    for (; i < 63; ++i) {
        if (H264CabacDecideAt(c, sigCtx + inc[i][0])) {
            positions[count++] = uint8_t(i);
            if (H264CabacDecideAt(c, sigCtx + inc[i][1]))
                break;
        }
    }
    if (i == 63)
        positions[count++] = 63;
    return ReadLevels<true>(c, kLevelBase[5], positions, count, scan, 0, out);
}

}  // namespace

int H264DEC_Residual8x8Cabac(H264DEC_CABAC* engine, int field, const uint8_t* scan, int16_t* out)
{
    H264DEC_CABAC local = *engine;
    const int n = Block8x8(&local, field, scan, out);
    *engine = local;
    return n;
}

void H264DEC_Luma8x8Cabac(H264DEC_CABAC* engine, int pattern, int field, const uint8_t* scan, int16_t* coeffs)
{
    H264DEC_CABAC local = *engine;
    for (unsigned quads = unsigned(pattern) & 15; quads; quads &= quads - 1)
        Block8x8(&local, field, scan, coeffs + 64 * __builtin_ctz(quads));
    *engine = local;
}
