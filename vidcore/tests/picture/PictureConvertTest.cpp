/*
 * Checks snapshots end to end: planar, packed and RGB pictures go through the converter into
 * buffers and files, and the results are compared with independent calculations or with other
 * programs' decodes. BMP output must match a colour formula byte for byte, while JPEG output is
 * parsed for its dimensions and decoded by ffmpeg or djpeg, both of which must be installed, then
 * judged by PSNR or a small colour tolerance. The fixture gives each test its own converter and
 * scratch directory, so a JPEG quality set in one test does not reach the next. Failure tests pin
 * down the exact result codes, which differ between the BMP and JPEG paths.
 */
#include "render/picture/PictureConvert.h"

#include "os/OsFile.h"
#include "VcxApi.h"
#include "render/picture/SnapshotPicture.h"
#include "PictureTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pictest;

namespace {

uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// The snapshot colour formula, pixel (x, y) of a YV12 picture: blue, green, red, opaque.
std::array<uint8_t, 4> Expected(const std::vector<uint8_t>& yv12, int w, int h, int x, int y)
{
    const size_t luma = size_t(w) * h;
    const int Y = yv12[size_t(y) * w + x];
    const int V = yv12[luma + size_t(y / 2) * (w / 2) + x / 2] - 128;
    const int U = yv12[luma * 5 / 4 + size_t(y / 2) * (w / 2) + x / 2] - 128;
    const int yy = 74 * (Y - 16);
    const uint8_t g = Clamp((yy - 25 * U - 52 * V) >> 6);
    return {Clamp((yy + 129 * U) >> 6), g, Clamp((yy + 102 * V) >> 6), 0xFF};
}

// 54 bytes are the 14-byte file header plus the 40-byte info header. Pixels of 4 bytes need no row
// padding, so the file size follows directly from the dimensions.
void CheckBmpHeader(const uint8_t* b, int w, int h)
{
    EXPECT_EQ(LE16(b), 0x4D42);
    EXPECT_EQ(LE32(b + 2), 54u + uint32_t(w) * h * 4);
    EXPECT_EQ(LE32(b + 6), 0u);
    EXPECT_EQ(LE32(b + 10), 54u);
    EXPECT_EQ(LE32(b + 14), 40u);
    EXPECT_EQ(int32_t(LE32(b + 18)), w);
    // A negative height marks the rows as stored top to bottom.
    EXPECT_EQ(int32_t(LE32(b + 22)), -h);
    EXPECT_EQ(LE16(b + 26), 1);
    EXPECT_EQ(LE16(b + 28), 32);
    // The six remaining fields, compression among them, must be zero, which means plain
    // uncompressed pixels.
    for (int off = 30; off < 54; off += 4)
        EXPECT_EQ(LE32(b + off), 0u) << off;
}

// Every pixel of the BMP against the formula applied to `yv12` (the picture as converted).
void CheckBmpPixels(const uint8_t* pixels, const std::vector<uint8_t>& yv12, int w, int h)
{
    int bad = 0;
    for (int y = 0; y < h && bad < 5; ++y)
        for (int x = 0; x < w && bad < 5; ++x) {
            const auto e = Expected(yv12, w, h, x, y);
            if (std::memcmp(pixels + (size_t(y) * w + x) * 4, e.data(), 4) != 0) {
                ADD_FAILURE() << "pixel " << x << "," << y;
                ++bad;
            }
        }
}

std::vector<uint8_t> Doubled(const std::vector<uint8_t>& field, int w, int h)
{
    // Line doubling as the snapshot does it: even rows copied, odd rows the mean below.
    std::vector<uint8_t> out(size_t(w) * h * 2 * 3 / 2);
    // Source offsets use the field's luma size and destination offsets twice that. Each plane is
    // doubled on its own, so chroma rows are averaged with chroma rows.
    struct P { size_t src, dst; int pw, rows; } planes[] = {
        {0, 0, w, h},
        {size_t(w) * h, size_t(w) * h * 2, w / 2, h / 2},
        {size_t(w) * h * 5 / 4, size_t(w) * h * 2 * 5 / 4, w / 2, h / 2}};
    for (const P& p : planes)
        for (int r = 0; r < p.rows; ++r)
            for (int x = 0; x < p.pw; ++x) {
                const int a = field[p.src + size_t(r) * p.pw + x];
                // The row below is held at the plane's last row, so the final output line repeats
                // it: (a + a + 1) >> 1 is a. Elsewhere 10 above 13 gives 12.
                const int b = field[p.src + size_t(std::min(r + 1, p.rows - 1)) * p.pw + x];
                out[p.dst + size_t(2 * r) * p.pw + x] = uint8_t(a);
                out[p.dst + size_t(2 * r + 1) * p.pw + x] = uint8_t((a + b + 1) >> 1);
            }
    return out;
}

// Finds the baseline frame header, where one precision byte is followed by height and then width,
// high byte first. Returns -1 when there is none.
int SofHeight(const std::vector<uint8_t>& jpeg, int* width = nullptr)
{
    const JpegFile f = ParseJpeg(jpeg);
    for (const Segment& s : f.segments)
        if (s.marker == 0xC0) {
            if (width)
                *width = s.body[3] << 8 | s.body[4];
            return s.body[1] << 8 | s.body[2];
        }
    return -1;
}

// The picture as the JPEG encoder is given it: expanded to full range.
std::vector<uint8_t> FullRange(const std::vector<uint8_t>& yv12, int w, int h)
{
    std::vector<uint8_t> out(yv12.size());
    ExpandYV12ToFullRange(yv12.data(), out.data(), w, h);
    return out;
}

// A binary PPM (P6, maxval 255) as RGB bytes; empty when it is not one of width x height.
std::vector<uint8_t> ReadPpm(const std::string& path, int w, int h)
{
    const std::vector<uint8_t> f = ReadFile(path);
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // The length is compared first, so the header comparison never reads past a short file. A
    // header laid out in any other way also counts as a mismatch.
    if (f.size() != head.size() + size_t(w) * h * 3 || std::memcmp(f.data(), head.data(), head.size()) != 0)
        return {};
    return std::vector<uint8_t>(f.begin() + long(head.size()), f.end());
}

// An output request over its own storage. size holds the capacity before a call and the length
// after it, and the 0xEE fill shows whether a refused call wrote anything. out points at this
// object's own members, so a Buffer must not be copied; the members must also stay in this order,
// as out is initialised from the other two.
struct Buffer {
    std::vector<uint8_t> data;
    uint32_t size;
    PICTURE_OUTPUT out;
    explicit Buffer(size_t cap, int kind = 0) : data(cap, 0xEE), size(uint32_t(cap)), out{kind, 80, data.data(), &size} {}
};

// Runs `body` in a child process whose files may not grow past `limit` bytes; its result.
uint32_t WithFileSizeLimit(rlim_t limit, uint32_t (*body)(const char*), const char* path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        // By default this signal would kill the child at the limit. Ignored, it lets the write
        // fail with an error, which is the case being tested.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        const uint32_t rc = body(path);
        (void)!write(fds[1], &rc, sizeof rc);
        // Leaves without running exit handlers or flushing stdio buffers copied from the parent,
        // which would print its pending output twice.
        _exit(0);
    }
    // The parent's write end must be closed before reading, or a child that died without writing
    // would leave the read waiting for ever.
    close(fds[1]);
    uint32_t rc = 1;
    if (read(fds[0], &rc, sizeof rc) != sizeof rc)
        rc = 1;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return rc;
}

