// Block routines, tables, bit reader, block decoding and the interface's
// records and limits.
#include "Mpeg2BitWriter.h"
#include "Mpeg2TestUtil.h"
#include "codecs/mpeg2/Mpeg2Context.h"
#include "codecs/mpeg2/Mpeg2Dsp.h"
#include "codecs/mpeg2/Mpeg2Macroblock.h"
#include "codecs/mpeg2/Mpeg2Tables.h"

#include <gtest/gtest.h>

#include <random>

using namespace mpeg2test;

namespace {

TEST(Mpeg2Predict, HalfSampleRoundingAndAverage)
{
    // a b / c d in a 2-row, 17-column source; rows of stride 32.
    struct Case { uint8_t a, b, c, d; int hx, hy; int expect; } cases[] = {
        {0, 0, 0, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1}, {10, 11, 0, 0, 1, 0, 11}, {10, 0, 13, 0, 0, 1, 12},
        {7, 9, 9, 9, 0, 0, 7},
    };
    for (const Case& c : cases) {
        uint8_t src[64] = {}, dst[64] = {};
        src[0] = c.a; src[1] = c.b; src[32] = c.c; src[33] = c.d;
        Mpeg2PredPut8(src, dst, 32, 1, c.hx, c.hy);
        EXPECT_EQ(dst[0], c.expect);
        uint8_t dst16[64] = {};
        Mpeg2PredPut16(src, dst16, 32, 1, c.hx, c.hy);
        EXPECT_EQ(dst16[0], c.expect);
    }
    // Averaging: full-sample 10 into 13 gives 12; half-sample p = 11 into 12 gives 12.
    uint8_t src[64] = {10, 11}, dst[64] = {13};
    Mpeg2PredAvg8(src, dst, 32, 1, 0, 0);
    EXPECT_EQ(dst[0], 12);
    dst[0] = 12;
    Mpeg2PredAvg16(src, dst, 32, 1, 1, 0);
    EXPECT_EQ(dst[0], 12);
}

TEST(Mpeg2Predict, RegionsNeverReadPastTheSourcePlane)
{
    // Planes of exactly their size on the heap, so that any read past the
    // end is caught by the address sanitizer.
    const int32_t stride = 32, size = 32 * 32;
    std::vector<uint8_t> src(size), dst(size, 7);
    for (int32_t i = 0; i < size; ++i)
        src[size_t(i)] = uint8_t(i * 13 + i / 32);
    // The last 16 rows at the right edge with both half-sample flags: the
    // row below the plane is its last row again.
    const int32_t off = 16 * stride + 16;
    ASSERT_TRUE(Mpeg2PredictPlane(Mpeg2PredPut16, src.data(), dst.data(), size, off, off, stride, 16, 16, 1, 1));
    for (int i = 0; i < 15; ++i) {
        const int a = src[size_t(31 * 32 + 16 + i)], b = src[size_t(31 * 32 + 17 + i)];
        EXPECT_EQ(dst[size_t(31 * 32 + 16 + i)], (2 * a + 2 * b + 2) >> 2) << i;
    }
    // Rows above the end take the direct path and see their true neighbours.
    const int a = src[16 * 32 + 16], b = src[16 * 32 + 17], c = src[17 * 32 + 16], d = src[17 * 32 + 17];
    EXPECT_EQ(dst[size_t(off)], (a + b + c + d + 2) >> 2);
    // Chroma-sized rows at the very end, averaging.
    ASSERT_TRUE(Mpeg2PredictPlane(Mpeg2PredAvg8, src.data(), dst.data(), size, size - 8 - 7 * stride, 0, stride, 8,
                                  8, 1, 1));
    // A region that leaves the plane is not predicted at all.
    std::vector<uint8_t> before = dst;
    EXPECT_FALSE(Mpeg2PredictPlane(Mpeg2PredPut16, src.data(), dst.data(), size, off + stride, 0, stride, 16, 16, 0, 0));
    EXPECT_FALSE(Mpeg2PredictPlane(Mpeg2PredPut16, src.data(), dst.data(), size, -1, 0, stride, 16, 16, 0, 0));
    EXPECT_FALSE(Mpeg2PredictPlane(Mpeg2PredPut8, src.data(), dst.data(), size, size - 7 - 7 * stride, 0, stride, 8, 8,
                                   0, 0));  // one sample past the end
    EXPECT_FALSE(Mpeg2PredictPlane(Mpeg2PredPut16, src.data(), dst.data(), size, 0, off + stride, stride, 16, 16, 0, 0));
    EXPECT_EQ(dst, before);
}

TEST(Mpeg2Idct, DcOnlyBlocksAndIntraOutput)
{
    for (auto transform : {Mpeg2IdctReference, Mpeg2IdctFast}) {
        int16_t b[64] = {64};
        transform(b);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(b[i], 8) << i;
    }
    for (auto put : {Mpeg2IdctPutReference, Mpeg2IdctPutFast}) {
        alignas(16) int16_t coeffs[6 * 64] = {};
        for (int k = 0; k < 6; ++k)
            coeffs[64 * k] = 64;
        uint8_t pic[6][64];
        uint8_t* dst[6];
        int32_t strides[6];
        for (int k = 0; k < 6; ++k) {
            dst[k] = pic[k];
            strides[k] = 8;
        }
        put(coeffs, dst, strides);
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(pic[k][i], 136);
        for (int16_t c : coeffs)
            ASSERT_EQ(c, 0);  // the area is left zero for the next macroblock
    }
}

TEST(Mpeg2Idct, ExtremesClipAlikeAndTransformsStayClose)
{
    // The reference transform clips to -256..255; the add stage's 0..255 clip
    // makes both transforms agree at the extremes.
    for (int dc : {-2048, 2047}) {
        uint8_t a[64], b[64];
        std::memset(a, 128, 64);
        std::memset(b, 128, 64);
        alignas(16) int16_t ca[64] = {int16_t(dc)}, cb[64] = {int16_t(dc)};
        uint8_t* da[1] = {a};
        uint8_t* db[1] = {b};
        const int32_t s[1] = {8};
        Mpeg2IdctAddReference(ca, da, s, 1);
        Mpeg2IdctAddFast(cb, db, s, 1);
        EXPECT_EQ(0, std::memcmp(a, b, 64)) << dc;
        EXPECT_EQ(a[0], dc < 0 ? 0 : 255);
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(-300, 300);
    int maxDiff = 0;
    for (int n = 0; n < 500; ++n) {
        int16_t a[64] = {}, b[64];
        for (int k = 0; k < 10; ++k)
            a[rng() % 64] = int16_t(level(rng));
        std::memcpy(b, a, sizeof a);
        Mpeg2IdctReference(a);
        Mpeg2IdctFast(b);
        // compared within the range the reference keeps
        auto clip = [](int v) { return v < -256 ? -256 : (v > 255 ? 255 : v); };
        for (int i = 0; i < 64; ++i)
            maxDiff = std::max(maxDiff, std::abs(clip(a[i]) - clip(b[i])));
    }
    EXPECT_LE(maxDiff, 2);
}

TEST(Mpeg2Dsp, ForcedFeatureMasksPickTheRightRoutines)
{
    struct Case { int32_t mask; bool fast; } cases[] = {{0, false}, {MPEG2_CPU_MMX, true},
        {MPEG2_CPU_MMX | MPEG2_CPU_SSE, true}, {7, true}, {MPEG2_CPU_SSE, false}};
    for (const Case& c : cases) {
        Mpeg2ForceCpuFeatures(c.mask);
        EXPECT_EQ(Mpeg2CpuFeatures(), uint32_t(c.mask));
        Mpeg2SelectRoutines();
        EXPECT_EQ(g_mpeg2Dsp.idctAdd.load(), c.fast ? Mpeg2IdctAddFast : Mpeg2IdctAddReference) << c.mask;
        EXPECT_EQ(g_mpeg2Dsp.idctPut.load(), c.fast ? Mpeg2IdctPutFast : Mpeg2IdctPutReference) << c.mask;
        EXPECT_EQ(g_mpeg2Dsp.predPut8.load(), Mpeg2PredPut8);
        EXPECT_EQ(g_mpeg2Dsp.predPut16.load(), Mpeg2PredPut16);
        EXPECT_EQ(g_mpeg2Dsp.predAvg16.load(), Mpeg2PredAvg16);
        EXPECT_EQ(g_mpeg2Dsp.predAvg8.load(), Mpeg2PredAvg8);
    }
    Mpeg2ForceCpuFeatures(-1);
    Mpeg2SelectRoutines();
#if defined(__x86_64__)
    EXPECT_EQ(Mpeg2CpuFeatures() & 7u, 7u);  // every x86-64 processor has all three
    EXPECT_EQ(g_mpeg2Dsp.idctAdd.load(), Mpeg2IdctAddFast);
#endif
}

// Entries of a lookup that are no code: a transcription slip in a table
// shows up as a gap or an overlap in this count.
int InvalidEntries(const Mpeg2VlcTable& t)
{
    int n = 0;
    for (int i = 0; i < (1 << t.bits); ++i)
        n += t.entries[i].length == 0;
    return n;
}

TEST(Mpeg2Tables, CodeSpacesAreCoveredAsTheStandardLeavesThem)
{
    EXPECT_EQ(InvalidEntries(kMpeg2MbaIncrement), 22);  // below '0000 0011 000' but escape and stuffing
    EXPECT_EQ(InvalidEntries(kMpeg2MbTypeI), 16);      // '00'
    EXPECT_EQ(InvalidEntries(kMpeg2MbTypeP), 1);       // '0000 00'
    EXPECT_EQ(InvalidEntries(kMpeg2MbTypeB), 1);
    EXPECT_EQ(InvalidEntries(kMpeg2Cbp), 1);            // '0000 0000 0'
    EXPECT_EQ(InvalidEntries(kMpeg2MotionCode), 24);    // '0000 000' and '0000 0010' lead no code
    EXPECT_EQ(InvalidEntries(kMpeg2DcSizeLuma), 0);
    EXPECT_EQ(InvalidEntries(kMpeg2DcSizeChroma), 0);
    EXPECT_EQ(InvalidEntries(kMpeg2DctZero), 16);       // twelve leading zeros
    // Table one leaves six 12-bit and four 13-bit codes of table zero unused.
    EXPECT_EQ(InvalidEntries(kMpeg2DctOne), 16 + 6 * 16 + 4 * 8);
    // Every code length fits its lookup and each value appears as expected.
    int cbpSeen[64] = {};
    for (int i = 0; i < 512; ++i)
        if (kMpeg2Cbp.entries[i].length)
            cbpSeen[kMpeg2Cbp.entries[i].value] = 1;
    for (int v = 0; v < 64; ++v)
        EXPECT_TRUE(cbpSeen[v]) << v;
    for (int k = 0; k < 64; ++k) {
        bool inZigzag = false, inAlternate = false;
        for (int i = 0; i < 64; ++i) {
            inZigzag |= kMpeg2ZigzagScan[i] == k;
            inAlternate |= kMpeg2AlternateScan[i] == k;
        }
        EXPECT_TRUE(inZigzag && inAlternate) << k;
    }
}

TEST(Mpeg2BitReader, StartCodesNeedFourBytesBehindThemAndReadsPastTheEndAreZero)
{
    const uint8_t three[] = {0xFF, 0x00, 0x00, 0x01, 0xB3, 1, 2, 3};
    const uint8_t four[] = {0xFF, 0x00, 0x00, 0x01, 0xB3, 1, 2, 3, 4};
    Mpeg2BitReader r;
    Mpeg2InitReader(&r, three, sizeof three);
    EXPECT_EQ(Mpeg2NextStartCode(&r), 0);
    Mpeg2InitReader(&r, four, sizeof four);
    ASSERT_EQ(Mpeg2NextStartCode(&r), 1);
    EXPECT_EQ(r.window, 0x000001B3u);
    EXPECT_EQ(Mpeg2WindowStart(&r), four + 1);
    Mpeg2ReadBits(&r, 16);
    Mpeg2ReadBits(&r, 16);
    EXPECT_EQ(Mpeg2ReadBits(&r, 24), 0x010203u);
    EXPECT_EQ(Mpeg2ReadBits(&r, 8), 4u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Mpeg2ReadBits(&r, 24), 0u);
}

// A context for decoding single blocks from a bit buffer.
struct BlockFixture {
    MPEG2DEC_CONTEXT ctx{};
    Mpeg2Macroblock mb{};
    uint8_t intra[64], inter[64];
    int16_t block[64] = {};
    std::vector<uint8_t> bits;

    BlockFixture(int dcPrecision, int quantScale, int weight)
    {
        std::memset(intra, weight, 64);
        std::memset(inter, weight, 64);
        ctx.intraMatrix = intra;
        ctx.nonIntraMatrix = inter;
        ctx.scan = kMpeg2ZigzagScan;
        ctx.quantScale = quantScale;
        ctx.intraDcPrecision = dcPrecision;
    }
    void Intra(BitWriter& w, int component = 0)
    {
        w.Put(0xA5, 8);  // a sentinel behind the block
        bits = w.bytes;
        Mpeg2InitReader(&ctx.reader, bits.data(), int32_t(bits.size()));
        Mpeg2DecodeIntraBlock(&ctx, &mb, block, component);
    }
    void Inter(BitWriter& w)
    {
        w.Put(0xA5, 8);
        bits = w.bytes;
        Mpeg2InitReader(&ctx.reader, bits.data(), int32_t(bits.size()));
        Mpeg2DecodeInterBlock(&ctx, block);
    }
    // The sentinel comes next when the block took exactly its own bits.
    uint32_t Next8() { return Mpeg2ShowBits(&ctx.reader, 8); }
};

TEST(Mpeg2Blocks, EscapeLevelsAndSaturation)
{
    {   // escape field 0x801 is level -2047
        BlockFixture f(0, 1, 16);
        BitWriter w;
        w.Code("100");  // dct_dc_size_luminance 0
        w.Code("0000 01");
        w.Put(0, 6);
        w.Put(0x801, 12);
        w.Code("10");  // end of block
        f.Intra(w);
        EXPECT_EQ(f.block[kMpeg2ZigzagScan[1]], -2047);
        EXPECT_EQ(f.block[63], 0);  // sum -2047 is odd
        EXPECT_EQ(f.Next8(), 0xA5u);
    }
    for (int sign : {0, 1}) {  // level 2047 with weight 255 saturates to +-2047
        BlockFixture f(0, 2, 255);
        BitWriter w;
        w.Code("100");
        w.Code("0000 01");
        w.Put(0, 6);
        w.Put(sign ? 4096 - 2047 : 2047, 12);
        w.Code("10");
        f.Intra(w);
        EXPECT_EQ(f.block[1], sign ? -2047 : 2047);
    }
    {   // non-intra: '1s' first is run 0 level 1: (3 * 16 * 2) >> 5 = 3
        BlockFixture f(0, 2, 16);
        BitWriter w;
        w.Code("1");
        w.Put(1, 1);  // negative
        w.Code("011");  // run 1, level 1
        w.Put(0, 1);
        w.Code("10");
        f.Inter(w);
        EXPECT_EQ(f.block[0], -3);
        EXPECT_EQ(f.block[kMpeg2ZigzagScan[2]], 3);
        EXPECT_EQ(f.block[63], 1);  // sum 0 is even
        EXPECT_EQ(f.Next8(), 0xA5u);
    }
}

TEST(Mpeg2Blocks, MismatchControlAndDcSizes)
{
    {   // a lone DC of 8 (even sum) sets coefficient 63 to 1
        BlockFixture f(0, 2, 16);
        BitWriter w;
        w.Code("00");  // size 1
        w.Put(1, 1);   // +1: 1 x 8
        w.Code("10");
        f.Intra(w);
        EXPECT_EQ(f.block[0], 8);
        EXPECT_EQ(f.block[63], 1);
    }
    {   // a DC of 9 leaves it at 0
        BlockFixture f(3, 2, 16);
        BitWriter w;
        w.Code("110");  // size 4
        w.Put(9, 4);
        w.Code("10");
        f.Intra(w);
        EXPECT_EQ(f.block[0], 9);
        EXPECT_EQ(f.block[63], 0);
    }
    // Precision 3 with nine 1 bits is dct_dc_size 11: an 11-bit differential.
    for (int component : {0, 1}) {
        BlockFixture f(3, 2, 16);
        BitWriter w;
        w.Code(component == 0 ? "1111 1111 1" : "1111 1111 11");
        w.Put(0x400, 11);  // +1024
        w.Code("10");
        f.Intra(w, component);
        EXPECT_EQ(f.block[0], 1024);
        EXPECT_EQ(f.Next8(), 0xA5u);
        // and size 10 stays 10 bits
        BlockFixture g(3, 2, 16);
        BitWriter v;
        v.Code(component == 0 ? "1111 1111 0" : "1111 1111 10");
        v.Put(0x1FF, 10);  // top bit 0: 511 - 1023 = -512
        v.Code("10");
        g.Intra(v, component);
        EXPECT_EQ(g.block[0], -512);
        EXPECT_EQ(g.Next8(), 0xA5u);
    }
    {   // a run past position 63 ends the block at once, without mismatch control
        BlockFixture f(0, 2, 16);
        BitWriter w;
        w.Code("100");
        w.Code("0000 01");
        w.Put(63, 6);
        w.Put(1, 12);
        f.Intra(w);
        EXPECT_EQ(f.block[63], 0);
    }
}

TEST(Mpeg2Interface, SizesVersionAndCreationLimits)
{
    MPEG2DEC_PARAM p{};
    p.width = 720;
    p.height = 576;
    ASSERT_EQ(MPEG2DEC_GetMemSize(&p), MPEG2DEC_OK);
    EXPECT_EQ(p.workSize, ((576 * 720 * 3) / 2) * 3 + 5416);
    p.width = 712;
    p.height = 570;
    MPEG2DEC_GetMemSize(&p);
    EXPECT_EQ(p.workSize, ((576 * 720 * 3) / 2) * 3 + 5416);
    EXPECT_EQ(MPEG2DEC_GetMemSize(nullptr), MPEG2DEC_E_ARGUMENT);
    EXPECT_EQ(MPEG2DEC_GetVersion(), 140516050);

    struct Case { int w, h; int32_t expect; } cases[] = {
        {16, 100, MPEG2DEC_E_RANGE}, {100, 16, MPEG2DEC_E_RANGE}, {17, 17, MPEG2DEC_OK},
        {4096, 2048, MPEG2DEC_OK}, {4097, 100, MPEG2DEC_E_RANGE}, {100, 2049, MPEG2DEC_E_RANGE},
    };
    for (const Case& c : cases) {
        MPEG2DEC_PARAM q{};
        q.width = c.w;
        q.height = c.h;
        MPEG2DEC_GetMemSize(&q);
        const int32_t need = q.workSize;
        std::vector<uint8_t> mem(static_cast<size_t>(need));
        q.workMemory = mem.data();
        MPEG2DEC_HANDLE h = nullptr;
        EXPECT_EQ(MPEG2DEC_Create(&q, &h), c.expect) << c.w << "x" << c.h;
        EXPECT_EQ(q.workSize, need);
        if (c.expect == MPEG2DEC_OK) {
            EXPECT_NE(h, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 64, 0u);
        }
    }
    // One byte short: refused, and the record shows the need.
    MPEG2DEC_PARAM q{};
    q.width = 176;
    q.height = 144;
    MPEG2DEC_GetMemSize(&q);
    const int32_t need = q.workSize;
    std::vector<uint8_t> mem(static_cast<size_t>(need));
    q.workMemory = mem.data();
    q.workSize = need - 1;
    MPEG2DEC_HANDLE h = nullptr;
    EXPECT_EQ(MPEG2DEC_Create(&q, &h), MPEG2DEC_E_ARGUMENT);
    EXPECT_EQ(q.workSize, need);
    EXPECT_EQ(MPEG2DEC_Create(nullptr, &h), MPEG2DEC_E_ARGUMENT);
    EXPECT_EQ(MPEG2DEC_Create(&q, nullptr), MPEG2DEC_E_ARGUMENT);
    // The fixed part leaves room for any alignment of the memory.
    for (size_t shift = 0; shift < 64; shift += 7) {
        std::vector<uint8_t> m(size_t(need) + 64);
        MPEG2DEC_PARAM r{m.data() + shift, need, 176, 144};
        EXPECT_EQ(MPEG2DEC_Create(&r, &h), MPEG2DEC_OK) << shift;
    }
}

TEST(Mpeg2Interface, HeaderProbes)
{
    const uint8_t seq[] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40};
    int32_t size[2] = {};
    ASSERT_EQ(MPEG2DEC_GetSequenceSize(seq, 7, size), MPEG2DEC_OK);
    EXPECT_EQ(size[0], 720);
    EXPECT_EQ(size[1], 576);
    EXPECT_EQ(MPEG2DEC_GetSequenceSize(seq, 6, size), MPEG2DEC_E_RANGE);
    EXPECT_EQ(MPEG2DEC_GetSequenceSize(nullptr, 7, size), MPEG2DEC_E_ARGUMENT);
    EXPECT_EQ(MPEG2DEC_GetSequenceSize(seq, 7, nullptr), MPEG2DEC_E_HANDLE);
    // A picture header is no sequence header: no size is made up from it.
    const uint8_t pic[] = {0x00, 0x00, 0x01, 0x00, 0x2D, 0x02, 0x40};
    size[0] = size[1] = -1;
    EXPECT_EQ(MPEG2DEC_GetSequenceSize(pic, 7, size), MPEG2DEC_E_STREAM);
    EXPECT_EQ(size[0], -1);

    BitWriter w;
    w.StartCode(0xB3);
    w.Put(720, 12);
    w.Put(576, 12);
    w.Put(0x33, 8);
    w.Put(0, 32);
    w.StartCode(0xB8);
    w.Put(0, 27);
    w.StartCode(0x00);
    w.Put(5, 10);  // temporal_reference
    w.Put(3, 3);   // B
    w.Put(0xFFFF, 16);
    int32_t type = -1;
    EXPECT_EQ(MPEG2DEC_ParseHeader(w.bytes.data(), int32_t(w.bytes.size()), &type), MPEG2DEC_OK);
    EXPECT_EQ(type, 2);
    w.bytes[w.bytes.size() - 3] &= 0xC7;  // coding type 0 (temporal reference 5 keeps the low bits)
    EXPECT_EQ(MPEG2DEC_ParseHeader(w.bytes.data(), int32_t(w.bytes.size()), &type), MPEG2DEC_E_STREAM);
    EXPECT_EQ(MPEG2DEC_ParseHeader(seq, 7, &type), MPEG2DEC_E_STREAM);
    EXPECT_EQ(MPEG2DEC_ParseHeader(seq, 3, &type), MPEG2DEC_E_STREAM);
    EXPECT_EQ(MPEG2DEC_ParseHeader(nullptr, 7, &type), MPEG2DEC_E_ARGUMENT);
    EXPECT_EQ(MPEG2DEC_ParseHeader(seq, 7, nullptr), MPEG2DEC_E_HANDLE);
}

TEST(Mpeg2Interface, DecodeCallChecks)
{
    Decoder d(720, 576);
    ASSERT_EQ(d.created, MPEG2DEC_OK);
    const uint8_t pes[] = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x10, 0x80, 0x00, 0x00};
    const uint8_t pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04};
    EXPECT_EQ(d.Decode(pes, sizeof pes), MPEG2DEC_E_STREAM);
    EXPECT_EQ(d.Decode(pack, sizeof pack), MPEG2DEC_E_STREAM);
    EXPECT_EQ(d.Decode(pes, 3), MPEG2DEC_E_STREAM);
    MPEG2DEC_FRAME f{};
    EXPECT_EQ(MPEG2DEC_Decode(nullptr, &f), MPEG2DEC_E_HANDLE);
    EXPECT_EQ(MPEG2DEC_Decode(d.handle, nullptr), MPEG2DEC_E_HANDLE);
    f.input = pes;
    f.inputLength = sizeof pes;
    EXPECT_EQ(MPEG2DEC_Decode(d.handle, &f), MPEG2DEC_E_ARGUMENT);  // no planes
    MPEG2DEC_PICTURE pic{};
    EXPECT_EQ(MPEG2DEC_DecodePicture(nullptr, &pic), MPEG2DEC_E_HANDLE);
    EXPECT_EQ(MPEG2DEC_DecodePicture(d.handle, nullptr), MPEG2DEC_E_HANDLE);

    // Sequence headers whose rounded size differs from the instance's are
    // refused at once; an accepted one goes on to its extension, whose
    // 4:2:2 chroma format is refused with its own code.
    auto sequence = [](int w, int h) {
        BitWriter b;
        b.StartCode(0xB3);
        b.Put(uint32_t(w), 12);
        b.Put(uint32_t(h), 12);
        b.Put(0x33, 8);
        b.Put(0, 32);
        b.Put(0, 8);
        b.StartCode(0xB5);
        b.Put(1, 4);
        b.Put(0x48, 8);
        b.Put(0, 1);
        b.Put(2, 2);  // 4:2:2
        b.Put(0, 32);
        b.Put(0, 8);
        b.StartCode(0xB7);
        b.Put(0, 32);
        return b.bytes;
    };
    struct Case { int w, h, instW, instH; int32_t expect; } cases[] = {
        {720, 576, 720, 576, MPEG2DEC_E_UNSUPPORTED}, {720, 576, 712, 570, MPEG2DEC_E_UNSUPPORTED},
        {704, 576, 720, 576, MPEG2DEC_E_STREAM}, {720, 560, 720, 576, MPEG2DEC_E_STREAM},
        {0, 576, 4096, 576, MPEG2DEC_E_STREAM},  // 12 bits cannot say 4096
    };
    for (const Case& c : cases) {
        Decoder e(c.instW, c.instH);
        ASSERT_EQ(e.created, MPEG2DEC_OK);
        EXPECT_EQ(e.Decode(sequence(c.w, c.h)), c.expect) << c.w << "x" << c.h << " in " << c.instW;
    }
}

