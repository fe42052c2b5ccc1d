// Picture order counts read from hand-written parameter sets and slice
// headers: the wrap of the least significant part, non-reference pictures
// that do not move the base, IDR resets, and what is not read.
#include <gtest/gtest.h>

#include "splitter/H264PictureOrder.h"

#include <vector>

using H264PictureOrder = CH264PictureOrder;

namespace {

class BitWriter {
public:
    explicit BitWriter(uint8_t nalHeader) { m_out.push_back(nalHeader); }
    BitWriter& U(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((v >> i) & 1);
        return *this;
    }
    BitWriter& Ue(uint32_t v)
    {
        uint32_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        U(0, len);
        return U(x, len + 1);
    }
    std::vector<uint8_t> Done()
    {
        Bit(1); // stop bit
        while (m_n)
            Bit(0);
        return m_out;
    }

private:
    void Bit(uint32_t b)
    {
        m_cur = (uint8_t)(m_cur << 1 | b);
        if (++m_n == 8) {
            m_out.push_back(m_cur);
            m_cur = 0;
            m_n = 0;
        }
    }
    std::vector<uint8_t> m_out;
    uint8_t m_cur = 0;
    int m_n = 0;
};

// Baseline SPS: frame_num in 4 bits, order count type pocType with a
// 4-bit least significant part (wraps at 16).
std::vector<uint8_t> Sps(uint32_t pocType)
{
    BitWriter w(0x67);
    w.U(66, 8).U(0, 8).U(30, 8).Ue(0).Ue(0).Ue(pocType);
    if (pocType == 0)
        w.Ue(0);
    w.Ue(1).U(0, 1).Ue(9).Ue(7).U(1, 1).U(0, 1).U(1, 1).U(0, 1).U(0, 1);
    return w.Done();
}

std::vector<uint8_t> Slice(uint8_t nalHeader, uint32_t frameNum, uint32_t lsb)
{
    BitWriter w(nalHeader);
    w.Ue(0).Ue((nalHeader & 0x1F) == 5 ? 7 : 5).Ue(0).U(frameNum, 4);
    if ((nalHeader & 0x1F) == 5)
        w.Ue(0);
    w.U(lsb, 4);
    return w.Done();
}

TEST(H264PictureOrder, CountsAcrossTheWrapAndResetsAtIdr)
{
    H264PictureOrder o;
    std::vector<uint8_t> sps = Sps(0);
    o.LearnSps(sps.data(), sps.size());
    EXPECT_FALSE(o.InDecodeOrder());
    struct Step {
        uint8_t nal;
        uint32_t lsb;
        int64_t poc;
    } steps[] = {
        {0x65, 0, 0},   // IDR
        {0x41, 6, 6},   // reference P
        {0x41, 12, 12},
        {0x41, 2, 18},  // the 4-bit part wraps
        {0x01, 14, 14}, // non-reference B before it, below the wrap
        {0x01, 0, 16},  // and one after it
        {0x41, 8, 24},  // the base is still the last reference picture
        {0x65, 4, 4},   // a new IDR starts again
        {0x41, 10, 10},
    };
    uint32_t frameNum = 0;
    for (const Step& s : steps) {
        std::vector<uint8_t> nal = Slice(s.nal, frameNum++ & 15, s.lsb);
        int64_t poc = -1;
        ASSERT_TRUE(o.Slice(nal.data(), nal.size(), poc)) << "lsb " << s.lsb;
        EXPECT_EQ(s.poc, poc) << "lsb " << s.lsb;
    }
}

TEST(H264PictureOrder, NothingIsReadWithoutASpsOrBeyondTheData)
{
    H264PictureOrder o;
    std::vector<uint8_t> idr = Slice(0x65, 0, 3);
    int64_t poc = 0;
    EXPECT_FALSE(o.Slice(idr.data(), idr.size(), poc)); // no SPS yet
    std::vector<uint8_t> sps = Sps(0);
    o.LearnSps(sps.data(), sps.size());
    EXPECT_FALSE(o.Slice(idr.data(), 2, poc)); // cut inside the header
    EXPECT_TRUE(o.Slice(idr.data(), idr.size(), poc));
    EXPECT_EQ(3, poc);
    // A cut SPS leaves the last good one in force.
    std::vector<uint8_t> other = Sps(2);
    o.LearnSps(other.data(), 3);
    EXPECT_FALSE(o.InDecodeOrder());
}

TEST(H264PictureOrder, TypeTwoIsDecodeOrderAndNotCounted)
{
    H264PictureOrder o;
    std::vector<uint8_t> sps = Sps(2);
    o.LearnSps(sps.data(), sps.size());
    EXPECT_TRUE(o.InDecodeOrder());
    BitWriter w(0x65);
    std::vector<uint8_t> idr = w.Ue(0).Ue(7).Ue(0).U(0, 4).Ue(0).Done();
    int64_t poc = 0;
    EXPECT_FALSE(o.Slice(idr.data(), idr.size(), poc));
}

} // namespace
