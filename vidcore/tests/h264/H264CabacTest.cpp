/*
 * Checks the CABAC decoder against bitstreams built by H264CabacWriter and against tables and
 * bounds fixed here. A typical test initialises the writer's contexts, writes bins with explicit
 * context numbers, ends with Terminate(1), then decodes through a Reader set up with the same
 * slice type, QP and init index. Both sides adapt their context states bin by bin, so elements
 * must be decoded in exactly the order and with the contexts used for writing, or everything after
 * the first difference is lost. Comparing the final bit position with the writer's bit count shows
 * that no bit was skipped or read twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "H264CabacWriter.h"
#include "h264/H264Bitstream.h"
#include "h264/H264Cabac.h"

namespace {

// Decoder over what a writer produced, with contexts initialised the same way.
struct Reader {
    // Holds the stream for as long as the Reader lives, because the bit reader is set up over this
    // buffer.
    std::vector<uint8_t> data;
    // Two bytes per context: the probability state index at 2 * i and the most probable bin value
    // at 2 * i + 1.
    std::vector<uint8_t> state = std::vector<uint8_t>(2 * kH264CabacContexts);
    H264DEC_BITSTREAM bs{};
    H264DEC_CABAC cabac{};

    // Wires the parts together in dependency order: contexts, bit reader, state pointer, then the
    // engine, which already consumes bits from the reader. The engine ends up pointing at this
    // object's own bs and state, so a copied Reader would still refer to the original. EXPECT is
    // used because GoogleTest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    Reader(const H264CabacWriter& w, int sliceType, int qp, int idc) : data(w.Bytes())
    {
        H264DEC_InitCabacContexts(state.data(), sliceType, qp, idc);
        H264DEC_InitBitReaderAt(&bs, data.data(), uint32_t(data.size()));
        cabac.state = state.data();
        EXPECT_EQ(H264DEC_InitCabacEngine(&cabac, &bs), 1);
    }
};

// The decoder's side of an I_PCM macroblock in these sequences.
void AfterPcm(H264DEC_CABAC* c, int intraType)
{
    // Type 25 is I_PCM; for the other intra types the arithmetic-coded stream simply continues.
    // For 25 the engine has to be left, the raw byte 0xA5 read from an aligned position, and the
    // engine started again on the bits after it. Context states are kept over the restart.
    if (intraType != 25)
        return;
    H264DEC_AlignToByte(c->bs);
    ASSERT_EQ(H264DEC_ReadBits(c->bs, 8), 0xA5u);
    ASSERT_EQ(H264DEC_InitCabacEngine(c, c->bs), 1);
}

// Builds a scan in which position i maps to index i, so decoded coefficients can be compared
// directly with the list that was written. Entries are bytes, which is enough for the 16 and 64
// used here.
std::vector<uint8_t> IdentityScan(int n)
{
    std::vector<uint8_t> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = uint8_t(i);
    return s;
}

}  // namespace

TEST(H264Cabac, InitialStateExamplesAndEveryContextAgreesWithTheFormula)
{
    uint8_t s[2];
    // With m = 0 the QP drops out and the pre-state is n itself. 64 is the lowest value with a
    // most probable bin of 1, and 63 below is the highest with 0; both give state 0, the least
    // certain one.
    H264DEC_InitCabacContext(s, 0, 64, 26);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 1);
    H264DEC_InitCabacContext(s, 0, 63, 26);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 0);
    // -40 * 51 = -2040, shifted right by 4 is -128, which clips to 1 and gives state 63 - 1 = 62
    // with bin 0.
    H264DEC_InitCabacContext(s, -40, 0, 51);  // clipped up to 1
    EXPECT_EQ(s[0], 62);
    EXPECT_EQ(s[1], 0);
    // 40 * 51 = 2040, shifted right by 4 is 127; adding 127 gives 254, which clips to 126 and
    // gives state 126 - 64 = 62 with bin 1.
    H264DEC_InitCabacContext(s, 40, 127, 51);  // clipped down to 126
    EXPECT_EQ(s[0], 62);
    EXPECT_EQ(s[1], 1);

    // Clause 9.3.1.1 as written there, for every context, column and QP.
    std::vector<uint8_t> table(2 * kH264CabacContexts);
    for (int column = 0; column < 4; ++column)
        for (int qp = 0; qp <= 51; ++qp) {
            const int sliceType = column == 0 ? 2 : (qp & 1);
            H264DEC_InitCabacContexts(table.data(), sliceType, qp, column ? column - 1 : 0);
            for (int i = 0; i < kH264CabacContexts; ++i) {
                const int m = kH264CabacInit[i][column][0], n = kH264CabacInit[i][column][1];
                // The shift rounds towards minus infinity for a negative product, so it cannot be
                // replaced by a division by 16, which rounds towards zero.
                const int pre = std::clamp(((m * std::clamp(qp, 0, 51)) >> 4) + n, 1, 126);
                const int pState = pre <= 63 ? 63 - pre : pre - 64;
                const int mps = pre <= 63 ? 0 : 1;
                ASSERT_EQ(table[2 * i], pState) << i << " column " << column << " qp " << qp;
                ASSERT_EQ(table[2 * i + 1], mps) << i << " column " << column << " qp " << qp;
            }
        }
}

TEST(H264Cabac, InitTableLayout)
{
    // mb_type of I slices (0..10) and the qp-delta / intra-mode contexts
    // (60..69) are the same for every slice type; end_of_slice_flag (276) and
    // the P/B-only contexts of I slices (11..59) carry no values.
    for (int column = 1; column < 4; ++column) {
        for (int i = 0; i <= 10; ++i) {
            EXPECT_EQ(kH264CabacInit[i][column][0], kH264CabacInit[i][0][0]) << i;
            EXPECT_EQ(kH264CabacInit[i][column][1], kH264CabacInit[i][0][1]) << i;
        }
        for (int i = 60; i <= 69; ++i) {
            EXPECT_EQ(kH264CabacInit[i][column][0], kH264CabacInit[i][0][0]) << i;
            EXPECT_EQ(kH264CabacInit[i][column][1], kH264CabacInit[i][0][1]) << i;
        }
    }
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(kH264CabacInit[276][column][0], 0);
        EXPECT_EQ(kH264CabacInit[276][column][1], 0);
    }
    for (int i = 11; i <= 59; ++i) {
        EXPECT_EQ(kH264CabacInit[i][0][0], 0) << i;
        EXPECT_EQ(kH264CabacInit[i][0][1], 0) << i;
    }
    // Every used pair lies in the table's published range.
    for (int i = 0; i < kH264CabacContexts; ++i)
        for (int column = 0; column < 4; ++column) {
            EXPECT_GE(kH264CabacInit[i][column][0], -78);
            EXPECT_LE(kH264CabacInit[i][column][0], 102);
            EXPECT_GE(kH264CabacInit[i][column][1], -94);
            EXPECT_LE(kH264CabacInit[i][column][1], 127);
        }
    // Rows are eight entries wide, with the four range classes at offsets 4 to 7. That is what
    // codIRange >> 6 yields for a normalised range: 256 >> 6 = 4 and 510 >> 6 = 7, so no masking
    // is needed to index the table.
    EXPECT_EQ(kH264RangeTabLps[0 * 8 + 4], 128);
    EXPECT_EQ(kH264RangeTabLps[63 * 8 + 7], 2);
    // State 63 maps to itself, so a least probable bin never moves it into the adapting states.
    EXPECT_EQ(kH264TransIdxLps[63], 63);
}

// Writes 20000 random operations per seed, mixing context-coded, bypass and terminate bins, and
// decodes them while checking the engine's range after each one. The three kinds share one range
// and offset, so an error in one of them surfaces in the bins that follow.
TEST(H264Cabac, EngineDecodesWhatTheStandardsEncoderWrote)
{
    for (int seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        const int sliceType = seed % 3, qp = int(rng() % 52), idc = int(rng() % 3);
        H264CabacWriter w;
        w.InitContexts(sliceType, qp, idc);
        // Each context gets a skewed bin probability, so both MPS and LPS
        // paths and long runs in one state are taken.
        std::vector<int> bias(kH264CabacContexts);
        // Percent chance of a 1 bin for this context: 0 makes it constantly 0 and 100 constantly
        // 1, since the draw it is compared with is 0 to 99.
        for (int& b : bias)
            b = int(rng() % 101);
        struct Op {
            // Kind 0 is a context-coded bin, 1 a bypass bin and 2 a terminate bin; ctx only
            // matters for kind 0.
            int kind, ctx, bin;
        };
        std::vector<Op> ops;
        for (int i = 0; i < 20000; ++i) {
            const int r = int(rng() % 100);
            Op op{};
            if (r < 70) {
                // Contexts stop at 275 because 276 belongs to end_of_slice_flag, which is coded
                // with Terminate instead.
                op = {0, int(rng() % 276), 0};
                op.bin = int(rng() % 100) < bias[op.ctx];
                w.Decision(op.ctx, op.bin);
            } else if (r < 97) {
                op = {1, 0, int(rng() & 1)};
                w.Bypass(op.bin);
            } else {
                op = {2, 0, 0};
                // A terminate bin of 0 leaves the engine running, so it may stand anywhere between
                // other bins. Only the value 1 ends the stream.
                w.Terminate(0);
            }
            ops.push_back(op);
        }
        // Ends the arithmetic code and flushes it; without this the last bins could not be
        // decoded.
        w.Terminate(1);
        Reader r(w, sliceType, qp, idc);
        for (size_t i = 0; i < ops.size(); ++i) {
            int bin = ops[i].kind == 0   ? H264DEC_DecodeDecision(&r.cabac, ops[i].ctx)
                      : ops[i].kind == 1 ? H264DEC_DecodeBypass(&r.cabac)
                                         : H264DEC_DecodeTerminate(&r.cabac);
            ASSERT_EQ(bin, ops[i].bin) << "seed " << seed << " op " << i;
            // Renormalisation brings the range back to at least 256 after every bin. A value
            // outside 256 to 510 would also index the wrong column of the LPS range table.
            ASSERT_GE(r.cabac.codIRange, 256u);
            ASSERT_LE(r.cabac.codIRange, 510u);
        }
        EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
        // The last bit the flush wrote (the stop bit) is the last one read.
        EXPECT_EQ(r.bs.pos, w.BitCount());
    }
}

// The engine reads ahead: started at any bit of a byte, over input cut right
// after its last byte (ASan sees any read beyond) or followed by padding, it
// gives the same bins and leaves the reader at the standard's position.
TEST(H264Cabac, EngineStartsAtAnyBitAndNeverReadsPastTheInput)
{
    // Covers all eight start positions within a byte, each with 1, 134, 267 and 400 bins, so the
    // end of the data falls at varying places too.
    for (int lead = 0; lead < 8; ++lead)
        for (int ops = 1; ops <= 400; ops += 133) {
            std::mt19937 rng(uint32_t(lead * 1000 + ops));
            H264CabacWriter w;
            w.InitContexts(1, 26, 1);
            // Puts lead raw bits ahead of the arithmetic code. Their value is irrelevant, as the
            // decoder skips them; they only move the start off the byte boundary.
            w.RawBits(lead, 0x5Au);
            // Starts the arithmetic encoder afresh behind the raw bits, matching the engine start
            // after SkipBits on the reading side.
            w.Restart();
            std::vector<int> kinds, bins;
            for (int i = 0; i < ops; ++i) {
                // About one bin in three is a bypass bin, and one in five has the value 1.
                const int kind = int(rng() % 3) == 0 ? 1 : 0, bin = int(rng() % 5) == 0;
                kind ? w.Bypass(bin) : w.Decision(60 + i % 7, bin);
                kinds.push_back(kind);
                bins.push_back(bin);
            }
            w.Terminate(1);
            const std::vector<uint8_t> padded = w.Bytes();
            // The first size is the written bits rounded up to whole bytes, so 13 bits need (13 +
            // 7) / 8 = 2 bytes. The second keeps whatever padding Bytes() adds.
            for (const size_t size : {(w.BitCount() + 7) / 8, padded.size()}) {
                // A fresh vector of exactly this size puts the end of the allocation right behind
                // the data, which is what lets ASan catch a read one byte too far.
                std::vector<uint8_t> data(padded.begin(), padded.begin() + long(size));
                std::vector<uint8_t> state(2 * kH264CabacContexts);
                H264DEC_InitCabacContexts(state.data(), 1, 26, 1);
                H264DEC_BITSTREAM bs{};
                H264DEC_InitBitReaderAt(&bs, data.data(), uint32_t(data.size()));
                H264DEC_SkipBits(&bs, lead);
                H264DEC_CABAC c{};
                c.state = state.data();
                ASSERT_EQ(H264DEC_InitCabacEngine(&c, &bs), 1);
                for (int i = 0; i < ops; ++i)
                    ASSERT_EQ(kinds[i] ? H264DEC_DecodeBypass(&c) : H264DEC_DecodeDecision(&c, 60 + i % 7), bins[i])
                        << "lead " << lead << " op " << i << " size " << size;
                EXPECT_EQ(H264DEC_DecodeTerminate(&c), 1);
                EXPECT_EQ(bs.pos, w.BitCount()) << "lead " << lead << " ops " << ops << " size " << size;
            }
        }
}

// Replays the order of events around an I_PCM macroblock: bins, a terminate bin of 1, alignment,
// raw bytes, a new engine start and more bins.
TEST(H264Cabac, TerminatingBinEndsWithoutReadingAndPcmRestartsTheEngine)
{
    H264CabacWriter w;
    w.InitContexts(2, 30, 0);
    for (int i = 0; i < 50; ++i)
        w.Decision(3 + i % 8, (i * 7) % 3 == 0);
    w.Terminate(1);
    // Taken before the alignment bits are added, because the decoder must stop directly behind the
    // flush and leave the alignment to its caller.
    const size_t flushed = w.BitCount();
    w.AlignZero();
    // Includes 0x00 and 0xFF, so a reader left a few bits off would show up as shifted byte
    // values.
    for (uint32_t b : {0x12u, 0x00u, 0xFFu, 0x80u})
        w.RawBits(8, b);
    // Only the arithmetic coder starts over here. The contexts are not initialised again on either
    // side.
    w.Restart();
    for (int i = 0; i < 50; ++i)
        w.Decision(60 + i % 10, i % 4 == 1);
    w.Terminate(1);

    Reader r(w, 2, 30, 0);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(H264DEC_DecodeDecision(&r.cabac, 3 + i % 8), (i * 7) % 3 == 0);
    EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
    EXPECT_EQ(r.bs.pos, flushed);
    // Skips the zero bits written by AlignZero. The raw bytes can be read with plain bit reads
    // only because the terminate bin gave back everything the engine had read ahead.
    H264DEC_AlignToByte(&r.bs);
    for (uint32_t b : {0x12u, 0x00u, 0xFFu, 0x80u})
        EXPECT_EQ(H264DEC_ReadBits(&r.bs, 8), b);
    ASSERT_EQ(H264DEC_InitCabacEngine(&r.cabac, &r.bs), 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(H264DEC_DecodeDecision(&r.cabac, 60 + i % 10), i % 4 == 1);
    EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
    EXPECT_EQ(r.bs.pos, w.BitCount());
}

// Starting the engine reads a 9-bit offset, which has to be below the initial range of 510.
TEST(H264Cabac, SliceStartOffsetsOf510And511AreRefused)
{
    struct Case {
        uint8_t b0, b1;
        // The offset is b0 followed by the top bit of b1: 0xFF, 0x00 gives 510 and 0xFF, 0x80
        // gives 511, both refused. 0xFE, 0x80 gives 509, the largest valid value, and the last
        // case gives 0.
        int ok;
    } cases[] = {{0xFF, 0x00, 0}, {0xFF, 0x80, 0}, {0xFE, 0x80, 1}, {0x00, 0x00, 1}};
    for (const Case& c : cases) {
        uint8_t data[4] = {c.b0, c.b1, 0, 0};
        H264DEC_BITSTREAM bs{};
        H264DEC_InitBitReaderAt(&bs, data, sizeof data);
        H264DEC_CABAC cabac{};
        EXPECT_EQ(H264DEC_InitCabacEngine(&cabac, &bs), c.ok) << int(c.b0) << " " << int(c.b1);
        // The nine bits are consumed whether or not the offset is accepted.
        EXPECT_EQ(bs.pos, 9u);
    }
}

TEST(H264Cabac, QpDeltaBins)
{
    // Bin strings 0, 10, 110, 1110 give 0, 1, -1, 2; the first bin's context
    // follows the previous macroblock's mb_qp_delta.
    const char* strings[] = {"0", "10", "110", "1110", "11111111110"};
    // With k ones before the zero, an odd k gives (k + 1) / 2 and an even k gives -k / 2. Three
    // ones are therefore 2, and the ten ones of the last string are -5.
    const int values[] = {0, 1, -1, 2, -5};
    for (int prev = 0; prev < 2; ++prev) {
        H264CabacWriter w;
        w.InitContexts(0, 28, 1);
        // The first bin uses context 60 or 61 depending on prev, the second 62, and the remaining
        // ones share 63.
        for (const char* s : strings)
            WriteString(w, s, [&](size_t i) { return i == 0 ? 60 + prev : i == 1 ? 62 : 63; });
        w.Terminate(1);
        Reader r(w, 0, 28, 1);
        for (int v : values)
            EXPECT_EQ(H264DEC_QpDeltaCabac(&r.cabac, prev), v);
        EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
    }
    // A run of ones stops after the bounded number of bins.
    H264CabacWriter w;
    w.InitContexts(2, 26, 0);
    // Writes 200 ones with no closing zero, as a damaged stream could contain.
    for (int i = 0; i < 200; ++i)
        w.Decision(i == 0 ? 60 : i == 1 ? 62 : 63, 1);
    w.Terminate(1);
    Reader r(w, 2, 26, 0);
    // This reader returns the raw count of ones, not the signed delta, and the count ends at the
    // cap. The terminate bin is not decoded afterwards, because the engine is still inside the
    // run.
    EXPECT_EQ(H264DEC_QpDeltaBinsCabac(&r.cabac, 0), kH264QpDeltaMaxBins);
}

// Spells out one block bin by bin, so context choice and level escape are checked without relying
// on WriteCoeffs.
TEST(H264Cabac, LevelBinarisationExamples)
{
    // A 4x4 luma block: position 3 significant and last, then
    // coeff_abs_level_minus1 as fourteen 1 bins and the bypass bins 1 0 1
    // (magnitude 17), or the single bypass bin 0 (magnitude 15).
    for (int variant = 0; variant < 2; ++variant) {
        H264CabacWriter w;
        w.InitContexts(2, 24, 0);
        // Start of the luma 4x4 contexts (category 2) within the significance, last-coefficient
        // and level groups: 134, 195 and 247.
        const int sig = 105 + 29, last = 166 + 29, level = 227 + 20;
        for (int i = 0; i < 3; ++i)
            w.Decision(sig + i, 0);
        // Position 3 is significant and also the last one, so no map bins follow for positions 4
        // to 15.
        w.Decision(sig + 3, 1);
        w.Decision(last + 3, 1);
        w.Decision(level + 1, 1);  // first bin: no levels yet
        // Bins after the first use offset 5, as no level above 1 has been decoded yet. One bin
        // plus these thirteen make the fourteen ones that saturate the prefix and call for a
        // bypass suffix.
        for (int i = 0; i < 13; ++i)
            w.Decision(level + 5, 1);
        if (variant == 0) {
            // Suffix 1 0 1: the first 1 adds 1 and widens the remainder to one bit, the 0 ends the
            // prefix, and the last 1 is that remainder. The sum is 2, so the magnitude is 14 + 2 +
            // 1 = 17. A lone 0 gives 14 + 0 + 1 = 15.
            w.Bypass(1);
            w.Bypass(0);
            w.Bypass(1);
        } else {
            w.Bypass(0);
        }
        w.Bypass(1);  // sign: negative
        w.Terminate(1);
        Reader r(w, 2, 24, 0);
        int16_t out[16] = {};
        const std::vector<uint8_t> scan = IdentityScan(16);
        // Reads the significance map and levels only; no coded_block_flag is expected in the
        // stream. The result is the number of nonzero coefficients.
        EXPECT_EQ(H264DEC_ResidualCoeffsCabac(&r.cabac, 2, 0, 16, scan.data(), out), 1);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], i == 3 ? (variant == 0 ? -17 : -15) : 0) << i;
        EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
    }
}

TEST(H264Cabac, ResidualBlocksOfEveryCategoryRoundTrip)
{
    std::mt19937 rng(77);
    struct Cat {
        // Block category and the number of coefficients it codes. Categories with 15 leave out the
        // DC coefficient, category 3 is chroma DC and category 5 the 8x8 luma block.
        int cat, max;
    } cats[] = {{0, 16}, {1, 15}, {2, 16}, {3, 4}, {4, 15}, {5, 64}};
    for (int field = 0; field < 2; ++field) {
        for (const Cat& k : cats) {
            H264CabacWriter w;
            const int qp = int(rng() % 52);
            // The field value also serves as the slice type here, P for 0 and B for 1, with init
            // index 2 or 1, so the two passes start from different context tables.
            w.InitContexts(field, qp, 2 - field);
            std::vector<std::vector<int>> blocks;
            for (int b = 0; b < 60; ++b) {
                std::vector<int> c(k.max, 0);
                const int density = int(rng() % 100);
                for (int& v : c)
                    if (int(rng() % 100) < density) {
                        const int big = int(rng() % 10);
                        // One nonzero level in ten is as large as 3000, two in ten reach up to 20
                        // and the rest are 1. Both the context-coded prefix and the bypass suffix
                        // of levels are thus used.
                        v = big == 0 ? int(rng() % 3000) + 1 : big < 3 ? int(rng() % 20) + 1 : 1;
                        if (rng() & 1)
                            v = -v;
                    }
                // With a single coefficient at the very end, every earlier significance bin is 0
                // and the last position has no bin of its own: the decoder has to infer that it is
                // significant.
                if (b == 0)
                    std::fill(c.begin(), c.end(), 0), c[k.max - 1] = 5;  // only the last position
                // A block flagged as coded must contain at least one coefficient, since an empty
                // one cannot be expressed by the significance map.
                bool any = std::any_of(c.begin(), c.end(), [](int v) { return v != 0; });
                if (!any)
                    c[rng() % k.max] = 1;
                blocks.push_back(c);
                // Category 5 blocks carry no flag in this stream, and their reader below is called
                // without a flag context.
                if (k.cat < 5)
                    w.Decision(85 + 4 * k.cat + 3, 1);  // coded_block_flag with inc 3
                WriteCoeffs(w, k.cat, field, c);
            }
            // An uncoded block ends the list.
            w.Decision(85 + 4 * std::min(k.cat, 4) + 0, 0);
            w.Terminate(1);

            Reader r(w, field, qp, 2 - field);
            const std::vector<uint8_t> scan = IdentityScan(64);
            // Blocks of 15 coefficients start at scan position 1, so their first coded value lands
            // in out[1]. Index 0 belongs to the DC coefficient.
            const int first = k.max == 15 ? 1 : 0;
            for (const auto& c : blocks) {
                int16_t out[64] = {};
                int n;
                if (k.cat == 5)
                    n = H264DEC_Residual8x8Cabac(&r.cabac, field, scan.data(), out);
                else
                    n = H264DEC_ResidualBlockCabac(&r.cabac, k.cat, 3, field, k.max,
                                                   k.cat == 3 ? nullptr : scan.data(), out);
                ASSERT_EQ(n, int(std::count_if(c.begin(), c.end(), [](int v) { return v != 0; })))
                    << "cat " << k.cat << " field " << field;
                for (int i = 0; i < k.max; ++i)
                    ASSERT_EQ(out[i + first], c[i]) << "cat " << k.cat << " field " << field << " pos " << i;
            }
            int16_t out[64] = {};
            EXPECT_EQ(H264DEC_ResidualBlockCabac(&r.cabac, std::min(k.cat, 4), 0, field, 16, scan.data(), out), 0);
            EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
            EXPECT_EQ(r.bs.pos, w.BitCount());
        }
    }
}

// A macroblock's 4x4 blocks (luma AC, luma, chroma AC) on one engine copy:
// each coded_block_flag context from the counts left and above in the cache
// (absent neighbours as the macroblock's intra flag), the counts written
// back, skipped quadrants left alone.
TEST(H264Cabac, BlocksTakeTheirFlagContextsFromTheCountCache)
{
    // Marks a neighbour that does not exist. As int8_t it is -64, which cannot be mistaken for a
    // coefficient count.
    constexpr int8_t kAbsent = int8_t(0xC0);
    // Position of each block, in coding order, within a cache of 8 entries per row: blocks 0 to 3
    // form the upper left quadrant at 0, 1, 8 and 9, and block 4 begins the next quadrant at 2.
    constexpr uint8_t kCache[16] = {0, 1, 8, 9, 2, 3, 10, 11, 16, 17, 24, 25, 18, 19, 26, 27};
    // Start of each block's 16 coefficients. Storage runs row by row while coding runs by
    // quadrant, so block 2, the first of the second row, starts at 4 * 16 = 64.
    constexpr uint16_t kOffsets[16] = {0, 16, 64, 80, 32, 48, 96, 112, 128, 144, 192, 208, 160, 176, 224, 240};
    std::mt19937 rng(91);
    constexpr int kCategories[3] = {1, 2, 4};
    // The first twelve rounds step through all combinations of category, field and intra; later
    // rounds repeat them with other random data.
    for (int round = 0; round < 72; ++round) {
        const int category = kCategories[round % 3];
        const int field = (round / 3) & 1;
        const int intra = (round / 6) & 1;
        const int maxCount = category == 2 ? 16 : 15;
        // Chroma AC has just four blocks here, which is one quadrant. The luma categories begin
        // with all quadrants coded and later take random patterns, including none at all.
        const int pattern = category == 4 ? 1 : round < 12 ? 15 : int(rng() % 16);
        // Rows of 8 with the macroblock's blocks at 9; the left column and the
        // upper row hold neighbours that are absent, empty or coded.
        int8_t cache[48];
        // 77 is a filler that shows stray writes. Since it is not zero, an entry of a skipped
        // quadrant also counts as a coded neighbour when a later block looks at it.
        std::fill(cache, cache + 48, int8_t(77));
        for (int k = 0; k < 4; ++k) {
            const int8_t kinds[3] = {kAbsent, 0, 3};
            cache[9 + 8 * k - 1] = kinds[rng() % 3];
            cache[9 - 8 + k] = kinds[rng() % 3];
        }
        // The writer's model of the cache. It is updated block by block in coding order, because
        // the flag contexts of later blocks depend on the counts of earlier ones.
        int8_t expected[48];
        std::copy(cache, cache + 48, expected);
        H264CabacWriter w;
        const int qp = int(rng() % 52);
        const int sliceType = intra ? 2 : 0;
        w.InitContexts(sliceType, qp, 1);
        int16_t want[256] = {};
        for (int n = 0; n < 16; ++n) {
            if (!(pattern & (1 << (n >> 2))))
                continue;
            int8_t* at = expected + 9 + kCache[n];
            // An absent neighbour counts as coded in an intra macroblock and as not coded
            // otherwise; a present one counts as coded if its count is not zero.
            const int condA = at[-1] == kAbsent ? intra : at[-1] != 0;
            const int condB = at[-8] == kAbsent ? intra : at[-8] != 0;
            const bool coded = rng() % 3 != 0;
            // For category 2 with an absent left neighbour in an intra macroblock and an empty
            // block above, the context is 85 + 8 + 1 + 0 = 94.
            w.Decision(85 + 4 * category + condA + 2 * condB, coded ? 1 : 0);
            *at = 0;
            if (!coded)
                continue;
            std::vector<int> c(maxCount, 0);
            for (int& v : c)
                if (rng() % 4 == 0)
                    v = (rng() & 1 ? -1 : 1) * int(1 + rng() % (rng() % 8 == 0 ? 200 : 3));
            if (std::none_of(c.begin(), c.end(), [](int v) { return v != 0; }))
                c[rng() % maxCount] = -2;
            WriteCoeffs(w, category, field, c);
            *at = int8_t(std::count_if(c.begin(), c.end(), [](int v) { return v != 0; }));
            // For 15-coefficient blocks the values move up by one, leaving the DC place of each
            // block at 0.
            for (int i = 0; i < maxCount; ++i)
                want[kOffsets[n] + i + (maxCount == 15 ? 1 : 0)] = int16_t(c[i]);
        }
        w.Terminate(1);
        Reader r(w, sliceType, qp, 1);
        const std::vector<uint8_t> scan = IdentityScan(16);
        int16_t got[256] = {};
        // The cache is passed at its first block, entry 9, so that the entries one to the left and
        // one row above remain inside the array.
        H264DEC_BlocksCabac(&r.cabac, category, pattern, intra, field, scan.data(), cache + 9, kAbsent, kOffsets, got);
        // Compares all 48 entries, which also proves that the neighbours and the filler were not
        // changed.
        for (int i = 0; i < 48; ++i)
            ASSERT_EQ(cache[i], expected[i]) << "round " << round << " cache " << i;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(got[i], want[i]) << "round " << round << " coefficient " << i;
        EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
        EXPECT_EQ(r.bs.pos, w.BitCount());
    }
}

// A macroblock's 8x8 blocks on one engine copy: only the quadrants set in
// the pattern are read, each into its own 64 coefficients, and the others
// are left as they were.
TEST(H264Cabac, Luma8x8BlocksReadTheCodedQuadrantsOnly)
{
    std::mt19937 rng(53);
    for (int round = 0; round < 48; ++round) {
        const int field = round & 1;
        // The first 32 rounds go through each of the 16 quadrant patterns twice, from none to all
        // four; the rest are random.
        const int pattern = round < 32 ? round % 16 : int(rng() % 16);
        H264CabacWriter w;
        const int qp = int(rng() % 52);
        w.InitContexts(0, qp, 1);
        int16_t want[256];
        std::fill(want, want + 256, int16_t(-7));  // the quadrants not coded keep this
        for (int q = 0; q < 4; ++q) {
            if (!(pattern & (1 << q)))
                continue;
            std::vector<int> c(64, 0);
            const int density = int(rng() % 100);
            for (int& v : c)
                if (int(rng() % 100) < density)
                    v = (rng() & 1 ? -1 : 1) * int(1 + rng() % (rng() % 8 == 0 ? 500 : 3));
            if (std::none_of(c.begin(), c.end(), [](int v) { return v != 0; }))
                c[rng() % 64] = 3;
            // Written without a coded_block_flag: the pattern bit alone tells the decoder that the
            // quadrant is present.
            WriteCoeffs(w, 5, field, c);
            for (int i = 0; i < 64; ++i)
                want[64 * q + i] = int16_t(c[i]);
        }
        w.Terminate(1);
        Reader r(w, 0, qp, 1);
        const std::vector<uint8_t> scan = IdentityScan(64);
        int16_t got[256];
        // Coded quadrants are cleared beforehand, so the comparison does not depend on the decoder
        // storing zeros. The others hold -7 to reveal any write.
        for (int q = 0; q < 4; ++q)
            std::fill(got + 64 * q, got + 64 * q + 64, int16_t((pattern & (1 << q)) ? 0 : -7));
        H264DEC_Luma8x8Cabac(&r.cabac, pattern, field, scan.data(), got);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(got[i], want[i]) << "round " << round << " coefficient " << i;
        EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
        EXPECT_EQ(r.bs.pos, w.BitCount());
    }
}

// Mixes random syntax elements in one stream per slice type. Each step writes an element's bins
// and queues a closure that decodes it and compares the value; the closures run in the same order
// once the stream is finished. Elements that a slice type would not normally contain are written
// as well, which works because both sides start from identical context states.
TEST(H264Cabac, SyntaxElementsRoundTripAgainstTheBinarizationTables)
{
    std::mt19937 rng(5);
    for (int sliceType = 0; sliceType < 3; ++sliceType) {
        H264CabacWriter w;
        w.InitContexts(sliceType, 20 + sliceType, sliceType);
        // The closures capture by value, since the locals they compare with are gone by the time
        // they run.
        std::vector<std::function<void(H264DEC_CABAC*)>> checks;
        for (int n = 0; n < 1500; ++n) {
            const int element = int(rng() % 12);
            const int inc = int(rng() % 3);
            switch (element) {
            case 0: {  // mb_type of the slice type
                if (sliceType == 2) {
                    // 0 is coded by a single 0 bin; 1 to 25 need the tail bins, and 25 is the
                    // I_PCM case that AfterPcm completes.
                    const int t = int(rng() % 26);
                    w.Decision(3 + inc, t != 0);
                    if (t)
                        WriteIntraTail(w, t, true, 3);
                    checks.push_back([=](H264DEC_CABAC* c) {
                        ASSERT_EQ(H264DEC_IntraMbTypeCabac(c, inc), t);
                        AfterPcm(c, t);
                    });
                } else if (sliceType == 0) {
                    // Draws 0 to 3 are inter types, and 4 to 29 become intra types 0 to 25. The
                    // decoder reports those as 5 to 30, so the value 4 does not occur.
                    const int t = int(rng() % 30);  // 0..3 inter, 5.. intra
                    if (t < 4) {
                        const std::string s = kPMbType[t];
                        // The third bin's context depends on the second bin: 16 after a 0 and 17
                        // after a 1.
                        WriteString(w, s, [&](size_t i) { return i == 0 ? 14 : i == 1 ? 15 : s[1] != '1' ? 16 : 17; });
                        checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_PMbTypeCabac(c), t); });
                    } else {
                        const int intra = t - 4;
                        // A first bin of 1 announces an intra type in a P slice. Its own bins then
                        // start at context 17 instead of 3.
                        w.Decision(14, 1);
                        w.Decision(17, intra != 0);
                        if (intra)
                            WriteIntraTail(w, intra, false, 17);
                        checks.push_back([=](H264DEC_CABAC* c) {
                            ASSERT_EQ(H264DEC_PMbTypeCabac(c), 5 + intra);
                            AfterPcm(c, intra);
                        });
                    }
                } else {
                    // Draws 23 to 48 are intra types 0 to 25, announced by a fixed prefix and
                    // continued from context 32. The decoder adds 23 to the intra type.
                    const int t = int(rng() % 49);  // 0..22 inter, 23.. intra
                    if (t < 23) {
                        const std::string s = kBMbType[t];
                        WriteString(w, s, [&](size_t i) { return BMbTypeCtx(s, i, inc); });
                        checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_BMbTypeCabac(c, inc), t); });
                    } else {
                        const int intra = t - 23;
                        const std::string s = kBIntraPrefix;
                        WriteString(w, s, [&](size_t i) { return BMbTypeCtx(s, i, inc); });
                        w.Decision(32, intra != 0);
                        if (intra)
                            WriteIntraTail(w, intra, false, 32);
                        checks.push_back([=](H264DEC_CABAC* c) {
                            ASSERT_EQ(H264DEC_BMbTypeCabac(c, inc), 23 + intra);
                            AfterPcm(c, intra);
                        });
                    }
                }
                break;
            }
            case 1: {  // sub_mb_type
                if (sliceType == 1) {
                    const int t = int(rng() % 13);
                    const std::string s = kBSubType[t];
                    // The third bin uses context 38 if the second bin was 1. Otherwise it shares
                    // 39 with the bins after it.
                    WriteString(w, s, [&](size_t i) { return i == 0 ? 36 : i == 1 ? 37 : i == 2 ? (s[1] != '0' ? 38 : 39) : 39; });
                    checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_BSubMbTypeCabac(c), t); });
                } else {
                    const int t = int(rng() % 4);
                    WriteString(w, kPSubType[t], [](size_t i) { return 21 + int(i); });
                    checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_PSubMbTypeCabac(c), t); });
                }
                break;
            }
            case 2: {  // mb_skip_flag
                const int v = int(rng() & 1);
                // B slices have their own skip contexts from 24; the other slice types use those
                // from 11.
                w.Decision((sliceType == 1 ? 24 : 11) + inc, v);
                checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_SkipFlagCabac(c, sliceType, inc), v); });
                break;
            }
            case 3: {  // coded_block_pattern
                // Neighbouring patterns from 0 to 47: the low four bits are the luma quadrants and
                // the bits above them the chroma value 0 to 2.
                const int left = int(rng() % 48), upper = int(rng() % 48);
                const int luma = int(rng() % 16), chroma = int(rng() % 3);
                const int leftC = left >> 4, upperC = upper >> 4;
                int cur = 0;
                for (int b8 = 0; b8 < 4; ++b8) {
                    // The left neighbour of an odd quadrant is the one just coded in this
                    // macroblock; an even quadrant looks at the right half of the left macroblock.
                    // The line below does the same for the quadrant above.
                    const int a = (b8 & 1) ? (cur >> (b8 - 1)) & 1 : (left >> (b8 + 1)) & 1;
                    const int b = (b8 & 2) ? (cur >> (b8 - 2)) & 1 : (upper >> (b8 + 2)) & 1;
                    const int bit = (luma >> b8) & 1;
                    // The increment grows for neighbours that are not coded: with both coded the
                    // context is 73, with both empty 73 + 1 + 2 = 76. The chroma bins below count
                    // the other way round, adding for neighbours that are coded.
                    w.Decision(73 + (a ? 0 : 1) + 2 * (b ? 0 : 1), bit);
                    cur |= bit << b8;
                }
                w.Decision(77 + (leftC != 0) + 2 * (upperC != 0), chroma != 0);
                if (chroma)
                    w.Decision(81 + (leftC == 2) + 2 * (upperC == 2), chroma == 2);
                checks.push_back([=](H264DEC_CABAC* c) {
                    ASSERT_EQ(H264DEC_CbpLumaCabac(c, left, upper), luma);
                    ASSERT_EQ(H264DEC_CbpChromaCabac(c, leftC, upperC), chroma);
                });
                break;
            }
            case 4: {  // intra_chroma_pred_mode
                const int v = int(rng() % 4);
                // Truncated unary with at most three bins: 1 is written as 1 0, while 3 is written
                // as 1 1 1 without a closing zero.
                for (int i = 0; i < 3; ++i) {
                    w.Decision(i == 0 ? 64 + inc : 67, i < v);
                    if (i >= v)
                        break;
                }
                checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_ChromaPredModeCabac(c, inc), v); });
                break;
            }
            case 5: {  // prev_intra_pred_mode_flag / rem_intra_pred_mode
                const int predicted = int(rng() % 9), mode = int(rng() % 9);
                w.Decision(68, mode == predicted);
                if (mode != predicted) {
                    // The remaining modes are numbered without the predicted one, so modes above
                    // it move down by one. Predicted 2 and mode 5 give 4, written lowest bit first
                    // as 0 0 1.
                    const int rem = mode < predicted ? mode : mode - 1;
                    for (int k = 0; k < 3; ++k)
                        w.Decision(69, (rem >> k) & 1);
                }
                checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_IntraPredModeCabac(c, predicted), mode); });
                break;
            }
            case 6: {  // ref_idx
                const int inc4 = int(rng() % 4), v = int(rng() % 32);
                WriteUnaryRef(w, v, inc4);
                checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_RefIdxCabac(c, inc4), v); });
                break;
            }
            case 7: {  // mvd
                // The two motion vector components have separate context groups, starting at 40
                // and 47.
                const int base = (rng() & 1) ? 47 : 40;
                const int absSum = int(rng() % 70);
                // Three quarters of the differences lie within -40 to 40; the rest span up to
                // 16383 in either direction and need long bypass suffixes.
                const int range = (rng() % 4 == 0) ? 16383 : 40;
                const int v = int(rng() % (2 * range + 1)) - range;
                WriteMvd(w, base, absSum, v);
                checks.push_back([=](H264DEC_CABAC* c) {
                    // A start value outside the small range makes it visible if the decoder
                    // reports success without storing a result.
                    int32_t got = 12345;
                    ASSERT_EQ(H264DEC_MvdCabac(c, base, absSum, &got), 1);
                    ASSERT_EQ(got, v);
                });
                break;
            }
            case 8: {  // transform_size_8x8_flag
                const int v = int(rng() & 1);
                w.Decision(399 + inc, v);
                checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_Transform8x8FlagCabac(c, inc), v); });
                break;
            }
            case 9: {  // mb_qp_delta
                // Covers -26 to 25, the full range of deltas for 52 QP values.
                const int v = int(rng() % 52) - 26, prev = int(rng() & 1);
                WriteQpDelta(w, v, prev);
                checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_QpDeltaCabac(c, prev), v); });
                break;
            }
            case 10: {  // mb_field_decoding_flag
                const int v = int(rng() & 1);
                w.Decision(70 + inc, v);
                checks.push_back([=](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_FieldFlagCabac(c, inc), v); });
                break;
            }
            default: {  // end_of_slice_flag 0 between macroblocks
                w.Terminate(0);
                checks.push_back([](H264DEC_CABAC* c) { ASSERT_EQ(H264DEC_DecodeTerminate(c), 0); });
                break;
            }
            }
        }
        w.Terminate(1);
        Reader r(w, sliceType, 20 + sliceType, sliceType);
        for (size_t i = 0; i < checks.size(); ++i) {
            SCOPED_TRACE("slice type " + std::to_string(sliceType) + " element " + std::to_string(i));
            checks[i](&r.cabac);
            // An ASSERT inside a closure leaves only that closure. After a mismatch the engine is
            // out of step, so going on would just produce follow-up failures.
            if (HasFatalFailure())
                return;
        }
        EXPECT_EQ(H264DEC_DecodeTerminate(&r.cabac), 1);
        EXPECT_EQ(r.bs.pos, w.BitCount());
    }
}

TEST(H264Cabac, DamagedDataIsBounded)
{
    // A ref_idx unary run longer than any list and an mvd suffix prefix
    // beyond any legal difference are reported, not followed.
    {
        H264CabacWriter w;
        w.InitContexts(1, 30, 0);
        // Forty ones exceed the 32 entries a reference list can have. The zero after them gives
        // the test a known point from which to resume.
        for (int i = 0; i < 40; ++i)
            w.Decision(i == 0 ? 54 : i == 1 ? 58 : 59, 1);
        w.Decision(59, 0);
        // Nine ones fill the context-coded mvd prefix, with contexts 40, 43, 44, 45 and then 46
        // for the rest. The thirty bypass ones that follow claim a suffix far too long to be
        // valid.
        for (int i = 0; i < 9; ++i)
            w.Decision(40 + (i == 0 ? 0 : std::min(i + 2, 6)), 1);
        for (int i = 0; i < 30; ++i)
            w.Bypass(1);
        w.Terminate(1);
        Reader r(w, 1, 30, 0);
        // The reader gives up inside the run and returns -1, so the leftover ones must be consumed
        // before the mvd bins line up again.
        EXPECT_EQ(H264DEC_RefIdxCabac(&r.cabac, 0), -1);
        // the rest of the run
        while (H264DEC_DecodeDecision(&r.cabac, 59)) {
        }
        int32_t mvd = 0;
        // A return of 0 reports the failure. Nothing further is decoded, as the engine stands
        // somewhere inside the bad suffix.
        EXPECT_EQ(H264DEC_MvdCabac(&r.cabac, 40, 0, &mvd), 0);
    }
    // Random bytes: every reader returns, within its bounds, and never reads
    // outside the buffer (the reader gives zeros past its end).
    for (int seed = 0; seed < 40; ++seed) {
        std::mt19937 rng(seed);
        std::vector<uint8_t> data(48);
        for (uint8_t& b : data)
            b = uint8_t(rng());
        // Every fourth seed becomes a long run of set bits after two random bytes, in addition to
        // the purely random buffers.
        if (seed % 4 == 0)
            std::fill(data.begin() + 2, data.end(), 0xFF);
        std::vector<uint8_t> state(2 * kH264CabacContexts);
        H264DEC_InitCabacContexts(state.data(), seed % 3, int(rng() % 52), seed % 3);
        H264DEC_BITSTREAM bs{};
        H264DEC_InitBitReaderAt(&bs, data.data(), uint32_t(data.size()));
        H264DEC_CABAC c{};
        c.state = state.data();
        // The result is ignored on purpose of the check: random bytes may form a refused offset,
        // and the readers below have to stay within bounds even then.
        H264DEC_InitCabacEngine(&c, &bs);
        const std::vector<uint8_t> scan = IdentityScan(64);
        // 300 rounds share 48 bytes, so decoding can go on well past the end of the data, where
        // the reader supplies zeros.
        for (int round = 0; round < 300; ++round) {
            const int ref = H264DEC_RefIdxCabac(&c, round % 4);
            EXPECT_TRUE(ref >= -1 && ref < kH264RefIdxMaxBins);
            int32_t mvd = 0;
            // The magnitude is only checked on success, because a failed read promises no usable
            // value.
            if (H264DEC_MvdCabac(&c, 47, round % 40, &mvd)) {
                EXPECT_LT(std::abs(mvd), 1 << 20);
            }
            EXPECT_LE(H264DEC_QpDeltaBinsCabac(&c, round & 1), kH264QpDeltaMaxBins);
            // Eight guard entries behind the largest block of 64 reveal a write past its end.
            int16_t block[64 + 8];
            std::fill(std::begin(block), std::end(block), int16_t(0x5A5A));
            // Every sixth round reads an 8x8 block. The others go through categories 0 to 4, with
            // 4 coefficients for chroma DC and 16 for the rest.
            const int n = round % 6 == 5 ? H264DEC_Residual8x8Cabac(&c, round & 1, scan.data(), block)
                                         : H264DEC_ResidualCoeffsCabac(&c, round % 5, round & 1,
                                                                       round % 5 == 3 ? 4 : 16, scan.data(), block);
            // At least one coefficient is found even in random data: if no earlier position is
            // significant, the last one is taken to be.
            EXPECT_GE(n, 1);
            EXPECT_LE(n, 64);
            for (int i = 64; i < 72; ++i)
                EXPECT_EQ(block[i], int16_t(0x5A5A));
            // The value is not checked; the call only has to return, and it moves the engine on
            // for the next round.
            H264DEC_BMbTypeCabac(&c, round % 3);
            H264DEC_DecodeTerminate(&c);
        }
    }
}
