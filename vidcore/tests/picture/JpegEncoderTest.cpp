#include "render/picture/JpegEncoder.h"

#include "imagehelp/CpuFeatures.h"
#include "PictureTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace pictest;

namespace {

struct Encoded {
    uint32_t result = 0;
    std::vector<uint8_t> bytes;
};

// Encodes planes laid out as the encoder expects (luma stride = width rounded up to 16).
Encoded Encode(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int w, int h, int quality,
               size_t capacity, const std::vector<uint8_t>& payload = {})
{
    Encoded e;
    int32_t q = quality;
    JPGENC_PARAM param{w, h, nullptr, 0, &q};
    EXPECT_EQ(JPGENC_GetMemSize(&param), 1u);
    std::vector<uint8_t> work(size_t(param.memorySize));
    param.memory = work.data();
    void* enc = nullptr;
    EXPECT_EQ(JPGENC_Create(&param, &enc), 1u);
    // Exactly the capacity, so that ASan sees any byte written past it.
    std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
    JPGENC_PLANES planes{y, cb, cr};
    JPGENC_PICTURE pic{w, h, payload.empty() ? nullptr : payload.data(), int32_t(payload.size())};
    JPGENC_FRAME frame{&planes, out.get(), int32_t(capacity), -1, &pic};
    e.result = JPGENC_Encode(enc, &frame);
    if (e.result == 1)
        e.bytes.assign(out.get(), out.get() + frame.outputSize);
    else
        EXPECT_EQ(frame.outputSize, 0);
    return e;
}

struct Planes {
    int w, h;
    std::vector<uint8_t> y, cb, cr;
    Planes(int w_, int h_, uint8_t fill = 128)
        : w(w_), h(h_), y(size_t(w_) * h_, fill), cb(size_t(w_) * h_ / 4, fill), cr(size_t(w_) * h_ / 4, fill)
    {
    }
    Encoded Encode(int quality, size_t capacity, const std::vector<uint8_t>& payload = {}) const
    {
        return ::Encode(y.data(), cb.data(), cr.data(), w, h, quality, capacity, payload);
    }
};

Planes Noise(int w, int h, unsigned seed)
{
    Planes p(w, h);
    std::mt19937 rng(seed);
    for (auto* v : {&p.y, &p.cb, &p.cr})
        for (uint8_t& b : *v)
            b = uint8_t(rng());
    return p;
}

Planes FromYV12(const std::vector<uint8_t>& yv12, int w, int h)
{
    Planes p(w, h);
    const size_t luma = size_t(w) * h;
    std::copy(yv12.begin(), yv12.begin() + luma, p.y.begin());
    std::copy(yv12.begin() + luma + luma / 4, yv12.end(), p.cb.begin());
    std::copy(yv12.begin() + luma, yv12.begin() + luma + luma / 4, p.cr.begin());
    return p;
}

std::map<int, std::vector<uint8_t>> TablesOf(const JpegFile& f, uint8_t marker)
{
    std::map<int, std::vector<uint8_t>> tables;  // key byte -> table bytes
    for (const Segment& s : f.segments) {
        if (s.marker != marker)
            continue;
        size_t p = 0;
        while (p < s.body.size()) {
            size_t n = 64;
            if (marker == 0xC4) {
                n = 16;
                for (int i = 1; i <= 16; ++i)
                    n += s.body[p + i];
            }
            tables[s.body[p]] = std::vector<uint8_t>(s.body.begin() + p + 1, s.body.begin() + p + 1 + n);
            p += 1 + n;
        }
    }
    return tables;
}

}  // namespace

TEST(JpegEncoder, MemorySizeAndCreateChecks)
{
    EXPECT_EQ(JPGENC_GetMemSize(nullptr), 0x80000000u);
    int32_t q = 80;
    std::vector<uint8_t> work(7064);
    JPGENC_PARAM param{16, 16, work.data(), 0, &q};
    EXPECT_EQ(JPGENC_GetMemSize(&param), 1u);
    EXPECT_EQ(param.memorySize, 7064);
    void* enc = nullptr;
    EXPECT_EQ(JPGENC_Create(nullptr, &enc), 0x80000000u);
    param.memorySize = 6023;
    EXPECT_EQ(JPGENC_Create(&param, &enc), 0x80000001u);
    param.memorySize = 6024;
    // The smallest work memory holds the encoder wherever the block starts.
    for (int offset = 0; offset < 16; ++offset) {
        param.memory = work.data() + offset;
        EXPECT_EQ(JPGENC_Create(&param, &enc), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(enc) % 16, 0u);
    }
}