// A picture without a picture coding extension (MPEG-1 syntax) has no
// structure: it is refused, and its slices are not met again (no endless
// loop over the same slice start code).
TEST(Mpeg2Interface, PictureWithoutCodingExtensionIsRefused)
{
    BitWriter b;
    b.StartCode(0xB3);
    b.Put(176, 12);
    b.Put(144, 12);
    b.Put(0x13, 8);
    b.Put(0, 32);
    b.Put(0, 8);
    b.StartCode(0x00);
    b.Put(0, 10);
    b.Put(1, 3);
    b.Put(0xFFFF, 16);
    b.Put(0, 1);
    for (uint8_t row = 1; row <= 3; ++row) {
        b.StartCode(row);
        b.Put(0x5A5A5A5A, 32);
    }
    b.StartCode(0xB7);
    b.Put(0, 32);
    Decoder d(176, 144);
    EXPECT_EQ(d.Decode(b.bytes), MPEG2DEC_E_STREAM);
}

TEST(Mpeg2Interface, ReferenceSaveAndLoad)
{
    Decoder d(176, 144);
    int32_t size = 0;
    ASSERT_EQ(MPEG2DEC_GetReferenceSize(d.handle, &size), MPEG2DEC_OK);
    const int32_t s = 176 * 144;
    EXPECT_EQ(size, s + 2 * (s / 4) + 192);
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = uint8_t(i * 7);
    EXPECT_EQ(MPEG2DEC_LoadReference(d.handle, buf.data()), MPEG2DEC_OK);
    std::vector<uint8_t> back(buf.size());
    EXPECT_EQ(MPEG2DEC_SaveReference(d.handle, back.data()), MPEG2DEC_OK);
    EXPECT_EQ(back, buf);
    EXPECT_EQ(MPEG2DEC_SaveReference(nullptr, back.data()), MPEG2DEC_E_HANDLE);
    EXPECT_EQ(MPEG2DEC_SaveReference(d.handle, nullptr), MPEG2DEC_E_ARGUMENT);
    EXPECT_EQ(MPEG2DEC_GetReferenceSize(d.handle, nullptr), MPEG2DEC_E_HANDLE);
    EXPECT_EQ(MPEG2DEC_SetOutputMode(nullptr, 1), MPEG2DEC_E_ARGUMENT);
    EXPECT_EQ(MPEG2DEC_SetSkipLevel(nullptr, 1), MPEG2DEC_E_HANDLE);
    EXPECT_EQ(MPEG2DEC_EnableUserData(nullptr, 1), MPEG2DEC_E_HANDLE);
    EXPECT_EQ(MPEG2DEC_SetOutputMode(d.handle, 7), MPEG2DEC_OK);
}

}  // namespace
