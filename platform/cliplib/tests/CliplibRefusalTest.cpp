// What Cliplib refuses, with non-zero and nothing written: sources that are
// not recordings it can use, targets it cannot or must not write. And a
// recording cut short in mid-frame, which merges and clips up to its last
// whole frame.
#include <gtest/gtest.h>

#include "CliplibTestSupport.h"
#include "NoPermissionOverride.h"

namespace {

struct Files {
    gs::TempDir dir;
    std::string ps, maker, mpeg4Maker, garbage, locked, folder, missing;
    Files()
    {
        ps = cl::MakePs(dir, "first.mpg", 40);
        maker = cl::MakeMaker(dir, "maker.mp4", 40);
        mpeg4Maker = cl::MakeMaker(dir, "mpeg4.mp4", 40, 10, 64000, 3);
        garbage = dir.File("garbage.mp4");
        gs::Bytes junk(20000);
        uint32_t x = 12345;
        for (uint8_t& b : junk) {
            x = x * 1103515245u + 12345u;
            b = (uint8_t)(x >> 24);
        }
        gs::WriteFileBytes(garbage, junk);
        locked = cl::MakePs(dir, "locked.mpg", 40);
        chmod(locked.c_str(), 0);
        folder = dir.File("folder.mpg");
        mkdir(folder.c_str(), 0755);
        missing = dir.File("missing.mpg");
    }
    ~Files() { rmdir(folder.c_str()); }
};

TEST(CliplibRefusal, SourcesThatCannotJoinOrBeClipped)
{
    Files f;
    NoPermissionOverride noOverride;
    struct Case {
        const char* what;
        std::string path;
        bool clipRefused; // a file of another codec clips on its own
    } cases[] = {
        {"another codec than the first", f.mpeg4Maker, false},
        {"another sound than the first", f.maker, false},
        {"missing", f.missing, true},
        {"mode 000", f.locked, true},
        {"folder", f.folder, true},
        {"headerless garbage", f.garbage, true},
    };
    cl::Handle h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(CLIPLIB_ClearMergeList(h.h), CLIPLIB_OK);
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, f.ps.c_str(), 0, 1000), CLIPLIB_OK);
        EXPECT_NE(CLIPLIB_AddToMergeList(h.h, c.path.c_str(), 0, 1000), CLIPLIB_OK);
        // The refused file is not in the list: the merge holds the first only.
        const std::string merged = f.dir.File(std::string("merged-") + c.what);
        ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, merged.c_str()), CLIPLIB_OK);
        EXPECT_EQ(cl::FrameTimes(merged).size(), 40u);

        const std::string clipped = f.dir.File(std::string("clip-") + c.what);
        if (c.clipRefused) {
            EXPECT_NE(CLIPLIB_Clip(h.h, c.path.c_str(), 0, 1000, clipped.c_str()), CLIPLIB_OK);
            EXPECT_FALSE(cl::Exists(clipped));
        }
    }
    // Nothing else was left in the folder.
    for (const std::string& n : cl::FolderNames(cl::FolderOf(f.ps)))
        EXPECT_EQ(n.find(".cliplib"), std::string::npos) << n;
}

TEST(CliplibRefusal, TargetsThatMustNotOrCannotBeWritten)
{
    Files f;
    const std::string second = cl::MakePs(f.dir, "second.mpg", 30, 5000, 900000);
    const std::string readOnly = f.dir.File("readonly");
    mkdir(readOnly.c_str(), 0555);
    const std::string link = f.dir.File("link.mpg");
    symlink(f.ps.c_str(), link.c_str());
    const std::string folderOfPs = cl::FolderOf(f.ps);
    const std::string psName = f.ps.substr(folderOfPs.size() + 1);
    const gs::Bytes psBefore = gs::ReadFile(f.ps);

    NoPermissionOverride noOverride;
    const std::string targets[] = {
        readOnly + "/out.mp4",                      // a folder that cannot be written
        f.dir.File("no-such-folder") + "/out.mp4", // a folder that is not there
        f.ps,                                       // a source
        link,                                       // a source through a link
        folderOfPs + "/./" + psName,                // a source spelt another way
        f.folder,                                   // a folder
    };
    cl::Handle h;
    for (const std::string& t : targets) {
        SCOPED_TRACE(t);
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, f.ps.c_str(), 0, 1000), CLIPLIB_OK);
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, second.c_str(), 0, 1000), CLIPLIB_OK);
        EXPECT_NE(CLIPLIB_MergeFileInList(h.h, t.c_str()), CLIPLIB_OK);
        EXPECT_NE(CLIPLIB_Clip(h.h, f.ps.c_str(), 0, 1000, t.c_str()), CLIPLIB_OK);
        EXPECT_EQ(gs::ReadFile(f.ps), psBefore);
        EXPECT_TRUE(cl::FolderNames(readOnly).empty());
    }
    for (const std::string& n : cl::FolderNames(folderOfPs))
        EXPECT_EQ(n.find(".cliplib"), std::string::npos) << n;
    unlink(link.c_str());
    rmdir(readOnly.c_str());
}

TEST(CliplibRefusal, ARecordingCutShortInMidFrameGivesItsWholeFrames)
{
    gs::TempDir dir;
    const gs::Bytes full = cl::PsBytes(60, 1000, 45000, 36000000);
    const gs::Bytes upTo50 = cl::PsBytes(50, 1000, 45000, 36000000);
    // Cut inside picture 50, well past its first bytes.
    const std::string cut = dir.File("cut.mpg");
    ASSERT_TRUE(gs::WriteFileBytes(cut, gs::Bytes(full.begin(), full.begin() + upTo50.size() + 200)));
    const std::string other = cl::MakePs(dir, "other.mpg", 30, 9000, 900000);
    const int cutFrames = cl::ReadWithEngine(cut).video;
    EXPECT_GE(cutFrames, 50);
    EXPECT_LE(cutFrames, 51);

    cl::Handle h;
    const std::string merged = dir.File("merged.mp4"), clipped = dir.File("clipped.mp4");
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, cut.c_str(), 0, 2000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, other.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, merged.c_str()), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_Clip(h.h, cut.c_str(), 0, 10000, clipped.c_str()), CLIPLIB_OK);
    // The cut may leave the small picture after the 50th whole; either way the
    // outputs hold exactly the pictures that are whole in the cut file.
    EXPECT_EQ(cl::FrameTimes(merged).size(), size_t(cutFrames + 30));
    EXPECT_EQ(cl::FrameTimes(clipped).size(), size_t(cutFrames));
    const cl::Decoded m = cl::DecodeFile(merged), c = cl::DecodeFile(clipped);
    EXPECT_EQ(m.errors, "");
    EXPECT_EQ(c.errors, "");
    // The pictures are the whole recording's first ones, then the other's.
    const std::string whole = dir.File("whole.mpg");
    ASSERT_TRUE(gs::WriteFileBytes(whole, full));
    std::vector<std::string> expected = cl::Decode(whole).md5;
    ASSERT_EQ(expected.size(), 60u);
    expected.resize(size_t(cutFrames));
    EXPECT_EQ(c.md5, expected);
    const std::vector<std::string> otherMd5 = cl::Decode(other).md5;
    expected.insert(expected.end(), otherMd5.begin(), otherMd5.end());
    EXPECT_EQ(m.md5, expected);
}

} // namespace
