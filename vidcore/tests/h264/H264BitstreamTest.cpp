#include "h264/H264Bitstream.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <vector>

#include "H264BitWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Nal {
    uint32_t start, length;
    int type;
};

std::vector<Nal> Cut(const Bytes& b)
{
    std::vector<Nal> out;
    uint32_t off = 0;
    for (;;) {
        Nal n{};
        n.length = H264DEC_FindNalUnit(b.data() + off, uint32_t(b.size()) - off, &n.start, &n.type);
        if (!n.length)
            break;
        n.start += off;
        out.push_back(n);
        off = n.start + n.length;
    }
    return out;
}

H264DEC_BITSTREAM ReaderOver(const Bytes& b)
{
    H264DEC_BITSTREAM bs;
    H264DEC_InitBitReaderAt(&bs, b.data(), uint32_t(b.size()));
    return bs;
}

}  // namespace

TEST(H264Nal, ShortOrStartlessBuffersHoldNoUnit)
{
    for (const Bytes& b : {Bytes{}, Bytes{0, 0, 1, 0x67}, Bytes{0, 0, 0, 1}, Bytes{0x12, 0, 2, 0, 0, 2, 0x67, 0x42},
                           Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})
        EXPECT_TRUE(Cut(b).empty()) << b.size();
}

TEST(H264Nal, StartCodesOfThreeAndFourBytes)
{
    Bytes four = {0, 0, 0, 1, 0x67, 0x42, 0x00};
    Bytes three = {0, 0, 1, 0x67, 0x42, 0x00};
    for (const Bytes* b : {&four, &three}) {
        auto n = Cut(*b);
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].type, 7);
        EXPECT_EQ(n[0].start, 0u);
        EXPECT_EQ(n[0].length, b->size());
        H264DEC_BITSTREAM bs;
        int refIdc = H264DEC_InitBitReader(&bs, b->data(), uint32_t(b->size()));
        EXPECT_EQ(refIdc, 3);
        EXPECT_EQ(bs.pos, b == &four ? 40u : 32u);
        EXPECT_EQ(H264DEC_ReadBits(&bs, 8), 0x42u);
    }
}

TEST(H264Nal, UnitEndsBehindTheLastNonZeroByte)
{
    // AA 00 00 01 and AA 00 00 00 01 both end the unit behind AA; the zero in
    // front of 00 00 01 belongs to the next start code.
    Bytes b = {0, 0, 1, 0x65, 0xAA, 0, 0, 1, 0x41, 0xBB, 0, 0, 0, 1, 0x68, 0xCC, 0xDD, 0xEE};
    auto n = Cut(b);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].type, 5);
    EXPECT_EQ(n[0].length, 5u);
    EXPECT_EQ(n[1].start, 5u);
    EXPECT_EQ(n[1].type, 1);
    EXPECT_EQ(n[1].length, 5u);
    EXPECT_EQ(n[2].start, 10u);
    EXPECT_EQ(n[2].type, 8);
    EXPECT_EQ(n[2].length, 8u);
}

TEST(H264Nal, EmulationPreventionIsRemovedInPlace)
{
    struct Case {
        Bytes in, out;
        uint32_t removed;
    } cases[] = {
        {{0, 0, 3, 0, 0, 3, 1}, {0, 0, 0, 0, 1}, 2},
        {{0, 0, 3, 3}, {0, 0, 3}, 1},
        {{0, 0, 1, 0x65, 0x88, 0, 0, 3, 2, 0x10}, {0, 0, 1, 0x65, 0x88, 0, 0, 2, 0x10}, 1},
        {{0x12, 0, 3, 0, 3}, {0x12, 0, 3, 0, 3}, 0},
    };
    for (const Case& c : cases) {
        Bytes b = c.in;
        b.push_back(0xEE);  // a byte behind the unit keeps its value
        EXPECT_EQ(H264DEC_RemoveEmulationPrevention(b.data(), uint32_t(c.in.size())), c.removed);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + long(c.out.size())), c.out);
        EXPECT_EQ(b.back(), 0xEE);
    }
}

