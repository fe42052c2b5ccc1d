/*
 * Exercises the OS_ file calls on real files: what each open mode creates, truncates and permits,
 * which opens exclude each other, how bad arguments are reported, and seeking past 4 GiB. Each
 * test gets its own temporary folder, and files named through Path are deleted with it. The calls
 * report failure differently: a null handle from open, 0 from read, write and close, and -1 from
 * seek and size on a null handle.
 */
#include "os/OsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Owns the temporary folder. Path must be used for each file made in it, because TearDown deletes
// just the recorded names.
class OsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/vc_osfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // Files go first, since rmdir removes only an empty folder. A recorded name that was never
        // created just makes remove fail, which is ignored.
        for (const std::string& f : m_made)
            std::remove(f.c_str());
        rmdir(m_dir.c_str());
    }
    // Records the name without creating the file, so it also serves for files that must be
    // missing.
    std::string Path(const char* name)
    {
        m_made.push_back(m_dir + "/" + name);
        return m_made.back();
    }
    static void Write(const std::string& p, const std::string& content)
    {
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the next open.
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string Read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_dir;
    std::vector<std::string> m_made;
};

// One row of the mode table: what an open with this mode does and what the handle then allows.
struct ModeCase {
    int mode;
    bool opensMissing;  // creates a missing file
    bool truncates;
    bool canRead, canWrite;
};

} // namespace

TEST_F(OsFile, OpenModeTable)
{
    // Modes 0, 7 and -3 behave like 1: open an existing file, read only. Modes 2 and 4 truncate,
    // while 5 and 6 create a missing file but keep existing content.
    const ModeCase cases[] = {
        {1, false, false, true, false}, {2, true, true, false, true},  {3, false, false, true, true},
        {4, true, true, true, true},    {5, true, false, false, true}, {6, true, false, true, true},
        {7, false, false, true, false}, {0, false, false, true, false}, {-3, false, false, true, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // Adding 10 keeps the minus sign of mode -3 out of the name: it becomes missing7.
        const std::string missing = Path(("missing" + std::to_string(c.mode + 10)).c_str());
        OS_FILE f = OS_OpenFile(missing.c_str(), c.mode);
        EXPECT_EQ(f != nullptr, c.opensMissing);
        if (f) {
            EXPECT_NE(OS_CloseFile(f), 0);
        }

        const std::string existing = Path(("existing" + std::to_string(c.mode + 10)).c_str());
        Write(existing, "abcdef");
        f = OS_OpenFile(existing.c_str(), c.mode);
        ASSERT_NE(f, nullptr);
        char buf[8] = {};
        // A truncated file has nothing to read, so mode 4 gets no bytes although it may read.
        EXPECT_EQ(OS_ReadFile(f, 3, buf) == 3, c.canRead && !c.truncates);
        // The write lands where the read stopped: at offset 3 for a handle that can read, giving
        // abcXYf, and at 0 for a write-only one, giving XYcdef.
        EXPECT_EQ(OS_WriteFile(f, 2, "XY") == 2, c.canWrite);
        EXPECT_NE(OS_CloseFile(f), 0);
        std::string after = Read(existing);
        if (c.truncates)
            EXPECT_EQ(after, "XY");
        else if (c.canWrite)
            EXPECT_EQ(after, c.canRead ? "abcXYf" : "XYcdef");
        else
            EXPECT_EQ(after, "abcdef");
    }
}

TEST_F(OsFile, SharingNoneExcludesOtherOpeners)
{
    const std::string p = Path("shared");
    Write(p, "0123456789");

    OS_FILE reader = OS_OpenFile(p.c_str(), 1);
    // Mode 6 may write, yet it opens beside a reader; it is not one of the exclusive modes.
    OS_FILE reader2 = OS_OpenFile(p.c_str(), 6);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader2, nullptr);
    // An exclusive create-always must neither open nor truncate under readers.
    EXPECT_EQ(OS_OpenFile(p.c_str(), 2), nullptr);
    // A null result alone would not show a file emptied before the refusal, so the content is
    // checked too.
    EXPECT_EQ(Read(p), "0123456789");
    // Both handles must be closed before the exclusive open below can succeed.
    OS_CloseFile(reader);
    OS_CloseFile(reader2);

    OS_FILE writer = OS_OpenFile(p.c_str(), 3);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(OS_OpenFile(p.c_str(), 1), nullptr);
    OS_CloseFile(writer);
    // Closing the exclusive handle is enough to let others in again.
    OS_FILE again = OS_OpenFile(p.c_str(), 1);
    EXPECT_NE(again, nullptr);
    OS_CloseFile(again);
}

