// Files and directories on files of known content.
#include "xrt/XrtFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test a new directory under /tmp and removes it with its contents afterwards, so tests
// need not clean up and cannot see each other's files. The helpers use plain system calls, which
// keeps the setup and the checks independent of the runtime calls under test.
class XrtFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/xrt-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    // The name may contain a slash, as in sub/inner, to reach into a subfolder.
    std::string Path(const char* name) const { return dir + "/" + name; }

    // Replaces earlier content completely, so a test can rely on the file holding just this text.
    void Write(const char* name, const std::string& content) const
    {
        int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }

    // Returns a marker when the file cannot be opened, so an absent file is distinct from an empty
    // one.
    std::string Read(const char* name) const
    {
        std::string out;
        int fd = open(Path(name).c_str(), O_RDONLY);
        if (fd < 0)
            return "<missing>";
        char buf[256];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        close(fd);
        return out;
    }

    bool Exists(const char* name) const { return access(Path(name).c_str(), F_OK) == 0; }

    std::string dir;
};

} // namespace

TEST_F(XrtFiles, CreationModesByFlags)
{
    // Each row gives the open flags, whether the file exists beforehand, and the expected outcome.
    // Writing at offset 0 without truncation changes only the first three bytes, so "old content"
    // becomes "NEW content"; append gives "old contentNEW" and truncation leaves "NEW".
    struct Case {
        uint32_t flags;
        bool exists;
        bool opens;
        const char* after;  // content after open and a write of "NEW"
    } cases[] = {
        {0x40, false, false, "<missing>"},                         // exclusive without create
        {0x02 | 0x04 | 0x40, true, false, "old content"},           // exclusive on an existing file
        {0x02 | 0x04 | 0x40, false, true, "NEW"},
        {0x02 | 0x04 | 0x10, true, true, "NEW"},                    // create or truncate
        {0x02 | 0x04, true, true, "NEW content"},                   // open or create
        {0x02 | 0x04, false, true, "NEW"},
        {0x02 | 0x10, true, true, "NEW"},                           // truncate an existing file
        {0x02 | 0x10, false, false, "<missing>"},
        {0x02, false, false, "<missing>"},                          // must exist
        {0x02 | 0x08, true, true, "old contentNEW"},                // append
        {0x03 | 0x08 | 0x800, true, true, "old contentNEW"},        // append, unbuffered
    };
    int i = 0;
    for (const Case& c : cases) {
        // Every row gets its own file name, so what one row leaves behind cannot affect the next.
        std::string name = "f" + std::to_string(i++);
        if (c.exists)
            Write(name.c_str(), "old content");
        XRT_FILE_T h = XRT_OpenFile(Path(name.c_str()).c_str(), c.flags, 0);
        EXPECT_EQ(h != -1, c.opens) << "flags " << std::hex << c.flags << " exists " << c.exists;
        if (h != -1) {
            uint32_t written = 0;
            EXPECT_EQ(XRT_WriteFile(h, "NEW", 3, &written), 0);
            EXPECT_EQ(written, 3u);
            EXPECT_EQ(XRT_CloseFile(h), 0);
        }
        // Checked for refused opens too: they must neither create a file nor touch the old
        // content.
        EXPECT_EQ(Read(name.c_str()), c.after) << "flags " << std::hex << c.flags;
    }
    EXPECT_EQ(XRT_OpenFile(nullptr, 1, 0), -1);
    EXPECT_EQ(XRT_CloseFile(-1), -1);
}

