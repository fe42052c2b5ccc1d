#include "h264/H264MbCavlc.h"

#include <cstring>

#include "h264/H264Bitstream.h"
#include "h264/H264CavlcTables.h"
#include "h264/H264DecContext.h"
#include "h264/H264Motion.h"
#include "h264/H264Watermark.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264SliceData.h"
#include "h264/H264Tables.h"
#include "h264/H264Transform.h"

// Table 8-13 (field scans), as storage positions.
const uint8_t kH264FieldCol4x4[16] = {0, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t kH264FieldCol8x8[64] = {
    0,  1,  2,  8,  9,  3,  4,  10, 16, 11, 5,  6,  7,  12, 17, 24, 18, 13, 14, 15, 19, 25,
    32, 26, 20, 21, 22, 23, 27, 33, 40, 34, 28, 29, 30, 31, 35, 41, 48, 42, 36, 37, 38, 39,
    43, 49, 50, 44, 45, 46, 47, 51, 56, 57, 52, 53, 54, 55, 58, 59, 60, 61, 62, 63};

namespace {

// The 8x8 scans split into the four interleaved 4x4 blocks of CAVLC: run i
// holds the storage positions of scan positions 4 k + i (frame, then field).
struct Runs8x8 {
    uint8_t runs[2][4][16];
    Runs8x8()
    {
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 16; ++k) {
                runs[0][i][k] = kH264ZigzagCol8x8[4 * k + i];
                runs[1][i][k] = kH264FieldCol8x8[4 * k + i];
            }
    }
};
const Runs8x8 kRuns;


enum : uint16_t {
    kTypeINxN = H264_MB_INTRA_NXN,
    kTypeI16 = H264_MB_INTRA_16X16,
    kTypePcm = H264_MB_PCM,
};

// Table 7-14 as type words.
const uint16_t kBTypes[23] = {0x800,  0x1000, 0x4000, 0x5000, 0x3001, 0x3002, 0xC001, 0xC002,
                              0x9001, 0x9002, 0x6001, 0x6002, 0xB001, 0xB002, 0xE001, 0xE002,
                              0x7001, 0x7002, 0xD001, 0xD002, 0xF001, 0xF002, 0xF003};
const uint16_t kPTypes[6] = {0x1400, 0x1000, 0x3001, 0x3002, 0x3003, 0x3203};

inline H264DEC_MB_INFO* CurMb(H264DEC_CONTEXT* ctx) { return reinterpret_cast<H264DEC_MB_INFO*>(ctx->curMb); }

// Longest level_prefix accepted: prefixes from 16 on are the escape of the
// High profiles, which 8x8 blocks at low QP need even with 8-bit samples;
// from 20 on a prefix codes only levels beyond the 16 bits a level may have.
constexpr int kMaxLevelPrefix = 19;

}  // namespace

// Clause 9.2.2.
int H264DEC_ReadLevels(H264DEC_BITSTREAM* bs, int total, int trailingOnes, int* levels)
{
    int suffixLength = total > 10 && trailingOnes < 3 ? 1 : 0;
    if (trailingOnes > total)
        trailingOnes = total;
    // The trailing ones' sign flags in one read, first flag highest.
    if (trailingOnes > 0) {
        const uint32_t signs = H264DEC_ReadBits(bs, trailingOnes);
        for (int i = 0; i < trailingOnes; ++i)
            levels[i] = (signs >> (trailingOnes - 1 - i)) & 1 ? -1 : 1;
    }
    for (int i = trailingOnes > 0 ? trailingOnes : 0; i < total; ++i) {
        uint32_t w = H264DEC_PeekBits(bs, 32);
        int prefix = w ? __builtin_clz(w) : 32;
        if (prefix > kMaxLevelPrefix)
            return 0;
        H264DEC_SkipBits(bs, prefix + 1);
        int levelCode = (prefix < 15 ? prefix : 15) << suffixLength;
        int suffixSize = suffixLength;
        if (prefix == 14 && suffixLength == 0)
            suffixSize = 4;
        else if (prefix >= 15)
            suffixSize = prefix - 3;
        if (suffixSize)
            levelCode += int(H264DEC_ReadBits(bs, suffixSize));
        if (prefix >= 15 && suffixLength == 0)
            levelCode += 15;
        if (prefix >= 16)
            levelCode += (1 << (prefix - 3)) - 4096;
        if (i == trailingOnes && trailingOnes < 3)
            levelCode += 2;
        int level = (levelCode & 1) ? -((levelCode + 1) >> 1) : (levelCode + 2) >> 1;
        levels[i] = level;
        if (suffixLength == 0)
            suffixLength = 1;
        int mag = level < 0 ? -level : level;
        if (mag > (3 << (suffixLength - 1)) && suffixLength < 6)
            ++suffixLength;
    }
    return 1;
}