// Random buffers rich in zeros, ones and threes against the rules written
// out byte by byte: where the next unit starts and ends, and which bytes the
// emulation-prevention removal drops.
TEST(H264Nal, ScansAgreeWithTheByteRulesOnRandomBuffers)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<uint8_t> b(rng() % 64);
        for (uint8_t& v : b) {
            const uint32_t r = rng() % 8;
            v = r < 4 ? 0 : r == 4 ? 1 : r == 5 ? 3 : uint8_t(rng());
        }
        const uint32_t n = uint32_t(b.size());
        uint32_t wantStart = 0, wantLength = 0, header = 0;
        for (uint32_t off = 0; n >= 5 && off <= n - 5 && !wantLength; ++off) {
            if (b[off] || b[off + 1])
                continue;
            header = b[off + 2] == 1 ? off + 3 : b[off + 2] == 0 && b[off + 3] == 1 ? off + 4 : 0;
            if (!header)
                continue;
            uint32_t end = n;
            for (uint32_t p = off + 1; p + 5 <= n; ++p)
                if (b[p + 1] == 0 && b[p + 2] == 0 && b[p + 3] == 1) {
                    end = b[p] ? p + 1 : p;
                    break;
                }
            wantStart = off;
            wantLength = end - off;
        }
        uint32_t start = 99;
        int type = -1;
        const uint32_t length = H264DEC_FindNalUnit(b.data(), n, &start, &type);
        ASSERT_EQ(length, wantLength) << "trial " << trial;
        if (length) {
            EXPECT_EQ(start, wantStart) << "trial " << trial;
            EXPECT_EQ(type, b[header] & 0x1F) << "trial " << trial;
        }

        std::vector<uint8_t> want;
        int zeros = 0;
        for (uint8_t v : b) {
            if (zeros >= 2 && v == 3) {
                zeros = 0;
                continue;
            }
            want.push_back(v);
            zeros = v == 0 ? zeros + 1 : 0;
        }
        std::vector<uint8_t> got = b;
        ASSERT_EQ(H264DEC_RemoveEmulationPrevention(got.data(), n), n - want.size()) << "trial " << trial;
        got.resize(want.size());
        EXPECT_EQ(got, want) << "trial " << trial;
    }
}

