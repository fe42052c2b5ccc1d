// Merging through the CLIPLIB_ functions, over recordings of every kind the
// engine opens as a file: three of each merge into an MP4 that ffprobe reads
// as one, whose pictures decode equal to the sources' one by one, at times
// that run on without gaps or repeats across the joins, with sound as long
// as the pictures. Files that cannot share one track are refused, and a
// damaged result is never reported as done.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "CliplibTestSupport.h"

namespace {

std::string CopyFixture(const std::string& name)
{
    return std::string(SUITE_FIXTURE_DIR) + "/cliplib-copy/" + name;
}

// The pictures of the maker's test recordings: the first of the x264 fixture.
std::vector<std::string> FixturePictures(int from, int count)
{
    // Decoded once, on the first call, and shared by the later ones.
    static const cl::Decoded all = cl::DecodeArg("-r 25 -i '" + cl::Fixture("ten.264") + "'");
    // A fixture that is too short gives an empty list, so the comparison of digests fails instead
    // of reading past the end.
    if ((size_t)(from + count) > all.md5.size())
        return {};
    return std::vector<std::string>(all.md5.begin() + from, all.md5.begin() + from + count);
}

// The digests of all the files stand in one list, in the order of paths, so that it can be
// compared directly with the decoded merge.
struct Inputs {
    std::vector<std::string> paths;
    std::vector<std::string> md5; // every picture of the files in order
};

// make runs inside the test, because the generated recordings need that round's temporary folder.
struct MergeCase {
    const char* what;
    std::function<Inputs(gs::TempDir&)> make;
};

// Takes three numbered fixtures, such as gop25-1.mpg to gop25-3.mpg, and decodes each source to
// get the expected digests. ts chooses the decoding helper used for transport streams.
Inputs FfmpegMade(const char* stem, const char* ext, bool ts)
{
    Inputs in;
    for (int i = 1; i <= 3; ++i) {
        in.paths.push_back(CopyFixture(std::string(stem) + "-" + std::to_string(i) + ext));
        const cl::Decoded d = ts ? cl::Decode(in.paths.back(), true) : cl::DecodeFile(in.paths.back());
        in.md5.insert(in.md5.end(), d.md5.begin(), d.md5.end());
    }
    return in;
}

const MergeCase kMergeCases[] = {
    {"x264 defaults (B pyramid) with AAC, transport streams", [](gs::TempDir&) { return FfmpegMade("bpyramid", ".ts", true); }},
    {"x264 with a key picture a second and MP2, program streams", [](gs::TempDir&) { return FfmpegMade("gop25", ".mpg", false); }},
    {"MPEG-4 with B pictures and MP2, transport streams", [](gs::TempDir&) { return FfmpegMade("mpeg4", ".ts", true); }},
    {"the maker's group stream with G.711",
     [](gs::TempDir& dir) {
         // Each recording begins again at the fixture's first picture, so the expected list is its
         // first 100, then its first 60, then its first 40 digests: 200 in all.
         Inputs in;
         in.paths = {cl::MakeMaker(dir, "a.mp4", 100, 5000, gs::kRecorderClock), cl::MakeMaker(dir, "b.mp4", 60, 100, 64000),
                     cl::MakeMaker(dir, "c.mp4", 40, 77777, 0x00123456)};
         for (int n : {100, 60, 40}) {
             const std::vector<std::string> m = FixturePictures(0, n);
             in.md5.insert(in.md5.end(), m.begin(), m.end());
         }
         return in;
     }},
    {"the maker's program streams with MP2",
     [](gs::TempDir& dir) {
         // Here the expected digests come from decoding the generated files themselves, 60 + 90 +
         // 45 = 195 pictures.
         Inputs in;
         in.paths = {cl::MakePs(dir, "a.mpg", 60, 1000, 45000, 36000000), cl::MakePs(dir, "b.mpg", 90, 70000, 900000, 36060000),
                     cl::MakePs(dir, "c.mpg", 45, 300, 4500, 40000000)};
         for (const std::string& p : in.paths) {
             const std::vector<std::string> m = cl::Decode(p).md5;
             in.md5.insert(in.md5.end(), m.begin(), m.end());
         }
         return in;
     }},
};

// Hashes the sources, merges them, then compares the result's pictures, times and lengths with the
// sources and hashes those again to show that merging left them unchanged.
TEST(CliplibCopy, ThreeOfEachKindMergeIntoOneMp4)
{
    for (const MergeCase& c : kMergeCases) {
        SCOPED_TRACE(c.what);
        gs::TempDir dir;
        const Inputs in = c.make(dir);
        ASSERT_EQ(in.paths.size(), 3u);
        ASSERT_FALSE(in.md5.empty());
        std::vector<std::string> before;
        for (const std::string& p : in.paths)
            before.push_back(cl::FileMd5(p));
        const std::string out = dir.File("merged.mp4");
        cl::Handle h;
        // The same 0 and 1000 go with files of different lengths, yet the checks below expect
        // every picture of each file.
        for (const std::string& p : in.paths)
            ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, p.c_str(), 0, 1000), CLIPLIB_OK) << p;
        ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, out.c_str()), CLIPLIB_OK);
        uint32_t percent = 0;
        EXPECT_EQ(CLIPLIB_GetPercent(h.h, &percent), CLIPLIB_OK);
        EXPECT_EQ(percent, 100u);

        // The MP4 reader of libavformat goes by a list of names, so mp4 is searched for within it.
        EXPECT_NE(cl::FormatName(out).find("mp4"), std::string::npos) << cl::FormatName(out);
        const cl::Decoded d = cl::DecodeFile(out);
        EXPECT_EQ(d.errors, "");
        EXPECT_EQ(d.md5, in.md5);
        const std::vector<double> t = cl::FrameTimes(out);
        ASSERT_EQ(t.size(), in.md5.size());
        // At 25 pictures a second the step is 0.04 s. A repeated time at a join would give 0 and a
        // missing picture 0.08, both far outside the tolerance.
        for (size_t i = 1; i < t.size(); ++i)
            ASSERT_NEAR(t[i] - t[i - 1], 0.04, 0.0015) << "picture " << i;
        const double video = cl::StreamSeconds(out, "v"), audio = cl::StreamSeconds(out, "a");
        // 200 pictures must last 8 s. Sound gets a wider margin, since its frames needn't end
        // where a picture does.
        EXPECT_NEAR(video, in.md5.size() * 0.04, 0.002);
        EXPECT_NEAR(audio, video, 0.1);
        for (size_t i = 0; i < in.paths.size(); ++i)
            EXPECT_EQ(cl::FileMd5(in.paths[i]), before[i]) << in.paths[i];
    }
}

