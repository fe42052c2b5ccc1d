// Conversions of a caller's frame to JPEG and BMP, in memory and into files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "VcxApi.h"

namespace {

std::vector<char> Gradient(int width, int height, int type = 3) {
    size_t n = type == 3 ? size_t(width) * height * 3 / 2 : type == 1 ? size_t(width) * height * 2
                                                                       : size_t(width) * height * 4;
    std::vector<char> f(n);
    for (size_t i = 0; i < n; ++i) f[i] = char((i * 7 + i / 352) & 0xFF);
    return f;
}

// Height of a JPEG's frame header.
int JpegHeight(const std::vector<char>& j, int length) {
    for (int i = 0; i + 8 < length; ++i)
        if (uint8_t(j[i]) == 0xFF && uint8_t(j[i + 1]) == 0xC0) return (uint8_t(j[i + 5]) << 8) | uint8_t(j[i + 6]);
    return -1;
}

int32_t Le32(const char* p) {
    return int32_t(uint8_t(p[0]) | uint8_t(p[1]) << 8 | uint8_t(p[2]) << 16 | uint32_t(uint8_t(p[3])) << 24);
}

std::string TempDir() {
    char tmpl[] = "/tmp/vcxconvXXXXXX";
    return mkdtemp(tmpl);
}

}  // namespace

TEST(PortConvert, JpegChecksItsInput) {
    std::vector<char> out(1 << 20);
    int len = -1;
    auto f = Gradient(352, 288);
    EXPECT_EQ(Vcx_ConvertToJpeg(f.data(), 152064, 352, 288, 3, out.data(), int(out.size()), &len), 1);
    EXPECT_GT(len, 0);
    EXPECT_EQ(JpegHeight(out, len), 288);
    EXPECT_EQ(Vcx_ConvertToJpeg(f.data(), 152063, 352, 288, 3, out.data(), int(out.size()), &len), 0);
    EXPECT_EQ(Vcx_ConvertToJpeg(f.data(), 152064, 352, 288, 1, out.data(), int(out.size()), &len), 0);
    EXPECT_EQ(Vcx_ConvertToJpeg(f.data(), 152064, 352, 288, 3, nullptr, int(out.size()), &len), 0);
    EXPECT_EQ(Vcx_ConvertToJpeg(f.data(), 152064, 352, 288, 3, out.data(), int(out.size()), nullptr), 0);
    auto g = Gradient(360, 288);
    EXPECT_EQ(Vcx_ConvertToJpeg(g.data(), int(g.size()), 360, 288, 3, out.data(), int(out.size()), &len), 0);
    auto h = Gradient(80, 288);
    EXPECT_EQ(Vcx_ConvertToJpeg(h.data(), int(h.size()), 80, 288, 3, out.data(), int(out.size()), &len), 0);
    auto tall = Gradient(96, 3080);
    EXPECT_EQ(Vcx_ConvertToJpeg(tall.data(), int(tall.size()), 96, 3080, 3, out.data(), int(out.size()), &len), 0);
    // A destination too small for the picture fails instead of overrunning.
    EXPECT_EQ(Vcx_ConvertToJpeg(f.data(), 152064, 352, 288, 3, out.data(), 600, &len), 0);
}

// The JPEG keeps the picture's height (the encoder's last macroblock row is
// filled from the picture's last line); single fields are line-doubled.
TEST(PortConvert, JpegKeepsTheHeightAndLineDoublesFields) {
    std::vector<char> out(1 << 21);
    int len = 0;
    for (int height : {280, 360, 1080, 100}) {
        auto a = Gradient(352, height);
        ASSERT_EQ(Vcx_ConvertToJpeg(a.data(), int(a.size()), 352, height, 3, out.data(), int(out.size()), &len), 1);
        EXPECT_EQ(JpegHeight(out, len), height);
    }
    auto b = Gradient(704, 288);
    ASSERT_EQ(Vcx_ConvertToJpeg(b.data(), int(b.size()), 704, 288, 3, out.data(), int(out.size()), &len), 1);
    EXPECT_EQ(JpegHeight(out, len), 576);
    auto c = Gradient(704, 240);
    ASSERT_EQ(Vcx_ConvertToJpeg(c.data(), int(c.size()), 704, 240, 3, out.data(), int(out.size()), &len), 1);
    EXPECT_EQ(JpegHeight(out, len), 480);
}