TEST_F(OsFile, NullAndZeroArgumentsFail)
{
    EXPECT_EQ(OS_OpenFile(nullptr, 1), nullptr);
    EXPECT_EQ(OS_OpenFile(m_dir.c_str(), 1), nullptr) << "a folder is not a file";
    const std::string p = Path("z");
    Write(p, "data");
    OS_FILE f = OS_OpenFile(p.c_str(), 3);
    ASSERT_NE(f, nullptr);
    char buf[4];
    EXPECT_EQ(OS_ReadFile(f, 0, buf), 0u);
    EXPECT_EQ(OS_ReadFile(f, 4, nullptr), 0u);
    EXPECT_EQ(OS_ReadFile(nullptr, 4, buf), 0u);
    EXPECT_EQ(OS_WriteFile(f, 0, "x"), 0u);
    EXPECT_EQ(OS_WriteFile(nullptr, 1, "x"), 0u);
    // Origin 1 with distance 0 asks for the position; 0 shows that the refused calls above did not
    // move it.
    EXPECT_EQ(OS_SeekFile(f, 0, 0, 1), 0) << "nothing was read";
    EXPECT_EQ(OS_SeekFile(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(OS_GetFileSize(nullptr), -1);
    EXPECT_EQ(OS_CloseFile(nullptr), 0);
    OS_CloseFile(f);
}

TEST_F(OsFile, SeekResultsPastFourGigabytes)
{
    const std::string p = Path("sparse");
    OS_FILE f = OS_OpenFile(p.c_str(), 4);
    ASSERT_NE(f, nullptr);
    // The seek distance is passed as a low and a high half, and the origin is 0 for the start, 1
    // for the current position and 2 for the end.
    const int64_t fiveGiB = 5ll << 30;
    // 5 GiB = high 1, low 0x40000000.
    EXPECT_EQ(OS_SeekFile(f, 0x40000000u, 1, 0), fiveGiB);
    ASSERT_EQ(OS_WriteFile(f, 1, "!"), 1u);  // sparse: no 5 GiB written
    EXPECT_EQ(OS_GetFileSize(f), fiveGiB + 1);
    EXPECT_EQ(OS_SeekFile(f, 0, 0, 1), fiveGiB + 1) << "distance 0 from current tells the position";
    EXPECT_EQ(OS_SeekFile(f, 0xFFFFFFFFu, -1, 2), fiveGiB) << "signed distance -1 from the end";
    char c = 0;
    // This read also moves the position to 5 GiB + 1, which the failing seeks below must leave
    // unchanged.
    EXPECT_EQ(OS_ReadFile(f, 1, &c), 1u);
    EXPECT_EQ(c, '!');
    // A bad origin reports low-half-all-ones without moving.
    EXPECT_EQ(OS_SeekFile(f, 0, 0, 3), 0xFFFFFFFFll);
    EXPECT_EQ(OS_SeekFile(f, 0, 0, 1), fiveGiB + 1);
    // A move before the start fails: low half all ones, high half of the unmoved pointer.
    const int64_t failed = OS_SeekFile(f, 0xFFFFFFFFu, -1, 0);
    EXPECT_EQ(failed & 0xFFFFFFFFll, 0xFFFFFFFFll);
    // The position is 0x140000001, so its high half is 1 and the whole result is 0x1FFFFFFFF, not
    // -1.
    EXPECT_EQ(failed >> 32, 1);
    EXPECT_EQ(OS_SeekFile(f, 0, 0, 1), fiveGiB + 1);
    OS_CloseFile(f);
}

TEST_F(OsFile, ReadsGeneratedFixture)
{
    // Not taken from Path, since TearDown would then delete the fixture.
    const std::string p = std::string(SUITE_FIXTURE_DIR) + "/os/known.rgb";
    OS_FILE f = OS_OpenFile(p.c_str(), 1);
    ASSERT_NE(f, nullptr) << p;
    EXPECT_EQ(OS_GetFileSize(f), 768);
    std::vector<unsigned char> buf(1024, 0);
    EXPECT_EQ(OS_ReadFile(f, 1024, buf.data()), 768u) << "a read past the end returns what is there";
    // 768 bytes are 256 groups of the same three values.
    for (size_t i = 0; i < 768; i += 3) {
        ASSERT_EQ(buf[i], 0x10) << i;
        ASSERT_EQ(buf[i + 1], 0x20) << i;
        ASSERT_EQ(buf[i + 2], 0x30) << i;
    }
    EXPECT_EQ(OS_ReadFile(f, 16, buf.data()), 0u) << "at the end nothing more is read";
    // Low 0xFFFFFFFD with high -1 is the signed distance -3, and 768 - 3 = 765.
    EXPECT_EQ(OS_SeekFile(f, 0xFFFFFFFDu, -1, 2), 765);
    EXPECT_EQ(OS_ReadFile(f, 16, buf.data()), 3u);
    OS_CloseFile(f);
}