class PictureConvertTest : public ::testing::Test {
protected:
    void SetUp() override { dir = ScratchDir(); }
    void TearDown() override { RunCommand("rm -rf '" + dir + "'"); }
    std::string dir;
    CPictureConvert conv;
};

}  // namespace

TEST_F(PictureConvertTest, Bmp352x288InBufferAndFile)
{
    const std::vector<uint8_t> pic = LoadYV12(352, 288);
    ASSERT_FALSE(pic.empty());
    // 54 + 352 * 288 * 4 = 405558, exactly the file size, so the smallest sufficient buffer must
    // be accepted.
    Buffer b(405558);
    ASSERT_EQ(conv.EncodeBmp(3, pic.data(), pic.size(), 352, 288, &b.out), 0u);
    EXPECT_EQ(b.size, 405558u);
    CheckBmpHeader(b.data.data(), 352, 288);
    CheckBmpPixels(b.data.data() + 54, pic, 352, 288);

    const std::string path = dir + "/a.bmp";
    ASSERT_EQ(conv.SaveBmpFile(3, pic.data(), pic.size(), 352, 288, path.c_str()), 0u);
    EXPECT_EQ(ReadFile(path), b.data);
    // FFmpeg reads the top-down file as the picture, not upside down.
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt bgra '" + dir + "/a.raw'"), 0);
    const std::vector<uint8_t> raw = ReadFile(dir + "/a.raw");
    ASSERT_EQ(raw.size(), 352u * 288 * 4);
    // Only blue, green and red are compared here; the alpha that FFmpeg reads back is checked in
    // the test of picture sizes.
    for (size_t i = 0; i < raw.size(); i += 4)
        ASSERT_EQ(std::memcmp(&raw[i], &b.data[54 + i], 3), 0) << i / 4;
}