namespace {

// The reader's position in a register while the blocks of a macroblock are
// read: the code words come from 64-bit windows (57 bits or more each), and
// the position goes back to the reader once at the end.
struct LocalBits {
    const uint8_t* data;
    size_t size;
    size_t fastEnd;  // windows starting below this byte need no bounds check
    H264DEC_BITSTREAM* bs;
    uint32_t pos;

    explicit LocalBits(H264DEC_BITSTREAM* reader)
        : data(reader->data), size(size_t(reader->end - reader->data)), fastEnd(size >= 8 ? size - 7 : 0),
          bs(reader), pos(reader->pos)
    {
    }
    ~LocalBits() { bs->pos = pos; }
    uint64_t Peek() const
    {
        const uint32_t at = pos >> 3;
        uint64_t w;
        if (at < fastEnd) {
            std::memcpy(&w, data + at, 8);
            w = __builtin_bswap64(w);
        } else {
            w = H264DEC_LoadWindowTail(data, size, at);
        }
        return w << (pos & 7);
    }
};

// coeff_token's column of Table 9-5 by nC: 0..2, or 3 for the fixed-length
// code; nC is 0..16 (counts of at most 16 from the cache).
inline int TokenClass(int nC)
{
    static constexpr uint8_t kClass[32] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,
                                           3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    return kClass[nC & 31];
}

// coeff_token (clause 9.2.1) from window w, in column k (-1: chroma DC); 0
// for a bit pattern that is no code. `rest` receives the window past the
// code, which holds 41 bits or more.
__attribute__((always_inline)) inline int CoeffToken(LocalBits& b, uint64_t w, int k, int* total, int* ones,
                                                     uint64_t* rest)
{
    const H264DEC_CAVLC_LOOKUPS& t = kH264CavlcTables;
    if (k < 0) {
        const uint32_t p = uint32_t(w >> 56);
        const int len = t.chromaDcLength[p];
        if (!len)
            return 0;
        b.pos += uint32_t(len);
        *rest = w << len;
        *total = t.chromaDcToken[p] >> 2;
        *ones = t.chromaDcToken[p] & 3;
        return 1;
    }
    if (k == 3) {
        const uint32_t v = uint32_t(w >> 58);
        b.pos += 6;
        *rest = w << 6;
        if (v == 3) {
            *total = *ones = 0;
            return 1;
        }
        *total = int(v >> 2) + 1;
        *ones = int(v & 3);
        return *ones <= *total;
    }
    const uint32_t w32 = uint32_t(w >> 32);
    const int zeros = __builtin_clz(w32 | 1);  // 31 for no one bit: no code
    if (zeros > 15)
        return 0;
    const uint16_t e = t.coeffToken[k][zeros][(w32 << zeros << 1) >> 29];
    if (!e)
        return 0;
    b.pos += e >> 8;
    *rest = w << (e >> 8);
    *total = (e >> 2) & 63;
    *ones = e & 3;
    return 1;
}

// Levels as H264DEC_ReadLevels, each level_prefix and level_suffix from one
// window; the signs, the suffix and the suffix length's growth without
// branches, which mispredict here. Prefixes below 14 (nearly all) take the
// short path, which needs no escape terms. The signs and the first level's
// short path come from `w`, the window past coeff_token.
__attribute__((always_inline)) inline int Levels(LocalBits& b, uint64_t w, int total, int trailingOnes, int* levels)
{
    // suffixLength rises past 1..5 once a magnitude exceeds these; never past 6.
    static constexpr int kRaise[7] = {0, 3, 6, 12, 24, 48, 1 << 30};
    int suffixLength = total > 10 && trailingOnes < 3 ? 1 : 0;
    if (trailingOnes > total)
        trailingOnes = total;
    // All three sign slots (and a fourth) from the next three bits as one
    // row copy; the slots past the trailing ones are overwritten below or
    // never read.
    struct SignRows {
        int rows[8][4];
        constexpr SignRows() : rows()
        {
            for (int s = 0; s < 8; ++s)
                for (int i = 0; i < 3; ++i)
                    rows[s][i] = (s >> (2 - i)) & 1 ? -1 : 1;
        }
    };
    static constexpr SignRows kSigns;
    std::memcpy(levels, kSigns.rows[w >> 61], sizeof(kSigns.rows[0]));
    b.pos += uint32_t(trailingOnes);
    w <<= trailingOnes;
    // After fewer than three trailing ones the next level is not +-1, so its
    // code counts from 2; only the first level read gets this.
    int bump = trailingOnes < 3 ? 2 : 0;
    // One level from window w, whose first 38 bits or more are valid: enough
    // for any short-path code; an escape reads its own window.
    auto level = [&](uint64_t w, int i) __attribute__((always_inline)) {
        // An empty window counts as 63 zeros, which is refused as well.
        int prefix = __builtin_clzll(w | 1);
        int levelCode;
        if (__builtin_expect(prefix < 14, 1)) {
            // The code's prefix + 1 + suffixLength bits read as a number are
            // the suffix plus 1 << suffixLength.
            const int one = 1 << suffixLength;
            levelCode = prefix * one - one + int(w >> (63 - prefix - suffixLength));
            b.pos += uint32_t(prefix + 1 + suffixLength);
        } else {
            w = b.Peek();
            prefix = __builtin_clzll(w | 1);
            if (prefix > kMaxLevelPrefix)
                return false;
            levelCode = (prefix < 15 ? prefix : 15) << suffixLength;
            int suffixSize = suffixLength;
            if (prefix == 14 && suffixLength == 0)
                suffixSize = 4;
            else if (prefix >= 15)
                suffixSize = prefix - 3;
            // prefix + 1 + suffixSize is at most 36 bits, within the window.
            levelCode += int(((w << (prefix + 1)) >> 1) >> (63 - suffixSize));
            b.pos += uint32_t(prefix + 1 + suffixSize);
            if (prefix >= 15 && suffixLength == 0)
                levelCode += 15;
            if (prefix >= 16)
                levelCode += (1 << (prefix - 3)) - 4096;
        }
        levelCode += bump;
        bump = 0;
        // Even codes are positive levels, odd ones negative.
        const int mag = (levelCode + 2) >> 1;
        const int negative = -(levelCode & 1);
        levels[i] = (mag ^ negative) - negative;
        suffixLength += suffixLength == 0;
        suffixLength += mag > kRaise[suffixLength];
        return true;
    };
    if (trailingOnes < total) {
        if (!level(w, trailingOnes))
            return 0;
        for (int i = trailingOnes + 1; i < total; ++i)
            if (!level(b.Peek(), i))
                return 0;
    }
    return 1;
}

// total_zeros and run_before all come from one window: a block's runs take
// at most 3 bits each, or 3 + run while more than 6 zeros are left, so with
// R <= 15 - zeros runs they need at most 3 R + zeros <= 45 - 2 zeros bits;
// with total_zeros (9 bits at most) that is within the 57 a window holds.
struct RunBits {
    uint64_t w;     // the next bits, first bit highest
    uint32_t used;  // bits taken since the window was read
    void Take(int n)
    {
        w <<= n;
        used += uint32_t(n);
    }
};

// total_zeros of a 4x4 block (ChromaDc: of a chroma DC block); -1 when no code matches.
template <bool ChromaDc>
__attribute__((always_inline)) inline int TotalZeros(RunBits& r, int total)
{
    const H264DEC_CAVLC_LOOKUPS& t = kH264CavlcTables;
    const uint8_t e = ChromaDc ? t.chromaDcTotalZeros[total - 1][r.w >> 61] : t.totalZeros[total - 1][r.w >> 55];
    if (!e)
        return -1;
    r.Take(e >> 4);
    return e & 15;
}

// Places the levels from scan position `last` downwards, reading run_before
// (clause 9.2.3). `zeros` is total_zeros.
template <typename Store>
__attribute__((always_inline)) inline int Runs(RunBits& r, const int* levels, int total, int zeros, int last,
                                               Store store)
{
    const H264DEC_CAVLC_LOOKUPS& t = kH264CavlcTables;
    int pos = last;
    store(pos, levels[0]);
    // Once no zeros are left the row of zerosLeft 0 gives run 0 from no bits,
    // so the remaining levels fall side by side without a test of their own.
    for (int i = 1; i < total; ++i) {
        // Row and index width by zerosLeft from small tables: which row
        // applies changes from block to block and mispredicts as a branch,
        // which g++ makes of a select.
        static constexpr uint8_t kRow[16] = {0, 8, 16, 24, 32, 40, 48, 56, 56, 56, 56, 56, 56, 56, 56, 56};
        static constexpr uint8_t kShift[16] = {61, 61, 61, 61, 61, 61, 61, 53, 53, 53, 53, 53, 53, 53, 53, 53};
        const uint8_t e = t.runBefore[kRow[zeros & 15] + (r.w >> kShift[zeros & 15])];
        // Also refuses the pattern that is no code (run 15).
        const int run = e & 15;
        if (run > zeros)
            return 0;
        r.Take(e >> 4);
        zeros -= run;
        pos -= run + 1;
        store(pos, levels[i]);
    }
    return 1;
}

// One block: token, levels, total_zeros and runs on a local position.
template <bool ChromaDc, typename Store>
__attribute__((always_inline)) inline int BlockCore(LocalBits& b, int first, int maxCount, int nC, int* count,
                                                    Store store)
{
    int total = 0, ones = 0;
    *count = 0;
    const uint64_t w = b.Peek();
    const int k = ChromaDc ? -1 : TokenClass(nC);
    if (!ChromaDc) {
        // Most blocks are empty: their code (1, 11, 1111 or 000011 by
        // column) is tested before the table.
        static constexpr uint8_t kEmptyLength[4] = {1, 2, 4, 6};
        static constexpr uint8_t kEmptyCode[4] = {1, 3, 15, 3};
        if ((w >> (64 - kEmptyLength[k])) == kEmptyCode[k]) {
            b.pos += kEmptyLength[k];
            return 1;
        }
    }
    uint64_t rest = 0;
    int ok = CoeffToken(b, w, k, &total, &ones, &rest) && total <= maxCount;
    if (ok && total) {
        *count = total;
        int levels[16];
        ok = Levels(b, rest, total, ones, levels);
        if (ok) {
            RunBits r{b.Peek(), 0};
            int zeros = 0;
            if (total < maxCount) {
                zeros = TotalZeros<ChromaDc>(r, total);
                ok = zeros >= 0 && zeros + total <= maxCount;
            }
            if (ok)
                ok = Runs(r, levels, total, zeros, first + total + zeros - 1, store);
            b.pos += r.used;
        }
    } else if (ok) {
        *count = 0;
    }
    return ok;
}

int ChromaDcCavlc(H264DEC_BITSTREAM* bs, int16_t* comp)
{
    int count = 0;
    LocalBits b(bs);
    return BlockCore<true>(b, 0, 4, -1, &count,
                           [comp](int pos, int level) { comp[16 * (pos & 3)] = int16_t(level); });
}

inline int NcAt(const int8_t* cache, int pos) { return H264DEC_PredictNc(cache[pos - 1], cache[pos - 8]); }

__attribute__((always_inline)) inline int Block(LocalBits& b, const uint8_t* scan, int first, int maxCount, int nC,
                                                int16_t* out, int* count, int mask)
{
    return BlockCore<false>(b, first, maxCount, nC, count,
                            [&](int pos, int level) { out[scan[pos & 15] & mask] = int16_t(level); });
}

__attribute__((always_inline)) inline int Block(H264DEC_BITSTREAM* bs, const uint8_t* scan, int first, int maxCount,
                                                int nC, int16_t* out, int* count, int mask)
{
    LocalBits b(bs);
    return Block(b, scan, first, maxCount, nC, out, count, mask);
}

}  // namespace

