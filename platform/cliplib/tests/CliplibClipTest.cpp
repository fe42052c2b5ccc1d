// Clipping through CLIPLIB_Clip, over recordings of every kind the engine
// opens as a file: 3 to 8 s of 10 s begins with the key picture at or
// before 3 s and ends with the picture at 8 s, decoding without an error to
// the source's pictures; the whole range keeps the whole file; a transport
// stream clipped into one holds nothing but its packets.
#include <gtest/gtest.h>

#include <functional>

#include "CliplibTestSupport.h"

namespace {

std::string CopyFixture(const std::string& name)
{
    return std::string(SUITE_FIXTURE_DIR) + "/cliplib-copy/" + name;
}

struct ClipCase {
    const char* what;
    std::function<std::string(gs::TempDir&)> source;
    std::function<std::vector<std::string>(const std::string&)> pictures; // the source's, decoded
    int key;                                                             // picture at or before 3 s
};

std::vector<std::string> TsPictures(const std::string& p) { return cl::Decode(p, true).md5; }
std::vector<std::string> FilePictures(const std::string& p) { return cl::DecodeFile(p).md5; }
std::vector<std::string> MakerPsPictures(const std::string& p) { return cl::Decode(p).md5; }
std::vector<std::string> FixturePictures(const std::string&)
{
    return cl::DecodeArg("-r 25 -i '" + cl::Fixture("ten.264") + "'").md5;
}

const ClipCase kCases[] = {
    {"x264 defaults (B pyramid, one key picture), transport stream",
     [](gs::TempDir&) { return CopyFixture("bpyramid-1.ts"); }, TsPictures, 0},
    {"x264 with a key picture a second, program stream", [](gs::TempDir&) { return CopyFixture("gop25-1.mpg"); },
     FilePictures, 75},
    {"MPEG-4 with B pictures, transport stream", [](gs::TempDir&) { return CopyFixture("mpeg4-1.ts"); }, TsPictures,
     72},
    {"x264 baseline, key pictures 1.2 s apart, transport stream", [](gs::TempDir&) { return cl::Fixture("ten.ts"); },
     TsPictures, 60},
    {"the maker's group stream", [](gs::TempDir& dir) { return cl::MakeMaker(dir, "ten.mp4"); }, FixturePictures, 60},
    {"the maker's program stream", [](gs::TempDir& dir) { return cl::MakePs(dir, "ten.mpg"); }, MakerPsPictures, 60},
};

TEST(CliplibClip, ThreeToEightSecondsStartAtTheKeyPictureBeforeAndEndAtEight)
{
    for (const ClipCase& c : kCases) {
        SCOPED_TRACE(c.what);
        gs::TempDir dir;
        const std::string src = c.source(dir);
        const std::string before = cl::FileMd5(src);
        const std::vector<std::string> pictures = c.pictures(src);
        ASSERT_EQ(pictures.size(), 250u);
        cl::Handle h;
        const std::string out = dir.File("clip.mp4");
        ASSERT_EQ(CLIPLIB_Clip(h.h, src.c_str(), 3000, 8000, out.c_str()), CLIPLIB_OK);
        uint32_t percent = 0;
        EXPECT_EQ(CLIPLIB_GetPercent(h.h, &percent), CLIPLIB_OK);
        EXPECT_EQ(percent, 100u);
        const cl::Decoded d = cl::DecodeFile(out);
        EXPECT_EQ(d.errors, "");
        // From the key picture on, one by one, to the picture at 8 s (frame
        // 200) or one frame either side.
        ASSERT_GE(d.md5.size(), size_t(200 - c.key));
        ASSERT_LE(d.md5.size(), size_t(202 - c.key));
        EXPECT_TRUE(std::equal(d.md5.begin(), d.md5.end(), pictures.begin() + c.key));
        EXPECT_EQ(cl::FrameTimes(out).size(), d.md5.size());

        // The whole range as a player gives it: the last picture's second.
        const std::string whole = dir.File("whole.mp4");
        ASSERT_EQ(CLIPLIB_Clip(h.h, src.c_str(), 0, 9000, whole.c_str()), CLIPLIB_OK);
        const cl::Decoded w = cl::DecodeFile(whole);
        EXPECT_EQ(w.errors, "");
        EXPECT_EQ(w.md5, pictures);
        EXPECT_EQ(cl::FileMd5(src), before);
    }
}

TEST(CliplibClip, ATransportStreamClipHoldsOnlyItsPackets)
{
    gs::TempDir dir;
    const std::string src = CopyFixture("bpyramid-1.ts");
    const std::string out = dir.File("clip.ts");
    cl::Handle h;
    ASSERT_EQ(CLIPLIB_Clip(h.h, src.c_str(), 3000, 8000, out.c_str()), CLIPLIB_OK);
    const gs::Bytes bytes = gs::ReadFile(out);
    ASSERT_GE(bytes.size(), 188u * 10);
    EXPECT_EQ(bytes.size() % 188, 0u);
    for (size_t at = 0; at < bytes.size(); at += 188)
        ASSERT_EQ(bytes[at], 0x47) << "packet at " << at;
    const cl::Decoded d = cl::Decode(out, true);
    EXPECT_EQ(d.errors, "");
    EXPECT_EQ(d.md5.size(), 201u);
}

// Snipper keeps its handle until the process ends: no thread of a clip
// outlives its call; the progress of the next call is its own.
TEST(CliplibClip, AHandleKeptForTheWholeRunKeepsNoThread)
{
    gs::TempDir dir;
    const std::string src = cl::MakePs(dir, "ten.mpg");
    static const CLIPLIB_HANDLE kept = CLIPLIB_CreateHandle();
    ASSERT_NE(kept, nullptr);
    for (const char* name : {"first.mp4", "second.mp4"}) {
        ASSERT_EQ(CLIPLIB_Clip(kept, src.c_str(), 2000, 5000, dir.File(name).c_str()), CLIPLIB_OK);
        uint32_t percent = 0;
        EXPECT_EQ(CLIPLIB_GetPercent(kept, &percent), CLIPLIB_OK);
        EXPECT_EQ(percent, 100u);
        EXPECT_EQ(cl::FrameTimes(dir.File(name)).size(), 125u - 30 + 1);
    }
}

} // namespace