TEST(PortConvert, BmpHeadersSizesAndChecks) {
    auto f = Gradient(704, 288);
    const int need = 704 * 576 * 4 + 54;
    ASSERT_EQ(need, 1622070);
    std::vector<char> out(need);
    int len = 0;
    EXPECT_EQ(Vcx_ConvertToBmp(f.data(), int(f.size()), 704, 288, 3, out.data(), need - 1, &len), 0);
    ASSERT_EQ(Vcx_ConvertToBmp(f.data(), int(f.size()), 704, 288, 3, out.data(), need, &len), 1);
    EXPECT_EQ(len, need);
    EXPECT_EQ(out[0], 'B');
    EXPECT_EQ(out[1], 'M');
    EXPECT_EQ(Le32(&out[2]), need);
    EXPECT_EQ(Le32(&out[10]), 54);
    EXPECT_EQ(Le32(&out[18]), 704);
    EXPECT_EQ(Le32(&out[22]), -576);

    // Type 2 is not converted: the headers are written, then it fails.
    std::vector<char> small(352 * 288 * 4 + 54, 0);
    auto g = Gradient(352, 288);
    EXPECT_EQ(Vcx_ConvertToBmp(g.data(), int(g.size()), 352, 288, 2, small.data(), int(small.size()), &len), 0);
    EXPECT_EQ(small[0], 'B');
    // Data shorter than its frame type needs is refused, for every type.
    for (int type : {1, 3, 7}) {
        auto d = Gradient(352, 288, type);
        EXPECT_EQ(Vcx_ConvertToBmp(d.data(), int(d.size()), 352, 288, type, small.data(), int(small.size()), &len),
                  1)
            << type;
        EXPECT_EQ(
            Vcx_ConvertToBmp(d.data(), int(d.size()) - 1, 352, 288, type, small.data(), int(small.size()), &len), 0)
            << type;
    }
    EXPECT_EQ(Vcx_ConvertToBmp(g.data(), int(g.size()), 352, 288, 3, nullptr, int(small.size()), &len), 0);
    EXPECT_EQ(Vcx_ConvertToBmp(g.data(), int(g.size()), 90, 288, 3, small.data(), int(small.size()), &len), 0);
}

TEST(PortConvert, FilesAreWrittenWholeOrReportedAsFailed) {
    std::string dir = TempDir();
    auto f = Gradient(352, 288);
    std::string bmp = dir + "/a.bmp", jpg = dir + "/a.jpg";
    ASSERT_EQ(Vcx_ConvertToBmpFile(f.data(), int(f.size()), 352, 288, 3, bmp.c_str()), 1);
    std::ifstream b(bmp, std::ios::binary | std::ios::ate);
    EXPECT_EQ(int(b.tellg()), 352 * 288 * 4 + 54);
    ASSERT_EQ(VCx_ConvertToBmpFile(f.data(), int(f.size()), 352, 288, 3, bmp.c_str()), 1);
    ASSERT_EQ(Vcx_ConvertToJpegFile(f.data(), int(f.size()), 352, 288, 3, jpg.c_str()), 1);
    std::string cmd = "djpeg -outfile '" + dir + "/a.ppm' '" + jpg + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream ppm(dir + "/a.ppm");
    std::string magic;
    int w = 0, h = 0;
    ppm >> magic >> w >> h;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);

    EXPECT_EQ(Vcx_ConvertToBmpFile(f.data(), int(f.size()), 352, 288, 3, (dir + "/no/such/dir.bmp").c_str()), 0);
    EXPECT_EQ(Vcx_ConvertToBmpFile(f.data(), int(f.size()), 352, 288, 3, nullptr), 0);
    // A device that takes no bytes: the short write is a failure.
    EXPECT_EQ(Vcx_ConvertToBmpFile(f.data(), int(f.size()), 352, 288, 3, "/dev/full"), 0);
    EXPECT_EQ(Vcx_ConvertToJpegFile(f.data(), int(f.size()), 352, 288, 3, "/dev/full"), 0);
    std::string rm = "rm -rf '" + dir + "'";
    std::system(rm.c_str());
}