int H264DEC_BlockCavlc(H264DEC_BITSTREAM* bs, const uint8_t* scan, int first, int maxCount, int nC, int16_t* out,
                       int* count, int mask)
{
    return Block(bs, scan, first, maxCount, nC, out, count, mask);
}

int H264DEC_ReadMbTypeCavlc(H264DEC_CONTEXT* ctx, int* value)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    if (ctx->sliceType == 2) {
        *value = H264DEC_ReadUe(bs);
        return 1;
    }
    if (ctx->skipRun < 0)
        ctx->skipRun = H264DEC_ReadUe(bs);
    if (ctx->skipRun > 0) {
        *value = -1;  // skipped
    } else {
        int32_t t = H264DEC_ReadUe(bs);
        *value = t > 1000 ? 1000 : t + (ctx->sliceType == 0 ? 1 : 0);
    }
    --ctx->skipRun;
    return 1;
}

int H264DEC_MapIntraMbType(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb, int intraType)
{
    if (intraType < 0 || intraType > 25)
        return 0;
    if (intraType == 0) {
        mb->mbType = kTypeINxN;
        return 1;
    }
    if (intraType == 25) {
        mb->mbType = kTypePcm;
        mb->cbp = 0x62F;
        return 1;
    }
    // Table 7-11: prediction mode, chroma pattern, luma pattern.
    const int t = intraType - 1;
    static const uint8_t kInternal[4] = {2, 1, 0, 3};  // vertical, horizontal, DC, plane
    const int mode = kInternal[t & 3];
    // At the picture's top (and left) edge the modes that need those samples are refused.
    if (ctx->mbY == 0 && (mode == 2 || mode == 3))
        return 0;
    if (ctx->mbY == 0 && ctx->mbX == 0 && mode == 1)
        return 0;
    mb->mbType = kTypeI16;
    ctx->intra16Mode = uint8_t(mode);
    mb->cbp = uint16_t(((t >> 2) % 3) << 4 | (t >= 12 ? 15 : 0));
    return 1;
}