TEST_F(PictureConvertTest, BmpBufferOneByteShortIsRefusedUntouched)
{
    const std::vector<uint8_t> pic = LoadYV12(352, 288);
    Buffer b(405557);
    EXPECT_EQ(conv.EncodeBmp(3, pic.data(), pic.size(), 352, 288, &b.out), 0x80000007u);
    // A refusal leaves the size as it was, so the caller does not learn the needed length from it.
    EXPECT_EQ(b.size, 405557u);
    EXPECT_TRUE(std::all_of(b.data.begin(), b.data.end(), [](uint8_t v) { return v == 0xEE; }));
}

// Single fields are doubled to full height in every form.
TEST_F(PictureConvertTest, FieldsAreLineDoubled)
{
    // The two field heights at width 704 come out as 576 and 480 lines. 352x288, used elsewhere,
    // has a field's height but is not doubled.
    for (int h : {288, 240}) {
        const std::vector<uint8_t> pic = LoadYV12(704, h);
        ASSERT_FALSE(pic.empty());
        const std::vector<uint8_t> full = Doubled(pic, 704, h);
        const size_t bmpSize = 54 + size_t(704) * 2 * h * 4;
        Buffer b(bmpSize);
        ASSERT_EQ(conv.EncodeBmp(3, pic.data(), pic.size(), 704, h, &b.out), 0u) << h;
        EXPECT_EQ(b.size, bmpSize);
        CheckBmpHeader(b.data.data(), 704, 2 * h);
        CheckBmpPixels(b.data.data() + 54, full, 704, 2 * h);

        const std::string bmp = dir + "/f.bmp", jpg = dir + "/f.jpg";
        ASSERT_EQ(conv.SaveBmpFile(3, pic.data(), pic.size(), 704, h, bmp.c_str()), 0u);
        EXPECT_EQ(ReadFile(bmp), b.data);

        Buffer j(1 << 20, 1);
        ASSERT_EQ(conv.EncodeJpeg(3, pic.data(), pic.size(), 704, h, &j.out), 0u);
        int w = 0;
        // Only the first j.size bytes are the JPEG; the rest of the megabyte is still the fill.
        EXPECT_EQ(SofHeight(std::vector<uint8_t>(j.data.begin(), j.data.begin() + j.size), &w), 2 * h);
        EXPECT_EQ(w, 704);
        ASSERT_EQ(conv.SaveJpegFile(3, pic.data(), pic.size(), 704, h, jpg.c_str()), 0u);
        EXPECT_EQ(ReadFile(jpg), std::vector<uint8_t>(j.data.begin(), j.data.begin() + j.size));
        const std::vector<uint8_t> dec = FfmpegDecode(jpg, dir + "/f.yuv");
        ASSERT_EQ(dec.size(), full.size());
        // The reference is doubled first and then expanded to full range, the same planes the
        // encoder works on. Only luma is compared.
        EXPECT_GT(Psnr(dec.data(), FullRange(full, 704, 2 * h).data(), size_t(704) * 2 * h), 35.0);
    }
}