TEST(JpegEncoder, EncodeArgumentChecks)
{
    int32_t q = 80;
    std::vector<uint8_t> work(7064), out(4096), plane(256, 128);
    JPGENC_PARAM param{16, 16, work.data(), 7064, &q};
    void* enc = nullptr;
    ASSERT_EQ(JPGENC_Create(&param, &enc), 1u);
    JPGENC_PLANES planes{plane.data(), plane.data(), plane.data()};
    JPGENC_PICTURE pic{16, 16, nullptr, 0};
    JPGENC_FRAME frame{&planes, out.data(), 4096, 0, &pic};
    EXPECT_EQ(JPGENC_Encode(nullptr, &frame), 0x80000000u);
    EXPECT_EQ(JPGENC_Encode(enc, nullptr), 0x80000000u);
    JPGENC_FRAME noPicture = frame;
    noPicture.picture = nullptr;
    EXPECT_EQ(JPGENC_Encode(enc, &noPicture), 0x80000000u);
    JPGENC_FRAME noOutput = frame;
    noOutput.output = nullptr;
    EXPECT_EQ(JPGENC_Encode(enc, &noOutput), 0x80000000u);
    JPGENC_PLANES noCr{plane.data(), plane.data(), nullptr};
    JPGENC_FRAME badPlanes = frame;
    badPlanes.planes = &noCr;
    EXPECT_EQ(JPGENC_Encode(enc, &badPlanes), 0x80000000u);
    for (auto wh : {std::pair<int, int>{0, 16}, {16, 0}}) {
        JPGENC_PICTURE p{wh.first, wh.second, nullptr, 0};
        JPGENC_FRAME f = frame;
        f.picture = &p;
        EXPECT_EQ(JPGENC_Encode(enc, &f), 0x80000002u);
    }
    frame.capacity = 1024;
    EXPECT_EQ(JPGENC_Encode(enc, &frame), 0x80000001u);
    EXPECT_EQ(frame.outputSize, 0);
    frame.capacity = 1025;  // more than 1024, but the header reaches into the 512-byte reserve
    EXPECT_EQ(JPGENC_Encode(enc, &frame), 0x80000001u);
    frame.capacity = 2048;
    EXPECT_EQ(JPGENC_Encode(enc, &frame), 1u);
}