int H264DEC_MapMbTypeCavlc(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb, int value)
{
    if (ctx->sliceType == 2)
        return H264DEC_MapIntraMbType(ctx, mb, value);
    if (value < 0) {  // skipped
        mb->mbType = ctx->sliceType == 0 ? 0x1400 : 0x800;
        ctx->skipped = 1;
        return 1;
    }
    if (ctx->sliceType == 0) {
        if (value < 6) {
            mb->mbType = kPTypes[value];
            return 1;
        }
        return H264DEC_MapIntraMbType(ctx, mb, value - 6);
    }
    if (value < 23) {
        mb->mbType = kBTypes[value];
        return 1;
    }
    return H264DEC_MapIntraMbType(ctx, mb, value - 23);
}

int H264DEC_ReadIntraNxNModes(H264DEC_BITSTREAM* bs, int8_t* modeCache, int step)
{
    int8_t* origin = modeCache + kH264CacheOrigin;
    for (int n = 0; n < 16; n += step) {
        int8_t* p = origin + kH264BlockCache[n];
        int a = p[-1], b = p[-8];
        int pred = a < b ? a : b;
        if (pred < 0)
            pred = 2;
        int mode = pred;
        if (!H264DEC_ReadBits(bs, 1)) {
            int rem = int(H264DEC_ReadBits(bs, 3));
            mode = rem < pred ? rem : rem + 1;
        }
        if (mode > 8)
            return 0;
        p[0] = int8_t(mode);
        if (step == 4)
            p[1] = p[8] = p[9] = int8_t(mode);
    }
    return 1;
}