// A snapshot is the picture at its size, whatever the size: JPEG within its
// quality of FFmpeg's decode of the same picture, BMP exact and opaque in
// FFmpeg's reading (it takes a 32-bit BMP as bgra).
TEST_F(PictureConvertTest, SnapshotsHaveThePicturesSize)
{
    // Several sizes are not whole 16x16 blocks, such as 350 = 21 * 16 + 14, so the frame header
    // must give the picture's own size and not the padded one.
    struct Case { int w, h; } cases[] = {{640, 360}, {704, 576}, {1920, 1080}, {720, 1084}, {350, 198}, {360, 288}};
    // The 40 dB floors below depend on this high quality; the test of fields keeps the default and
    // asks for only 35.
    ASSERT_EQ(conv.SetJpegQuality(95), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::vector<uint8_t> pic = LoadYV12(c.w, c.h);
        ASSERT_FALSE(pic.empty());
        const size_t luma = size_t(c.w) * c.h;
        const std::string jpg = dir + "/p.jpeg";
        ASSERT_EQ(conv.SaveJpegFile(3, pic.data(), pic.size(), c.w, c.h, jpg.c_str()), 0u);
        int width = 0;
        EXPECT_EQ(SofHeight(ReadFile(jpg), &width), c.h);
        EXPECT_EQ(width, c.w);
        const std::vector<uint8_t> dec = FfmpegDecode(jpg, dir + "/p.yuv");
        ASSERT_EQ(dec.size(), luma * 3 / 2);
        const std::vector<uint8_t> full = FullRange(pic, c.w, c.h);
        EXPECT_GT(Psnr(dec.data(), full.data(), luma), 40.0);
        // FFmpeg's U plane is the picture's second.
        EXPECT_GT(Psnr(dec.data() + luma, full.data() + luma * 5 / 4, luma / 4), 40.0);
        EXPECT_GT(Psnr(dec.data() + luma * 5 / 4, full.data() + luma, luma / 4), 40.0);

        const std::string bmp = dir + "/p.bmp";
        ASSERT_EQ(conv.SaveBmpFile(3, pic.data(), pic.size(), c.w, c.h, bmp.c_str()), 0u);
        const std::vector<uint8_t> file = ReadFile(bmp);
        ASSERT_EQ(file.size(), 54 + luma * 4);
        CheckBmpHeader(file.data(), c.w, c.h);
        CheckBmpPixels(file.data() + 54, pic, c.w, c.h);
        const std::string raw = dir + "/p.bgra";
        ASSERT_EQ(RunCommand("ffmpeg -v error -y -i '" + bmp + "' -f rawvideo -pix_fmt bgra '" + raw + "'"), 0);
        const std::vector<uint8_t> read = ReadFile(raw);
        ASSERT_EQ(read.size(), luma * 4);
        // Counting first gives one failure with a total instead of one for each pixel that is not
        // opaque.
        size_t seeThrough = 0;
        for (size_t i = 0; i < luma; ++i)
            seeThrough += read[4 * i + 3] != 0xFF;
        EXPECT_EQ(seeThrough, 0u);
        EXPECT_TRUE(std::equal(read.begin(), read.end(), file.begin() + 54));
    }
}