// The refusal must come from adding the file, before any merge is started.
TEST(CliplibCopy, FilesThatCannotShareATrackAreRefusedBeforeAnythingIsWritten)
{
    gs::TempDir dir;
    const std::string first = CopyFixture("bpyramid-1.ts");
    const std::string out = dir.File("joined.mp4");
    // The last case differs in more than one respect, and the result must name the picture size.
    struct Case {
        const char* what;
        std::string path;
        uint32_t result;
    } cases[] = {
        {"another video codec", CopyFixture("mpeg4-1.ts"), CLIPLIB_ERR_VIDEO_CODEC},
        {"another picture size", CopyFixture("size-176x144.ts"), CLIPLIB_ERR_PICTURE_SIZE},
        {"another sound codec", CopyFixture("gop25-2.mpg"), CLIPLIB_ERR_AUDIO_CODEC},
        {"the maker's pictures of another size and codec", cl::MakeMaker(dir, "m.mp4", 40), CLIPLIB_ERR_PICTURE_SIZE},
    };
    cl::Handle h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the list each round leaves the first recording as the only one that the next
        // file is compared with.
        ASSERT_EQ(CLIPLIB_ClearMergeList(h.h), CLIPLIB_OK);
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, first.c_str(), 0, 10000), CLIPLIB_OK);
        EXPECT_EQ((uint32_t)CLIPLIB_AddToMergeList(h.h, c.path.c_str(), 0, 1000), c.result);
        // The one name in the folder is m.mp4, made while the table was built, so neither a target
        // nor a temporary file has appeared.
        EXPECT_EQ(cl::FolderNames(cl::FolderOf(out)).size(), 1u);
    }
    // What was accepted still merges on its own.
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, CopyFixture("bpyramid-2.ts").c_str(), 0, 6000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, out.c_str()), CLIPLIB_OK);
    // The list still held the first recording from the last round and the refused file added
    // nothing: 250 + 150 = 400 pictures.
    EXPECT_EQ(cl::FrameTimes(out).size(), 250u + 150u);
}

// The hook damages what is written; the check of the written file must see
// it, leave no file behind and keep any old target.
TEST(CliplibCopy, ADamagedResultIsAFailureNeverDone)
{
    gs::TempDir dir;
    const std::string a = CopyFixture("gop25-1.mpg"), b = CopyFixture("gop25-3.mpg");
    const std::string out = dir.File("merged.mp4"), clip = dir.File("clip.mp4");
    // An old clip of 100 known bytes covers the case of an existing target, while merged.mp4
    // covers that of none.
    gs::WriteFileBytes(clip, gs::Bytes(100, 7));
    cl::Handle h;
    // CheckWrittenCopy carries out the truncation itself, halving the file before it reads it
    // back.
    for (const char* damage : {"drop-picture", "truncate"}) {
        SCOPED_TRACE(damage);
        // The variable changes between calls in one process, so this test relies on the library
        // noticing a new value on later runs.
        setenv("CLIPLIB_TEST_DAMAGE", damage, 1);
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, a.c_str(), 0, 10000), CLIPLIB_OK);
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, b.c_str(), 0, 4000), CLIPLIB_OK);
        EXPECT_EQ((uint32_t)CLIPLIB_MergeFileInList(h.h, out.c_str()), CLIPLIB_ERR_CHECK);
        uint32_t percent = 0;
        EXPECT_EQ(CLIPLIB_GetPercent(h.h, &percent), CLIPLIB_OK);
        // A caller that watches only the percentage must not take the failed merge for a finished
        // one.
        EXPECT_LT(percent, 100u);
        EXPECT_EQ((uint32_t)CLIPLIB_Clip(h.h, a.c_str(), 3000, 8000, clip.c_str()), CLIPLIB_ERR_CHECK);
        unsetenv("CLIPLIB_TEST_DAMAGE");
        EXPECT_FALSE(cl::Exists(out));
        EXPECT_EQ(gs::ReadFile(clip), gs::Bytes(100, 7));
        // Only the old clip.mp4 remains; a leftover temporary file would make the count 2.
        EXPECT_EQ(cl::FolderNames(cl::FolderOf(out)).size(), 1u);
    }
    // Undamaged, the same calls succeed.
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, a.c_str(), 0, 10000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, b.c_str(), 0, 4000), CLIPLIB_OK);
    EXPECT_EQ(CLIPLIB_MergeFileInList(h.h, out.c_str()), CLIPLIB_OK);
    // clip.mp4 still exists here, so this also shows that an existing file is accepted as the
    // target.
    EXPECT_EQ(CLIPLIB_Clip(h.h, a.c_str(), 3000, 8000, clip.c_str()), CLIPLIB_OK);
}

} // namespace