int H264DEC_ReadIntraModesCavlc(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    if (mb->mbType == kTypeINxN) {
        if (ctx->curPps->transform_8x8_mode_flag && H264DEC_ReadBits(bs, 1))
            mb->mbType |= H264_MB_TRANSFORM_8X8;
        H264DEC_LoadModeNeighbours(ctx);
        if (!H264DEC_ReadIntraNxNModes(bs, ctx->modeCache, (mb->mbType & H264_MB_TRANSFORM_8X8) ? 4 : 1))
            return 0;
        std::memcpy(mb->intraModes, ctx->modeCache + kH264CacheOrigin + 24, 4);
    }
    int32_t chroma = H264DEC_ReadUe(bs);
    if (chroma > 3)
        return 0;
    mb->mbType = uint16_t(mb->mbType | chroma << 8);
    return 1;
}

void H264DEC_ReadPcmCavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    H264DEC_AlignToByte(bs);
    for (int i = 0; i < 384; ++i)
        coeffs[i] = int16_t(H264DEC_ReadBits(bs, 8));
    for (int r = 0; r < 4; ++r)
        std::memset(ctx->nzLuma + kH264CacheOrigin + 8 * r, 16, 4);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r)
            std::memset(ctx->nzChroma[c] + kH264CacheOrigin + 8 * r, 16, 2);
}