TEST_F(PictureConvertTest, JpegArgumentChecks)
{
    std::vector<uint8_t> pic(64 * 64 * 3 / 2, 128);
    Buffer j(1 << 16, 1);
    // Each row breaks one condition: format, length, null data, width too small, width too large,
    // height. The 6016-wide row claims 577536 bytes of a 6144-byte buffer, so the refusal has to
    // come before any pixel is read.
    struct Case { int format, w, h; size_t len; bool nullData; } cases[] = {
        {1, 64, 64, pic.size(), false}, {3, 64, 64, pic.size() - 1, false}, {3, 64, 64, pic.size(), true},
        {3, 16, 64, 16 * 64 * 3 / 2, false}, {3, 6016, 64, 6016 * 64 * 3 / 2, false}, {3, 64, 20, 64 * 20 * 3 / 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(conv.EncodeJpeg(c.format, c.nullData ? nullptr : pic.data(), c.len, c.w, c.h, &j.out), 0x80000008u)
            << c.format << " " << c.w << "x" << c.h;
    EXPECT_EQ(conv.EncodeJpeg(3, pic.data(), pic.size(), 64, 64, nullptr), 0x80000008u);
    // Only the stated capacity is small, the storage behind it is not; the encoder must go by the
    // number it is told.
    uint32_t small = 1024;
    PICTURE_OUTPUT tiny{1, 80, j.data.data(), &small};
    EXPECT_EQ(conv.EncodeJpeg(3, pic.data(), pic.size(), 64, 64, &tiny), 0x80000007u);
    EXPECT_EQ(conv.SaveJpegFile(3, pic.data(), pic.size(), 64, 64, nullptr), 0x80000008u);
    // A directory that does not exist gives different codes for the two kinds: the JPEG path
    // reports it like a bad argument, the BMP path has a code of its own.
    EXPECT_EQ(conv.SaveJpegFile(3, pic.data(), pic.size(), 64, 64, (dir + "/none/x.jpg").c_str()), 0x80000008u);
    EXPECT_EQ(conv.SaveBmpFile(3, pic.data(), pic.size(), 64, 64, (dir + "/none/x.bmp").c_str()), 0x80000005u);
    EXPECT_EQ(conv.SaveBmpFile(1, pic.data(), pic.size(), 64, 64, (dir + "/x.bmp").c_str()), 0x80000008u);
}

TEST_F(PictureConvertTest, QualityIsStoredAndUsed)
{
    // Values above 100 fall back to 80, while the rest, even negative ones, are stored as given.
    // The setter returns 0 in each case, so only reading the value back shows the replacement.
    struct Case { int in, stored; } cases[] = {{120, 80}, {100, 100}, {101, 80}, {0, 0}, {-5, -5}, {30, 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(conv.SetJpegQuality(c.in), 0u);
        EXPECT_EQ(conv.JpegQuality(), c.stored);
    }
    std::vector<uint8_t> pic(64 * 64 * 3 / 2, 128);
    conv.SetJpegQuality(100);
    Buffer j(1 << 16, 1);
    ASSERT_EQ(conv.EncodeJpeg(3, pic.data(), pic.size(), 64, 64, &j.out), 0u);
    const JpegFile f = ParseJpeg(std::vector<uint8_t>(j.data.begin(), j.data.begin() + j.size));
    ASSERT_GE(f.segments.size(), 3u);
    // Byte 0 of the table segment is its identifier, so byte 1 is the first step. Quality 100
    // brings it down to 1, which shows that the stored value reaches the encoder.
    EXPECT_EQ(f.segments[2].body[1], 1);  // luminance DC step at quality 100
}

// An RGB32 picture's BMP carries its colours; packed 4:2:2 goes through the YV12 formula.
TEST_F(PictureConvertTest, Rgb32AndPackedPictures)
{
    const int w = 64, h = 32;
    std::vector<uint8_t> rgb(size_t(w) * h * 4);
    // The pattern also runs through every fourth byte, so the opaque alpha expected below can only
    // come from the conversion.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7 + 3);
    Buffer b(54 + rgb.size());
    ASSERT_EQ(conv.EncodeBmp(7, rgb.data(), rgb.size(), w, h, &b.out), 0u);
    CheckBmpHeader(b.data.data(), w, h);
    // Colours as they are; the fourth byte opaque.
    std::vector<uint8_t> opaque = rgb;
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 0xFF;
    EXPECT_TRUE(std::equal(opaque.begin(), opaque.end(), b.data.begin() + 54));
    EXPECT_EQ(conv.EncodeBmp(7, rgb.data(), rgb.size() - 1, w, h, &b.out), 0x80000003u);
    std::vector<uint8_t> px(rgb.size(), 0);
    // This call reports success as non-zero and failure as 0, the opposite of the converter's
    // methods.
    EXPECT_NE(ConvertToBmpData(px.data(), rgb.data(), rgb.size(), w, h, 7), 0);
    EXPECT_EQ(px, opaque);
    EXPECT_EQ(ConvertToBmpData(px.data(), rgb.data(), rgb.size(), w, h, 5), 0);

    // Packed U Y V Y: chroma from even rows only.
    std::vector<uint8_t> uyvy(size_t(w) * h * 2), yv12(size_t(w) * h * 3 / 2);
    const size_t luma = size_t(w) * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t Y = uint8_t(16 + (x * 3 + y * 5) % 220), U = uint8_t(60 + x + y), V = uint8_t(200 - x - 2 * y);
            uyvy[(size_t(y) * w + x) * 2 + 1] = Y;
            // Two neighbouring pixels share one U and one V: U travels with the even column and V
            // with the odd one.
            uyvy[(size_t(y) * w + x) * 2] = (x % 2 == 0) ? U : V;
            yv12[size_t(y) * w + x] = Y;
            if (y % 2 == 0 && x % 2 == 0) {
                yv12[luma * 5 / 4 + size_t(y / 2) * (w / 2) + x / 2] = U;
                // V is taken at column x + 1, where the packed pair carries it. Chroma differs
                // from row to row here, so averaging two rows instead of dropping the odd one
                // would fail the comparison.
                yv12[luma + size_t(y / 2) * (w / 2) + x / 2] = uint8_t(200 - (x + 1) - 2 * y);
            }
        }
    Buffer p(54 + luma * 4);
    ASSERT_EQ(conv.EncodeBmp(1, uyvy.data(), uyvy.size(), w, h, &p.out), 0u);
    CheckBmpPixels(p.data.data() + 54, yv12, w, h);
    // The port API's packed copy takes 96..3840 wide pictures only.
    EXPECT_EQ(ConvertToBmpData(px.data(), uyvy.data(), uyvy.size(), w, h, 1), 0);
    // A packed field is not doubled and fails.
    std::vector<uint8_t> field(704 * 288 * 2, 128);
    // The buffer would hold even the doubled picture, so the refusal cannot be for lack of space.
    Buffer fb(54 + 704 * 576 * 4);
    EXPECT_EQ(conv.EncodeBmp(1, field.data(), field.size(), 704, 288, &fb.out), 0x80000003u);
}

// Writes that come up short are failures, for both file kinds.
TEST_F(PictureConvertTest, ShortFileWritesFail)
{
    // Static because the lambdas below must convert to plain function pointers and so cannot
    // capture; the forked child sees the same data.
    static std::vector<uint8_t> pic;
    pic = LoadYV12(352, 288);
    ASSERT_FALSE(pic.empty());
    CPictureConvert c;
    // Linux's /dev/full opens normally but fails every write with no space left, so the error
    // comes from writing and not from opening.
    EXPECT_EQ(c.SaveBmpFile(3, pic.data(), pic.size(), 352, 288, "/dev/full"), 0x8000000du);
    EXPECT_EQ(c.SaveJpegFile(3, pic.data(), pic.size(), 352, 288, "/dev/full"), 0x8000000du);
    const std::string path = dir + "/short";
    auto bmp = [](const char* p) { return CPictureConvert().SaveBmpFile(3, pic.data(), pic.size(), 352, 288, p); };
    auto jpg = [](const char* p) { return CPictureConvert().SaveJpegFile(3, pic.data(), pic.size(), 352, 288, p); };
    EXPECT_EQ(WithFileSizeLimit(30, bmp, path.c_str()), 0x8000000du);       // inside the headers
    EXPECT_EQ(WithFileSizeLimit(100000, bmp, path.c_str()), 0x8000000du);   // inside the pixels
    EXPECT_EQ(WithFileSizeLimit(1000, jpg, path.c_str()), 0x8000000du);
    // The control case: 1048576 bytes are more than the 405558 needed, so the failures above come
    // from the limit and not from running in a child.
    EXPECT_EQ(WithFileSizeLimit(1 << 20, bmp, path.c_str()), 0u);
}

// Snapshots are written through the engine's file layer: a file the engine
// holds open (a recording being played) is refused and keeps its bytes.
TEST_F(PictureConvertTest, SnapshotOntoAFileTheEngineHoldsIsRefused)
{
    const std::vector<uint8_t> pic = LoadYV12(352, 288);
    ASSERT_FALSE(pic.empty());
    const std::string path = dir + "/held.rec";
    const std::string text = "a recording being played";
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    OS_FILE held = OS_OpenFile(path.c_str(), 1);
    ASSERT_NE(held, nullptr);
    CPictureConvert conv;
    // The same codes as for a directory that does not exist: the refusal is a failed open, before
    // anything could be truncated.
    EXPECT_EQ(conv.SaveBmpFile(3, pic.data(), pic.size(), 352, 288, path.c_str()), 0x80000005u);
    EXPECT_EQ(conv.SaveJpegFile(3, pic.data(), pic.size(), 352, 288, path.c_str()), 0x80000008u);
    char back[64] = {};
    // Reads through the handle opened before the refused saves, so it shows that the held file
    // kept both its length and its content.
    EXPECT_EQ(OS_ReadFile(held, sizeof(back), back), text.size());
    EXPECT_EQ(std::string(back, text.size()), text);
    OS_CloseFile(held);
    // Let go of, the same path takes the snapshot.
    EXPECT_EQ(conv.SaveBmpFile(3, pic.data(), pic.size(), 352, 288, path.c_str()), 0u);
}

TEST_F(PictureConvertTest, PadYV12HeightRepeatsEdgeLines)
{
    // The function is given the padded height, 16 here, and works out the source height as 8 less.
    const int w = 16, h = 8, nh = h + 8;
    std::vector<uint8_t> src(size_t(w) * h * 3 / 2), dst(size_t(w) * nh * 3 / 2, 0);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i);
    PadYV12Height(src.data(), dst.data(), w, nh);
    auto row = [&](const std::vector<uint8_t>& v, size_t plane, int pw, int r) {
        return std::vector<uint8_t>(v.begin() + plane + size_t(r) * pw, v.begin() + plane + size_t(r + 1) * pw);
    };
    // Four copies of the first line go above and four of the last below. Chroma has half the
    // lines, so it gets two of each.
    const int lumaRows[nh] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7};
    for (int r = 0; r < nh; ++r)
        EXPECT_EQ(row(dst, 0, w, r), row(src, 0, w, lumaRows[r])) << r;
    const int chromaRows[nh / 2] = {0, 0, 0, 1, 2, 3, 3, 3};
    for (int p = 0; p < 2; ++p) {
        // Both chroma planes start at different offsets in source and destination, as each follows
        // a luma plane of its own height.
        const size_t s = size_t(w) * h * (p ? 5 : 4) / 4, d = size_t(w) * nh * (p ? 5 : 4) / 4;
        for (int r = 0; r < nh / 2; ++r)
            EXPECT_EQ(row(dst, d, w / 2, r), row(src, s, w / 2, chromaRows[r])) << p << " " << r;
    }
    std::vector<uint8_t> untouched(dst.size(), 0x55);
    // A target of 7 lines is less than the padding alone, so nothing may be written.
    PadYV12Height(src.data(), untouched.data(), w, 7);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t v) { return v == 0x55; }));
}

