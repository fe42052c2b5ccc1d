// Damaged pictures: whatever the bytes, the decoder answers with one of its
// codes, stays inside its memory and the caller's planes, and recovers.
#include "MjpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace mjtest;

TEST(MjpegRobustness, DamagedPicturesGiveACodeAndLeaveTheInstanceUsable)
{
    std::mt19937 rng(51);
    for (const char* name : {"s420_odd.jpg", "prog420_even.jpg", "rst422_odd.jpg", "mixa_odd.jpg",
                             "progapprox_even.jpg", "progmixb_odd.jpg", "ffm444_odd.jpg", "gray_odd.jpg"}) {
        const std::vector<uint8_t> good = ReadFile(FixturePath(name));
        Decoder dec;
        ASSERT_TRUE(dec.Open(good)) << name;
        Picture reference;
        ASSERT_EQ(dec.Decode(good, &reference), MJPGDEC_OK) << name;
        for (int n = 0; n < 120; ++n) {
            std::vector<uint8_t> bad = good;
            std::uniform_int_distribution<size_t> at(0, bad.size() - 1);
            switch (n % 4) {
            case 0:  // a few bytes changed
                for (int i = 0; i < 1 + n % 5; ++i)
                    bad[at(rng)] = static_cast<uint8_t>(rng());
                break;
            case 1:  // cut short
                bad.resize(at(rng) + 1);
                break;
            case 2:  // markers where data was
                for (int i = 0; i < 3; ++i) {
                    const size_t p = at(rng);
                    bad[p] = 0xFF;
                    if (p + 1 < bad.size())
                        bad[p + 1] = static_cast<uint8_t>(0xC0 + rng() % 64);
                }
                break;
            default:  // a run of noise
                for (size_t p = at(rng), e = std::min(bad.size(), p + 40); p < e; ++p)
                    bad[p] = static_cast<uint8_t>(rng());
                break;
            }
            const int32_t r = dec.Decode(bad, nullptr);
            EXPECT_TRUE(r == MJPGDEC_OK || r == MJPGDEC_ERR_SIZE || r == MJPGDEC_ERR_CORRUPT ||
                        r == MJPGDEC_ERR_UNSUPPORTED)
                << name << " mutation " << n << " gave " << std::hex << r;
            MJPGDEC_IMAGE_INFO info{};
            MJPGDEC_HEADER_PARAM hp{};
            hp.imageInfo = &info;
            MJPGDEC_ParseHeader(bad.data(), static_cast<int32_t>(bad.size()), &hp);
        }
        // Tables from damaged pictures may linger, so the good picture is
        // decoded again after its own tables: it comes out as before.
        Picture again;
        ASSERT_EQ(dec.Decode(good, &again), MJPGDEC_OK) << name;
        EXPECT_EQ(again.y, reference.y) << name;
        EXPECT_EQ(again.cb, reference.cb) << name;
        EXPECT_EQ(again.cr, reference.cr) << name;
    }
}

TEST(MjpegRobustness, ATableThatFormsNoCodeDoesNotSpoilLaterPictures)
{
    const std::vector<uint8_t> good = ReadFile(FixturePath("s420_even.jpg"));
    // AC slot 3 with three codes of length 1, inserted after SOI.
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xC4, 0, 22, 0x13, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    std::vector<uint8_t> bad(sizeof head + good.size() - 2);
    std::copy(head, head + sizeof head, bad.begin());
    std::copy(good.begin() + 2, good.end(), bad.begin() + sizeof head);
    Decoder dec;
    ASSERT_TRUE(dec.Open(good));
    EXPECT_EQ(dec.Decode(bad, nullptr), MJPGDEC_ERR_CORRUPT);
    EXPECT_EQ(dec.Decode(good, nullptr), MJPGDEC_OK);
}