namespace {

// The cache and the scan in locals: the count stores are bytes, which the
// compiler must otherwise assume to change the instance's fields.
template <int MaxCount>
int Luma4x4Blocks(H264DEC_CONTEXT* ctx, int16_t* coeffs, int lumaPattern)
{
    // Blocks of maximum 15 (Intra_16x16 AC) start at scan position 1.
    constexpr int kFirst = MaxCount == 15 ? 1 : 0;
    const uint8_t* scan = ctx->scan4x4;
    int8_t* nz = ctx->nzLuma;
    LocalBits b(&ctx->bs);
    for (int q = 0; q < 4; ++q) {
        if (!(lumaPattern & (1 << q)))
            continue;
        for (int n = 4 * q; n < 4 * q + 4; ++n) {
            const int pos = kH264CacheOrigin + kH264BlockCache[n];
            int count = 0;
            if (!Block(b, scan, kFirst, MaxCount, NcAt(nz, pos), coeffs + kH264BlockCoeffs[n], &count, 15))
                return 0;
            nz[pos] = int8_t(count);
        }
    }
    return 1;
}

}  // namespace

int H264DEC_Luma4x4Cavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs, int lumaPattern, int maxCount)
{
    return maxCount == 15 ? Luma4x4Blocks<15>(ctx, coeffs, lumaPattern) : Luma4x4Blocks<16>(ctx, coeffs, lumaPattern);
}

int H264DEC_Luma8x8Cavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs, int lumaPattern)
{
    LocalBits b(&ctx->bs);
    for (int n = 0; n < 16; ++n) {
        const int q = n >> 2;
        if (!(lumaPattern & (1 << q)))
            continue;
        const int pos = kH264CacheOrigin + kH264BlockCache[n];
        const uint8_t* run = kRuns.runs[ctx->fieldPic ? 1 : 0][n & 3];
        int count = 0;
        if (!Block(b, run, 0, 16, NcAt(ctx->nzLuma, pos), coeffs + 64 * q, &count, 63))
            return 0;
        ctx->nzLuma[pos] = int8_t(count);
    }
    return 1;
}

int H264DEC_ChromaAcCavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs)
{
    // The eight blocks as one loop: Cr's counts follow Cb's in one array and
    // their coefficients follow in raster order of the blocks.
    static_assert(sizeof(ctx->nzChroma[0]) == 24, "chroma count rows");
    static constexpr uint8_t kCache[8] = {
        kH264CacheOrigin,      kH264CacheOrigin + 1,      kH264CacheOrigin + 8,      kH264CacheOrigin + 9,
        24 + kH264CacheOrigin, 24 + kH264CacheOrigin + 1, 24 + kH264CacheOrigin + 8, 24 + kH264CacheOrigin + 9};
    const uint8_t* scan = ctx->scan4x4;
    int8_t* nz = ctx->nzChroma[0];
    int16_t* out = coeffs + 256;
    LocalBits bits(&ctx->bs);
    for (int n = 0; n < 8; ++n, out += 16) {
        const int pos = kCache[n];
        int count = 0;
        if (!Block(bits, scan, 1, 15, NcAt(nz, pos), out, &count, 15))
            return 0;
        nz[pos] = int8_t(count);
    }
    return 1;
}