TEST(H264Nal, TrailingBitsAndPayloadLength)
{
    struct Case {
        Bytes tail;
        uint32_t bits;
    } cases[] = {{{0x80}, 8}, {{0x60, 0, 0}, 22}, {{0x01}, 1}, {{0x55, 0x02}, 2}, {{0, 0}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(H264DEC_CountTrailingBits(&c.tail.back(), uint32_t(c.tail.size())), c.bits);

    Bytes nal = {0, 0, 0, 1, 0x67, 0xF0, 0x80};
    H264DEC_BITSTREAM bs;
    H264DEC_InitBitReader(&bs, nal.data(), uint32_t(nal.size()));
    EXPECT_EQ(bs.payloadBits, 7 * 8 - 8);
}

TEST(H264Reader, FixedLengthReadsAlignAndSkip)
{
    Bytes b = {0xA5, 0x0F, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
    H264DEC_BITSTREAM bs = ReaderOver(b);
    EXPECT_EQ(H264DEC_ReadBits(&bs, 1), 1u);
    EXPECT_EQ(H264DEC_PeekBits(&bs, 3), 2u);
    EXPECT_EQ(H264DEC_ReadBits(&bs, 3), 2u);
    H264DEC_AlignToByte(&bs);
    EXPECT_EQ(bs.pos, 8u);
    H264DEC_AlignToByte(&bs);
    EXPECT_EQ(bs.pos, 8u);
    EXPECT_EQ(H264DEC_ReadBits(&bs, 12), 0x0FFu);
    H264DEC_SkipBits(&bs, 12);
    EXPECT_EQ(H264DEC_ReadBits(&bs, 32), 0x12345678u);
    EXPECT_EQ(H264DEC_ReadBits(&bs, 25), 0x9Au << 17);  // bits past the end read as zero
    EXPECT_EQ(H264DEC_ReadBits(&bs, 32), 0u);
}

TEST(H264Reader, ExpGolombExamples)
{
    struct Case {
        const char* bits;
        int32_t ue, se;
    } cases[] = {
        {"1", 0, 0}, {"010", 1, 1}, {"011", 2, -1}, {"00100", 3, 2}, {"00111", 6, -3}, {"0001000", 7, 4},
    };
    for (const Case& c : cases) {
        H264BitWriter w;
        for (const char* p = c.bits; *p; ++p)
            w.u(1, *p == '1');
        w.u(8, 0xFF);
        Bytes b = w.bytes();
        H264DEC_BITSTREAM bs = ReaderOver(b);
        EXPECT_EQ(H264DEC_ReadUe(&bs), c.ue) << c.bits;
        EXPECT_EQ(H264DEC_ReadBits(&bs, 8), 0xFFu) << c.bits;
        bs = ReaderOver(b);
        EXPECT_EQ(H264DEC_ReadSe(&bs), c.se) << c.bits;
        EXPECT_EQ(H264DEC_ReadBits(&bs, 8), 0xFFu) << c.bits;
    }
}

TEST(H264Reader, LongCodeWordsDecodeExactly)
{
    // Legal motion-vector differences and offsets go far beyond 25-bit code
    // words; every value that fits 32 bits must come back as written.
    const int64_t se[] = {4095,      -4096,     8191,       -8192,       32767,     -32768,    65535,
                          -65536,    1 << 20,   -(1 << 24), 0x3FFFFFFF, INT32_MAX, INT32_MIN, -12345678};
    const uint64_t ue[] = {254, 255, 65534, 65535, 65536, 1u << 24, 0x7FFFFFFEu, 0x7FFFFFFFu};
    H264BitWriter w;
    for (int64_t v : se)
        w.se(v);
    for (uint64_t v : ue)
        w.ue(v);
    w.u(7, 0x55);
    Bytes b = w.bytes();
    H264DEC_BITSTREAM bs = ReaderOver(b);
    for (int64_t v : se)
        EXPECT_EQ(H264DEC_ReadSe(&bs), v);
    for (uint64_t v : ue)
        EXPECT_EQ(uint64_t(H264DEC_ReadUe(&bs)), v);
    EXPECT_EQ(H264DEC_ReadBits(&bs, 7), 0x55u);
    EXPECT_EQ(bs.pos, w.size());
}

TEST(H264Reader, OutOfRangeCodesSaturateAndStayBounded)
{
    H264BitWriter w;
    w.ue(0xFFFFFFFEull);  // largest 32-bit code number
    w.se(int64_t(INT32_MAX) + 5);
    w.se(int64_t(INT32_MIN) - 5);
    Bytes b = w.bytes();
    H264DEC_BITSTREAM bs = ReaderOver(b);
    EXPECT_EQ(H264DEC_ReadUe(&bs), INT32_MAX);
    EXPECT_EQ(H264DEC_ReadSe(&bs), INT32_MAX);
    EXPECT_EQ(H264DEC_ReadSe(&bs), INT32_MIN);
    EXPECT_EQ(bs.pos, w.size());

    // Nothing but zeros: the reader never leaves the buffer and gives no small value.
    Bytes zeros(3, 0);
    bs = ReaderOver(zeros);
    EXPECT_EQ(H264DEC_ReadUe(&bs), INT32_MAX);
    EXPECT_EQ(H264DEC_ReadSe(&bs), INT32_MAX);
    EXPECT_EQ(H264DEC_ReadMe(&bs, 0), -1);
}

TEST(H264Reader, MeMapsBothColumnsOfTable9_4)
{
    struct Case {
        uint64_t code;
        int intra, inter;
    } cases[] = {{0, 47, 0}, {1, 31, 16}, {3, 0, 2}, {12, 39, 47}, {29, 1, 43}, {47, 41, 41}, {48, -1, -1}};
    for (const Case& c : cases) {
        H264BitWriter w;
        w.ue(c.code);
        w.ue(c.code);
        Bytes b = w.bytes();
        H264DEC_BITSTREAM bs = ReaderOver(b);
        EXPECT_EQ(H264DEC_ReadMe(&bs, 0), c.intra) << c.code;
        EXPECT_EQ(H264DEC_ReadMe(&bs, 1), c.inter) << c.code;
    }
    // Each column is a permutation of the 48 patterns.
    for (int inter = 0; inter < 2; ++inter) {
        std::set<int> seen;
        H264BitWriter w;
        for (int k = 0; k < 48; ++k)
            w.ue(uint64_t(k));
        Bytes b = w.bytes();
        H264DEC_BITSTREAM bs = ReaderOver(b);
        for (int k = 0; k < 48; ++k)
            seen.insert(H264DEC_ReadMe(&bs, inter));
        EXPECT_EQ(seen.size(), 48u);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), 47);
    }
}