// The header layout, byte for byte, on a grey 16 x 16 picture: one macroblock of all-zero
// coefficients, coded as DC 0 / EOB four times in luminance and twice in chrominance.
TEST(JpegEncoder, GreyMacroblockLayout)
{
    const Encoded e = Planes(16, 16).Encode(80, 4096);
    ASSERT_EQ(e.result, 1u);
    const JpegFile f = ParseJpeg(e.bytes);
    ASSERT_TRUE(f.ok);
    std::vector<uint8_t> markers;
    for (const Segment& s : f.segments)
        markers.push_back(s.marker);
    EXPECT_EQ(markers, (std::vector<uint8_t>{0xD8, 0xFE, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    EXPECT_EQ(f.segments[1].body, (std::vector<uint8_t>{'c', 'o', 'r', 'v', 'a', 'n', 't', 'i', 's'}));
    EXPECT_EQ(f.segments[2].body.size(), 65u);
    EXPECT_EQ(f.segments[2].body[0], 0x00);
    EXPECT_EQ(f.segments[3].body[0], 0x01);
    EXPECT_EQ(f.segments[4].body, (std::vector<uint8_t>{8, 0, 16, 0, 16, 3, 0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1}));
    EXPECT_EQ(f.segments[5].body[0], 0x00);
    EXPECT_EQ(f.segments[6].body[0], 0x10);
    EXPECT_EQ(f.segments[7].body[0], 0x01);
    EXPECT_EQ(f.segments[8].body[0], 0x11);
    EXPECT_EQ(f.segments[9].body, (std::vector<uint8_t>{3, 0, 0x00, 1, 0x11, 2, 0x11, 0, 63, 0}));
    // 4 x (DC "00", EOB "1010") + 2 x (DC "00", EOB "00") = 32 bits.
    EXPECT_EQ(f.scan, (std::vector<uint8_t>{0x28, 0xA2, 0x8A, 0x00}));
    EXPECT_EQ(f.trailer, (std::vector<uint8_t>{0xFF, 0xD9}));
    // The segment lengths as written.
    EXPECT_EQ(e.bytes[4] << 8 | e.bytes[5], 11);
}

// Quantisation and Huffman tables equal those libjpeg-turbo's cjpeg writes for the same
// quality with the standard tables (baseline, no optimisation).
TEST(JpegEncoder, TablesMatchCjpeg)
{
    const std::string dir = ScratchDir();
    std::vector<uint8_t> ppm = {'P', '6', '\n', '1', '6', ' ', '1', '6', '\n', '2', '5', '5', '\n'};
    ppm.resize(ppm.size() + 16 * 16 * 3, 100);
    WriteFile(dir + "/grey.ppm", ppm);
    for (int quality : {1, 10, 25, 50, 75, 80, 95, 100}) {
        const std::string out = dir + "/ref" + std::to_string(quality) + ".jpg";
        ASSERT_EQ(RunCommand("cjpeg -quality " + std::to_string(quality) + " -baseline -sample 2x2,1x1,1x1 '" + dir +
                      "/grey.ppm' > '" + out + "'"),
                  0);
        const JpegFile ref = ParseJpeg(ReadFile(out));
        const Encoded e = Planes(16, 16).Encode(quality, 4096);
        ASSERT_EQ(e.result, 1u);
        const JpegFile mine = ParseJpeg(e.bytes);
        EXPECT_EQ(TablesOf(mine, 0xDB), TablesOf(ref, 0xDB)) << "quality " << quality;
        EXPECT_EQ(TablesOf(mine, 0xC4), TablesOf(ref, 0xC4)) << "quality " << quality;
        EXPECT_EQ(TablesOf(mine, 0xC4).size(), 4u);
    }
    RunCommand("rm -rf '" + dir + "'");
}

TEST(JpegEncoder, QuantisationExamples)
{
    struct Case {
        int quality;
        int lumaDc;
        int all;  // every step of both tables, or -1
    } cases[] = {{80, 6, -1}, {100, 1, 1}, {0, 255, 255}, {-7, 255, 255}, {101, 1, 1}};
    for (const Case& c : cases) {
        const JpegFile f = ParseJpeg(Planes(16, 16).Encode(c.quality, 4096).bytes);
        auto t = TablesOf(f, 0xDB);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0][0], c.lumaDc) << c.quality;
        if (c.all >= 0) {
            for (int id : {0, 1}) {
                for (uint8_t v : t[id])
                    EXPECT_EQ(v, c.all) << c.quality;
            }
        }
    }
}

TEST(JpegEncoder, FrameOf720x576)
{
    Planes p = Noise(720, 576, 5);
    const Encoded e = p.Encode(80, 2000000);
    ASSERT_EQ(e.result, 1u);
    const JpegFile f = ParseJpeg(e.bytes);
    const Coefficients c = DecodeCoefficients(f);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.width, 720);
    EXPECT_EQ(c.height, 576);
    EXPECT_EQ(c.blocks.size(), size_t(45 * 36 * 6));
}

// Noise at quality 100 codes to far more than 512 bytes per macroblock: every capacity
// either holds the picture or fails cleanly, never writing past the buffer.
TEST(JpegEncoder, NoiseNeverOverrunsTheOutput)
{
    const Planes p = Noise(64, 64, 11);
    const Encoded full = p.Encode(100, 1 << 20);
    ASSERT_EQ(full.result, 1u);
    const size_t need = full.bytes.size();
    const size_t header = Planes(16, 16).Encode(100, 4096).bytes.size() - 6;  // less scan and EOI
    EXPECT_GT(need - header, 16 * 512u);  // over the 512-byte reserve per macroblock
    for (size_t cap = 1025; cap < need + 1200; cap += 29) {
        const Encoded e = p.Encode(100, cap);
        if (e.result == 1)
            EXPECT_EQ(e.bytes, full.bytes) << cap;
        else
            EXPECT_EQ(e.result, 0x80000001u) << cap;
    }
    // Within the last 512 bytes the encode is refused.
    EXPECT_EQ(p.Encode(100, need + 100).result, 0x80000001u);
    EXPECT_EQ(p.Encode(100, need + 520).result, 1u);
}