int H264DEC_ResidualCavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    const H264DEC_MB_INFO* mb = CurMb(ctx);
    const int cbp = mb->cbp;
    if (mb->mbType & kTypeI16) {
        int count = 0;
        if (!Block(bs, ctx->scan4x4, 0, 16, NcAt(ctx->nzLuma, kH264CacheOrigin), ctx->dc16, &count,
                                15))
            return 0;
        const H264DEC_PPS* pps = ctx->curPps;
        H264DEC_ScaleIntra16x16Dc(coeffs, ctx->dc16, ctx->qp, ctx->scalingInUse,
                                  pps->levelScale4x4[0][ctx->qpMod6[0]][0], ctx->dequant4x4[0][0]);
        std::memset(ctx->dc16, 0, sizeof(ctx->dc16));
        if (cbp & 15) {
            if (!H264DEC_Luma4x4Cavlc(ctx, coeffs, 15, 15))
                return 0;
            H264DEC_ScaleIntra16x16Ac(coeffs, ctx->dequant4x4[0], ctx->scalingInUse,
                                      pps->levelScale4x4[0][ctx->qpMod6[0]], ctx->qp);
        }
    } else if (mb->mbType & H264_MB_TRANSFORM_8X8) {
        if (!H264DEC_Luma8x8Cavlc(ctx, coeffs, cbp & 15))
            return 0;
    } else if (!H264DEC_Luma4x4Cavlc(ctx, coeffs, cbp & 15, 16)) {
        return 0;
    }
    if (cbp & 0x30) {
        for (int c = 0; c < 2; ++c)
            if (!ChromaDcCavlc(bs, coeffs + 256 + 64 * c))
                return 0;
    }
    if ((cbp & 0x20) && !H264DEC_ChromaAcCavlc(ctx, coeffs))
        return 0;
    return 1;
}

namespace {

// Every macroblock but those inside a skip run.
__attribute__((noinline)) int CodedMb(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb, int16_t* coeffs)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    mb->mbType = 0;
    ctx->skipped = 0;
    int value = 0;
    if (!H264DEC_ReadMbTypeCavlc(ctx, &value) || !H264DEC_MapMbTypeCavlc(ctx, mb, value))
        return 0;
    if (mb->mbType == kTypePcm) {
        H264DEC_ReadPcmCavlc(ctx, coeffs);
        return 1;
    }
    const bool intra = mb->mbType & (kTypeINxN | kTypeI16);
    if (intra) {
        if (!H264DEC_ReadIntraModesCavlc(ctx, mb))
            return 0;
        if (ctx->userData && ctx->sliceType == 2 && (mb->mbType & kTypeINxN))
            H264DEC_ModeWatermarkByte(ctx, ctx->modeCache + kH264CacheOrigin);
    } else if (!ctx->motionInfoCavlc || !ctx->motionInfoCavlc(ctx, mb)) {
        return 0;  // inter prediction is not available
    }
    if (ctx->skipped)
        return 1;
    if (!(mb->mbType & kTypeI16)) {
        int32_t cbp = H264DEC_ReadMe(bs, intra ? 0 : 1);
        // A code number beyond the table is damage, not a pattern.
        if (cbp < 0)
            return 0;
        mb->cbp = uint16_t(cbp);
        if (!intra && (cbp & 15) && ctx->curPps->transform_8x8_mode_flag &&
            (mb->mbType & H264_MB_SHAPE_MASK) != 4 &&
            (!(mb->mbType & H264_MB_DIRECT) || ctx->curSps->direct_8x8_inference_flag) &&
            H264DEC_ReadBits(bs, 1))
            mb->mbType |= H264_MB_TRANSFORM_8X8;
    }
    if (mb->cbp || (mb->mbType & kTypeI16)) {
        int32_t delta = H264DEC_ReadSe(bs);
        if (delta < -26 || delta > 25)
            return 0;
        if (delta) {
            ctx->qpVaries = 1;
            H264DEC_SetQp(ctx, delta);
        }
        if (!H264DEC_ResidualCavlc(ctx, coeffs))
            return 0;
    }
    if (ctx->userData && ctx->sliceType == 2)
        H264DEC_CoefWatermarkBytes(ctx, coeffs + 256);
    return 1;
}

}  // namespace

int H264DEC_DecodeMbCavlc(H264DEC_CONTEXT* ctx, int16_t* coeffs)
{
    H264DEC_MB_INFO* mb = CurMb(ctx);
    mb->cbp = 0;
    // Inside a skip run: the type and the motion, nothing more to read, and
    // apart from the coded path, which saves and restores more registers.
    if (ctx->sliceType == 2 || ctx->skipRun <= 0)
        return CodedMb(ctx, mb, coeffs);
    --ctx->skipRun;
    ctx->skipped = 1;
    if (!ctx->motionInfoCavlc)
        return 0;  // inter prediction is not available
    if (ctx->sliceType == 0) {
        mb->mbType = 0x1400;
        H264DEC_PSkipMotion(ctx, &ctx->motionCache, ctx->mbAvail, reinterpret_cast<uint8_t*>(mb));
        return 1;
    }
    mb->mbType = 0x800;
    return ctx->motionInfoCavlc(ctx, mb);
}
