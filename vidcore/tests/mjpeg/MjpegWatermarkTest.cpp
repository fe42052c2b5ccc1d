// Watermark bytes carried in the parities of the first AC coefficients of the
// luma blocks, written through libjpeg-turbo's coefficient interface.
#include "MjpegTestSupport.h"

#include "codecs/mjpeg/MjpegDec.h"
#include "codecs/mjpeg/MjpegZigzag.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <jpeglib.h>

using namespace mjtest;

namespace {

using Bytes = std::vector<uint8_t>;

struct Layout {
    int width, height;
    int lumaH, lumaV;  // 2,2 for 4:2:0; 2,1 for 4:2:2
    int restartMcus;
};

// A 4:2:0 (or 4:2:2) picture whose MCU n carries watermark byte bytes[n]:
// in luma block b, the coefficient at zig-zag position p (1..8) is odd only
// for the one slot that encodes the nibble, even noise elsewhere.
Bytes WriteWatermarked(const Layout& l, const Bytes& bytes, unsigned seed)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(l.width);
    c.image_height = static_cast<JDIMENSION>(l.height);
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    c.comp_info[0].h_samp_factor = l.lumaH;
    c.comp_info[0].v_samp_factor = l.lumaV;
    c.restart_interval = static_cast<unsigned>(l.restartMcus);
    const int mcuCols = l.width / (8 * l.lumaH), mcuRows = l.height / (8 * l.lumaV);
    jvirt_barray_ptr arrays[3];
    for (int ci = 0; ci < 3; ++ci) {
        const int bw = ci ? mcuCols : mcuCols * l.lumaH, bh = ci ? mcuRows : mcuRows * l.lumaV;
        arrays[ci] = c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE,
                                                static_cast<JDIMENSION>(bw), static_cast<JDIMENSION>(bh),
                                                static_cast<JDIMENSION>(ci ? 1 : l.lumaV));
    }
    jpeg_write_coefficients(&c, arrays);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int ci = 0; ci < 3; ++ci) {
        const int bw = ci ? mcuCols : mcuCols * l.lumaH, bh = ci ? mcuRows : mcuRows * l.lumaV;
        for (int by = 0; by < bh; ++by) {
            JBLOCKARRAY row = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), arrays[ci],
                                                        static_cast<JDIMENSION>(by), 1, TRUE);
            for (int bx = 0; bx < bw; ++bx) {
                JCOEF* blk = row[0][bx];
                std::memset(blk, 0, sizeof(JBLOCK));
                blk[0] = static_cast<JCOEF>(noise(rng) * 10);
                for (int p = 9; p < 20; ++p)
                    blk[mjpeg::kZigzag[p]] = static_cast<JCOEF>(noise(rng));
                if (ci != 0)
                    continue;
                const int mcu = (by / l.lumaV) * mcuCols + bx / l.lumaH;
                const int b = (by % l.lumaV) * l.lumaH + bx % l.lumaH;
                const int value = mcu < static_cast<int>(bytes.size()) ? bytes[static_cast<size_t>(mcu)] : 0;
                // Slots 0..15 (blocks 0, 1) give the low nibble, 16..31 the high.
                const int nibble = b < 2 ? value & 15 : value >> 4;
                const int slot = nibble - 1;  // one set slot i gives i + 1
                for (int p = 1; p <= 8; ++p) {
                    int v = 2 * noise(rng);
                    if (nibble && (b & 1) == slot / 8 && p - 1 == slot % 8)
                        v = v >= 0 ? v + 1 : v - 1;
                    blk[mjpeg::kZigzag[p]] = static_cast<JCOEF>(v);
                }
            }
        }
    }
    jpeg_finish_compress(&c);
    Bytes result(out, out + outSize);
    jpeg_destroy_compress(&c);
    std::free(out);
    return result;
}

Bytes Block(const std::string& tag, const Bytes& payload)
{
    Bytes b(tag.begin(), tag.end());
    b.push_back(static_cast<uint8_t>(payload.size()));
    b.push_back(static_cast<uint8_t>(payload.size() >> 8));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

int32_t Fetch(Decoder& dec, Bytes* out)
{
    const uint8_t* p = nullptr;
    const int32_t n = MJPGDEC_GetUserData(dec.Handle(), &p);
    if (n > 0 && out)
        out->assign(p, p + n);
    return n;
}

}  // namespace