TEST_F(XrtFiles, ReadToTheEndSeekAndEof)
{
    Write("data", "0123456789");
    XRT_FILE_T h = XRT_OpenFile(Path("data").c_str(), 0x01, 0);
    ASSERT_NE(h, -1);
    char buf[16];
    // Starts at a value no read here produces, so the check shows that the call stored its count.
    uint32_t n = 99;
    EXPECT_EQ(XRT_FileIsEof(h), 0);
    ASSERT_EQ(XRT_ReadFile(h, buf, 4, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    int64_t pos = -1;
    // Origin 2 counts from the end, 0 from the start and 1 from the current position: 10 - 3 = 7.
    ASSERT_EQ(XRT_FileSeek(h, -3, 2, &pos), 0);
    EXPECT_EQ(pos, 7);
    // Asking for 16 bytes with 3 left still succeeds; only the count tells that the read was
    // short.
    ASSERT_EQ(XRT_ReadFile(h, buf, 16, &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(XRT_FileIsEof(h), 0) << "the end is known only after a read of 0 bytes";
    ASSERT_EQ(XRT_ReadFile(h, buf, 16, &n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(XRT_FileIsEof(h), 1);
    ASSERT_EQ(XRT_FileSeek(h, 2, 0, &pos), 0);
    // Moves on from offset 2 to 5, and the next read must deliver '5' with the end no longer
    // reported.
    ASSERT_EQ(XRT_FileSeek(h, 3, 1, &pos), 0);
    EXPECT_EQ(pos, 5);
    ASSERT_EQ(XRT_ReadFile(h, buf, 1, &n), 0);
    EXPECT_EQ(buf[0], '5');
    EXPECT_EQ(XRT_FileIsEof(h), 0);
    EXPECT_EQ(XRT_FileSeek(h, 0, 3, &pos), -1);
    // Nonzero beforehand, so the check shows that a failed write resets the count to 0.
    uint32_t w = 7;
    EXPECT_EQ(XRT_WriteFile(h, "x", 1, &w), -1) << "opened for reading only";
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(XRT_FileIsEof(-1), 0);
    EXPECT_EQ(XRT_CloseFile(h), 0);
    EXPECT_EQ(XRT_ReadFile(-1, buf, 1, &n), -1);
    EXPECT_EQ(n, 0u);
}

TEST_F(XrtFiles, SparseFilePast4GiB)
{
    // 5 GiB is 5368709120; cut to 32 bits it would read as 1073741824, which the size check would
    // expose.
    const int64_t size = 5LL << 30;
    XRT_FILE_T h = XRT_OpenFile(Path("big").c_str(), 0x03 | 0x04, 0);
    ASSERT_NE(h, -1);
    int64_t pos = 0;
    // Four bytes written here bring the file to exactly 5 GiB. The skipped range reads as zeros
    // and takes no disk space where the file system supports holes.
    ASSERT_EQ(XRT_FileSeek(h, size - 4, 0, &pos), 0);
    EXPECT_EQ(pos, size - 4);
    uint32_t n = 0;
    ASSERT_EQ(XRT_WriteFile(h, "TAIL", 4, &n), 0);
    XRT_FINFO_T info;
    ASSERT_EQ(XRT_FileStat(h, &info), 0);
    EXPECT_EQ(info.ullSize, static_cast<uint64_t>(size)) << "not its low 32 bits";
    struct stat st;
    ASSERT_EQ(stat(Path("big").c_str(), &st), 0);
    EXPECT_EQ(info.dwType, 2u);
    EXPECT_EQ(info.ullFileIndex, st.st_ino);
    EXPECT_EQ(info.dwLinks, 1u);
    // The device number is compared after the same cut to 32 bits.
    EXPECT_EQ(info.dwVolumeSerial, static_cast<uint32_t>(st.st_dev));
    EXPECT_EQ(info.dwPermission, 0x6000u);
    // Times are in microseconds: whole seconds times 1000000, plus nanoseconds divided by 1000.
    EXPECT_EQ(info.tWrite, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000);
    // Six bytes from the end cover two bytes of the gap and the four written, so the read of 8
    // returns 6.
    ASSERT_EQ(XRT_FileSeek(h, -6, 2, &pos), 0);
    EXPECT_EQ(pos, size - 6);
    char buf[8];
    ASSERT_EQ(XRT_ReadFile(h, buf, 8, &n), 0);
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(std::memcmp(buf, "\0\0TAIL", 6), 0);
    EXPECT_EQ(XRT_CloseFile(h), 0);
}

TEST_F(XrtFiles, AttributesAndKinds)
{
    // The attribute limits the new file, not this open: the handle is for writing, yet the file on
    // disk ends up with mode 0444.
    XRT_FILE_T h = XRT_OpenFile(Path("ro").c_str(), 0x02 | 0x04, 0x1000);
    ASSERT_NE(h, -1);
    XRT_FINFO_T info;
    ASSERT_EQ(XRT_FileStat(h, &info), 0);
    EXPECT_EQ(info.dwPermission, 0x1000u);
    XRT_CloseFile(h);
    struct stat st;
    ASSERT_EQ(stat(Path("ro").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    h = XRT_OpenFile(Path("temp").c_str(), 0x02 | 0x04, 0x200 | 0x8000 | 0x100);
    ASSERT_NE(h, -1);
    // The file must still have its name while open; otherwise the check after closing could not
    // tell deletion on close from removal at open.
    EXPECT_TRUE(Exists("temp"));
    XRT_CloseFile(h);
    EXPECT_FALSE(Exists("temp")) << "deleted when closed";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A raw descriptor from pipe is accepted as a file handle. The kinds seen in these tests are 1
    // for a device, 2 for a regular file and 4 for a pipe.
    ASSERT_EQ(XRT_FileStat(fds[0], &info), 0);
    EXPECT_EQ(info.dwType, 4u);
    close(fds[0]);
    close(fds[1]);
    h = XRT_OpenFile("/dev/null", 0x01, 0);
    ASSERT_EQ(XRT_FileStat(h, &info), 0);
    EXPECT_EQ(info.dwType, 1u);
    // Flushing a device may be refused with EINVAL, as fsync does for files that cannot be
    // synchronized, so either outcome passes.
    EXPECT_EQ(XRT_FileFlush(h) == 0 || errno == EINVAL, true);
    XRT_CloseFile(h);
    EXPECT_EQ(XRT_FileStat(-1, &info), -1);
}

TEST_F(XrtFiles, AccessCopyMoveAndFolders)
{
    Write("a", "alpha");
    // Mode 0 asks only whether the file exists, 2 asks for writing, 4 for reading and 6 for both.
    // Mode 1 fails even on the existing file.
    struct Case {
        const char* name;
        int mode;
        int result;
    } cases[] = {{"a", 0, 0}, {"a", 2, 0}, {"a", 4, 0}, {"a", 6, 0}, {"a", 1, -1}, {"missing", 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(XRT_Access(Path(c.name).c_str(), c.mode), c.result) << c.name << " " << c.mode;

    // The last argument of 1 forbids replacing; it makes no difference here because b does not
    // exist yet.
    EXPECT_EQ(XRT_CopyFile(Path("a").c_str(), Path("b").c_str(), 1), 0);
    EXPECT_EQ(Read("b"), "alpha");
    Write("c", "gamma");
    EXPECT_EQ(XRT_CopyFile(Path("a").c_str(), Path("c").c_str(), 1), -1) << "fail if it exists";
    EXPECT_EQ(Read("c"), "gamma");
    EXPECT_EQ(XRT_CopyFile(Path("a").c_str(), Path("c").c_str(), 0), 0);
    EXPECT_EQ(Read("c"), "alpha");
    // A plain POSIX rename would silently replace c, so the move has to refuse an existing target
    // itself.
    EXPECT_EQ(XRT_MoveFile(Path("b").c_str(), Path("c").c_str()), -1) << "no replacing";
    EXPECT_EQ(XRT_MoveFile(Path("b").c_str(), Path("d").c_str()), 0);
    EXPECT_FALSE(Exists("b"));
    EXPECT_EQ(Read("d"), "alpha");
    EXPECT_EQ(XRT_DeleteFile(Path("d").c_str()), 0);
    EXPECT_EQ(XRT_DeleteFile(Path("d").c_str()), -1);

    EXPECT_EQ(XRT_MakeDir(Path("sub").c_str()), 0);
    EXPECT_EQ(XRT_MakeDir(Path("sub").c_str()), -1);
    // The parent x is missing, and it must not be created along the way.
    EXPECT_EQ(XRT_MakeDir(Path("x/y").c_str()), -1) << "one level only";
    // Puts a file into the folder, both for the second listing and to make the first removal fail.
    Write("sub/inner", "12345");
    // Points at a regular file, so the listing shows whether an entry's type describes the link
    // itself, 0x40, or its target, 0x200.
    symlink("a", Path("link").c_str());

    // A folder written with a trailing backslash lists it, with . and ..
    XRT_DIR_T* d = XRT_OpenDir((dir + "\\").c_str());
    ASSERT_NE(d, nullptr);
    // Directories list their entries in no fixed order, so names are collected in a set before
    // comparing.
    std::set<std::string> seen;
    XRT_DIRENT_T e;
    while (XRT_ReadDir(d, &e) == 0) {
        seen.insert(e.szName);
        std::string n = e.szName;
        if (n == "sub" || n == "." || n == "..")
            EXPECT_EQ(e.dwType, 0x100u) << n;
        else if (n == "link")
            EXPECT_EQ(e.dwType, 0x40u);
        else
            EXPECT_EQ(e.dwType, 0x200u) << n;
        // c holds "alpha" since the replacing copy, hence five bytes.
        if (n == "c") {
            EXPECT_EQ(e.ullSize, 5u);
        }
    }
    // Reading again after the end must keep failing rather than start over.
    EXPECT_EQ(XRT_ReadDir(d, &e), -1);
    EXPECT_EQ(XRT_CloseDir(d), 0);
    // b and d are missing because b was moved to d and d was then deleted.
    EXPECT_EQ(seen, (std::set<std::string>{".", "..", "a", "c", "sub", "link"}));
    d = XRT_OpenDir(Path("sub/").c_str());
    ASSERT_NE(d, nullptr);
    seen.clear();
    while (XRT_ReadDir(d, &e) == 0)
        seen.insert(e.szName);
    XRT_CloseDir(d);
    EXPECT_EQ(seen, (std::set<std::string>{".", "..", "inner"}));
    EXPECT_EQ(XRT_OpenDir(Path("nothing").c_str()), nullptr);
    EXPECT_EQ(XRT_ReadDir(nullptr, &e), -1);
    EXPECT_EQ(XRT_CloseDir(nullptr), -1);
    EXPECT_EQ(XRT_RemoveDir(Path("sub").c_str()), -1) << "not empty";
    unlink(Path("sub/inner").c_str());
    EXPECT_EQ(XRT_RemoveDir(Path("sub").c_str()), 0);

    char exe[PATH_MAX];
    ASSERT_EQ(XRT_GetCurExePath(exe, sizeof exe), 0);
    char real[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
    real[n] = '\0';
    EXPECT_STREQ(exe, real);
    // n counts the characters alone, so a buffer of n bytes is one short.
    EXPECT_EQ(XRT_GetCurExePath(exe, static_cast<size_t>(n)), -1) << "no room for the terminator";
}