TEST(JpegEncoder, PayloadRidesInLuminanceLowBits)
{
    const std::vector<uint8_t> yv12 = LoadYV12(352, 288);
    ASSERT_FALSE(yv12.empty());
    const Planes p = FromYV12(yv12, 352, 288);
    std::vector<uint8_t> payload;
    for (int i = 0; i < 300; ++i)
        payload.push_back(uint8_t(i * 37 + 5));
    for (int quality : {80, 100}) {
        const Encoded e = p.Encode(quality, 1 << 20, payload);
        ASSERT_EQ(e.result, 1u);
        const Coefficients c = DecodeCoefficients(ParseJpeg(e.bytes));
        ASSERT_TRUE(c.ok);
        ASSERT_EQ(c.blocks.size(), size_t(22 * 18 * 6));
        for (size_t mb = 0; mb < payload.size(); ++mb) {
            auto bit = [&](int block, int k) { return c.blocks[mb * 6 + block][k] & 1; };
            int low = 0, high = 0;
            for (int pos = 1; pos <= 15; ++pos) {
                const int block = pos <= 8 ? 0 : 1, k = pos <= 8 ? pos : pos - 8;
                if (bit(block, k))
                    low ^= pos;
                if (bit(block + 2, k))
                    high ^= pos;
            }
            ASSERT_EQ(high << 4 | low, payload[mb]) << "macroblock " << mb << " quality " << quality;
        }
        // Past the payload the coefficients are untouched: same as without a payload.
        const Coefficients plain = DecodeCoefficients(ParseJpeg(p.Encode(quality, 1 << 20).bytes));
        for (size_t b = payload.size() * 6; b < c.blocks.size(); ++b)
            ASSERT_EQ(c.blocks[b], plain.blocks[b]) << b;
    }
}

// A testsrc2 picture decodes with djpeg and FFmpeg, and FFmpeg's decode is close to it.
TEST(JpegEncoder, ReferenceDecodersAgree)
{
    const std::vector<uint8_t> yv12 = LoadYV12(352, 288);
    ASSERT_FALSE(yv12.empty());
    const Planes p = FromYV12(yv12, 352, 288);
    const std::string dir = ScratchDir();
    for (uint32_t cpu : {0u, CPU_GetFeatures()}) {
        CPU_ForceFeatures(cpu);
        const Encoded e = p.Encode(80, 1 << 20);
        CPU_ClearForcedFeatures();
        ASSERT_EQ(e.result, 1u);
        WriteFile(dir + "/a.jpg", e.bytes);
        ASSERT_EQ(RunCommand("djpeg -outfile '" + dir + "/a.ppm' '" + dir + "/a.jpg' 2> '" + dir + "/djpeg.err'"), 0);
        EXPECT_TRUE(ReadFile(dir + "/djpeg.err").empty()) << "djpeg warned";
        const std::vector<uint8_t> ppm = ReadFile(dir + "/a.ppm");
        const size_t head = std::string("P6\n352 288\n255\n").size();
        ASSERT_EQ(ppm.size(), head + 352 * 288 * 3);
        // djpeg takes the components as Y, Cb, Cr, as FFmpeg does (the two upsample and round
        // differently; reading them as R, G, B gives under 10 dB).
        ASSERT_EQ(RunCommand("ffmpeg -v error -y -i '" + dir + "/a.jpg' -f rawvideo -pix_fmt rgb24 '" + dir + "/a.rgb'"), 0);
        const std::vector<uint8_t> rgb = ReadFile(dir + "/a.rgb");
        ASSERT_EQ(rgb.size(), 352u * 288 * 3);
        EXPECT_GT(Psnr(rgb.data(), ppm.data() + head, rgb.size()), 25.0);
        const std::vector<uint8_t> dec = FfmpegDecode(dir + "/a.jpg", dir + "/a.yuv");
        ASSERT_EQ(dec.size(), 352u * 288 * 3 / 2);
        const size_t luma = 352 * 288;
        EXPECT_GT(Psnr(dec.data(), p.y.data(), luma), 35.0);
        EXPECT_GT(Psnr(dec.data() + luma, p.cb.data(), luma / 4), 35.0);
        EXPECT_GT(Psnr(dec.data() + luma * 5 / 4, p.cr.data(), luma / 4), 35.0);
    }
    RunCommand("rm -rf '" + dir + "'");
}

// Widths and heights that are not multiples of 16 keep their true size in the frame header;
// the encoder reads the planes up to the next multiple of 16.
TEST(JpegEncoder, TrueSizeInFrameHeader)
{
    Planes p = Noise(48, 32, 3);  // planes of a 48 x 32 picture
    const Encoded e = ::Encode(p.y.data(), p.cb.data(), p.cr.data(), 40, 30, 80, 1 << 16);
    ASSERT_EQ(e.result, 1u);
    const Coefficients c = DecodeCoefficients(ParseJpeg(e.bytes));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.width, 40);
    EXPECT_EQ(c.height, 30);
}