TEST(MjpegWatermark, CoefficientParitiesYieldTheWrittenBlock)
{
    // 96 x 96 in 4:2:0: 36 MCUs, one byte each; the block may take up to 36.
    const Bytes payload = {0x00, 0x01, 0x10, 0xFF, 0x5A, 0xA5, 0x0F, 0xF0, 0x7E, 0x00, 0x81, 0x42, 0x24, 0x99};
    const Bytes block = Block("ZWMI", payload);
    const Bytes jpeg = WriteWatermarked({96, 96, 2, 2, 0}, block, 7);
    Decoder dec;
    ASSERT_TRUE(dec.Open(jpeg));
    Picture pic;
    ASSERT_EQ(dec.Decode(jpeg, &pic), MJPGDEC_OK);
    Bytes got;
    ASSERT_EQ(Fetch(dec, &got), static_cast<int32_t>(block.size()));
    EXPECT_EQ(got, block);

    // The same picture decoded by libjpeg-turbo looks alike: the watermark is
    // in the coefficients, not beside them.
    Planes ref;
    ASSERT_TRUE(LibjpegDecode(jpeg, &ref));
    EXPECT_LE(Compare(pic, To420(ref)).maxAbs, 2);

    // Switched off, nothing is reported; the decoder checks no tag.
    const Bytes other = WriteWatermarked({96, 96, 2, 2, 0}, Block("ABCD", {1, 2, 3}), 8);
    ASSERT_EQ(dec.Decode(other, nullptr), MJPGDEC_OK);
    ASSERT_EQ(Fetch(dec, &got), 9);
    EXPECT_EQ(got, Block("ABCD", {1, 2, 3}));
    MJPGDEC_EnableUserData(dec.Handle(), 0);
    ASSERT_EQ(dec.Decode(other, nullptr), MJPGDEC_OK);
    EXPECT_EQ(Fetch(dec, nullptr), 0);
}

TEST(MjpegWatermark, NothingIsCollectedWithRestartsOrOutside420)
{
    const Bytes block = Block("ZWMI", {9, 8, 7});
    struct Case {
        const char* what;
        Layout layout;
    } cases[] = {
        {"4:2:0 with restarts", {96, 96, 2, 2, 1}},
        {"4:2:2", {96, 96, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        const Bytes jpeg = WriteWatermarked(c.layout, block, 3);
        Decoder dec;
        ASSERT_TRUE(dec.Open(jpeg)) << c.what;
        ASSERT_EQ(dec.Decode(jpeg, nullptr), MJPGDEC_OK) << c.what;
        const uint8_t* p = nullptr;
        EXPECT_EQ(MJPGDEC_GetUserData(dec.Handle(), &p), 0) << c.what;
        EXPECT_EQ(p, nullptr) << c.what << ": pointer untouched";
    }
}

TEST(MjpegWatermark, OnlyBytesOfThisPictureAreReported)
{
    // 32 x 96: 12 MCUs, so at most 12 bytes per picture, while the size
    // bound (96 / 16)^2 would allow 36.
    const Layout portrait{32, 96, 2, 2, 0};
    Decoder dec;
    const Bytes fits = WriteWatermarked(portrait, Block("ZWMI", {1, 2, 3, 4, 5, 6}), 1);
    ASSERT_TRUE(dec.Open(fits));
    // A picture that fills all 12 bytes with a long block leaves them behind.
    Bytes filler(12, 0xEE);
    ASSERT_EQ(dec.Decode(WriteWatermarked(portrait, filler, 2), nullptr), MJPGDEC_OK);
    ASSERT_EQ(dec.Decode(fits, nullptr), MJPGDEC_OK);
    Bytes got;
    ASSERT_EQ(Fetch(dec, &got), 12);
    EXPECT_EQ(got, Block("ZWMI", {1, 2, 3, 4, 5, 6}));

    // A head claiming 20 payload bytes: 26 would reach past the 12 collected.
    Bytes claims = Block("ZWMI", {1, 2, 3, 4, 5, 6});
    claims[4] = 20;
    ASSERT_EQ(dec.Decode(WriteWatermarked(portrait, claims, 4), nullptr), MJPGDEC_OK);
    EXPECT_EQ(Fetch(dec, nullptr), 0);

    // The size bound itself: 96 x 32 collects 12 bytes but allows (32/16)^2 = 4.
    const Layout wide{96, 32, 2, 2, 0};
    Decoder w;
    const Bytes small = WriteWatermarked(wide, Block("ZWMI", {}), 5);
    ASSERT_TRUE(w.Open(small));
    ASSERT_EQ(w.Decode(small, nullptr), MJPGDEC_OK);
    EXPECT_EQ(Fetch(w, nullptr), 0) << "6 bytes exceed the bound of 4";
}