TEST_F(PictureConvertTest, EffectForwarders)
{
    std::vector<uint8_t> pic(32 * 32 * 3 / 2, 16);
    uint8_t* y = pic.data();
    EXPECT_EQ(conv.AdjustColor(0.5f, 0.5f, 0.5f, 0.5f, 1024, nullptr, y, y), 0x80000008u);
    // The second and third pointers are the chroma planes of a 32x32 picture: 1024 bytes of luma,
    // then 256 for the first of them.
    EXPECT_EQ(conv.AdjustColor(2.0f, 0.5f, 0.5f, 0.5f, 1024, y, y + 1024, y + 1280), 0u);
    EXPECT_EQ(conv.Sharpen(nullptr, 32, 32, 3), 0x80000008u);
    EXPECT_EQ(conv.Sharpen(y, 32, 32, 3), 0u);
    EXPECT_EQ(conv.Filter(nullptr, 32, 32), 0x80000008u);
    EXPECT_EQ(conv.Filter(y, 24, 32), 0x80000008u);
    // Neither the sharpening of a flat picture nor the refused filter call changed the first
    // sample; the accepted call below turns it from 16 to 0. The checks share one buffer, so their
    // order matters.
    EXPECT_EQ(pic[0], 16);
    EXPECT_EQ(conv.Filter(y, 32, 32), 0u);
    EXPECT_EQ(pic[0], 0);
    // 32 * 32 * 3 / 8 = 384 bytes is a 16x16 picture with its chroma.
    std::vector<uint8_t> half(32 * 32 * 3 / 8);
    EXPECT_EQ(conv.HalfScaleYV12(pic.data(), half.data(), 24, 32), 0x80000008u);
    EXPECT_EQ(conv.HalfScaleYV12(nullptr, half.data(), 32, 32), 0x80000008u);
    EXPECT_EQ(conv.HalfScaleYV12(pic.data(), half.data(), 32, 32), 0u);
}

// A JPEG snapshot shows the colours of the BMP snapshot of the same picture, and of
// FFmpeg's JPEG of it, as libjpeg-turbo's djpeg reads them (the port API's conversion alike): the video-range planes are
// expanded to full range before encoding, so black is black and red is red.
TEST_F(PictureConvertTest, JpegColoursMatchTheBmpAndFfmpegsJpeg)
{
    struct Colour { const char* name; uint8_t y, u, v; } colours[] = {
        {"black", 16, 128, 128}, {"white", 235, 128, 128}, {"grey", 126, 128, 128},
        {"red", 81, 90, 240},    {"green", 145, 54, 34},   {"blue", 41, 240, 110},
        {"yellow", 210, 16, 146}, {"dark red", 50, 110, 180},
    };
    const int count = int(sizeof colours / sizeof colours[0]);
    // One flat column 32 wide per colour, whole blocks of the encoder, so that
    // quantisation leaves each cell's middle as it was.
    const int w = 32 * count, h = 64;  // the port API takes 64 lines and more
    const size_t luma = size_t(w) * h;
    // Built in FFmpeg's plane order, U before V. The converter's copy below swaps the two chroma
    // planes, so both encoders start from the same colours.
    std::vector<uint8_t> i420(luma * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour& c = colours[x / 32];
            i420[size_t(y) * w + x] = c.y;
            if (y % 2 == 0 && x % 2 == 0) {
                i420[luma + size_t(y / 2) * (w / 2) + x / 2] = c.u;
                i420[luma * 5 / 4 + size_t(y / 2) * (w / 2) + x / 2] = c.v;
            }
        }
    std::vector<uint8_t> yv12(i420.begin(), i420.begin() + long(luma));
    yv12.insert(yv12.end(), i420.begin() + long(luma * 5 / 4), i420.end());
    yv12.insert(yv12.end(), i420.begin() + long(luma), i420.begin() + long(luma * 5 / 4));

    Buffer bmp(54 + luma * 4);
    ASSERT_EQ(conv.EncodeBmp(3, yv12.data(), yv12.size(), w, h, &bmp.out), 0u);
    const std::string ours = dir + "/ours.jpg", theirs = dir + "/theirs.jpg", raw = dir + "/in.yuv";
    ASSERT_EQ(conv.SaveJpegFile(3, yv12.data(), yv12.size(), w, h, ours.c_str()), 0u);
    // The port API's conversion encodes the same way.
    std::vector<char> portJpeg(luma * 2);
    int portLength = 0;
    ASSERT_EQ(Vcx_ConvertToJpeg(reinterpret_cast<char*>(yv12.data()), int(yv12.size()), w, h, 3, portJpeg.data(),
                                int(portJpeg.size()), &portLength),
              1);
    const std::string port = dir + "/port.jpg";
    WriteFile(port, std::vector<uint8_t>(portJpeg.begin(), portJpeg.begin() + portLength));
    WriteFile(raw, i420);
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + std::to_string(w) + "x" +
                         std::to_string(h) + " -i '" + raw + "' -frames:v 1 -q:v 2 '" + theirs + "'"),
              0);
    for (const std::string& jpg : {ours, port, theirs}) {
        ASSERT_EQ(RunCommand("djpeg -pnm -outfile '" + jpg + ".ppm' '" + jpg + "'"), 0) << jpg;
        const std::vector<uint8_t> rgb = ReadPpm(jpg + ".ppm", w, h);
        ASSERT_FALSE(rgb.empty()) << jpg;
        for (int k = 0; k < count; ++k) {
            const size_t at = size_t(16) * w + size_t(32 * k + 16);  // inside the block
            const uint8_t* b = &bmp.data[54 + at * 4];                // blue, green, red
            const uint8_t* j = &rgb[at * 3];                         // red, green, blue
            // The index 2 - ch turns the BMP's blue-first order into the PPM's red-first one. The
            // tolerance of 4 takes in rounding differences, such as white being 253 in the BMP but
            // 255 at full range.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_LE(std::abs(int(j[ch]) - int(b[2 - ch])), 4)
                    << jpg << " " << colours[k].name << " channel " << ch << ": " << int(j[ch]) << " against "
                    << int(b[2 - ch]);
        }
    }
}
