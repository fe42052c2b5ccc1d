/*
 * Offers file handles that are plain descriptors, with a table beside them for what a descriptor
 * cannot tell. XRT_OpenFile makes the table entry, XRT_ReadFile notes the end of the file in it,
 * XRT_FileIsEof reads it and XRT_CloseFile takes it out. One lock guards the table and is not held
 * during the reads, writes and closes themselves. The calls that work on paths use no table.
 */
#include "xrt/XrtFile.h"

#include "xrt/XrtBase.h"
#include "xrt/XrtInternal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the handle itself cannot tell: the end seen by the last read, and a
// file to remove at close.
struct FileExtra {
    bool eof = false;
    std::string deleteOnClose;
};

std::mutex g_lock;
// Keyed by descriptor number, which the system hands out again after a close.
std::map<int, FileExtra> g_extra;

XRT_TIME_T ToTime(const timespec& ts)
{
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace

XRT_FILE_T XRT_OpenFile(const char* name, uint32_t flags, uint32_t attributes)
{
    if (!name)
        return -1;
    const bool create = flags & XRT_FILE_CREATE;
    if ((flags & XRT_FILE_EXCL) && !create)
        return -1;
    int oflags = O_CLOEXEC;
    if ((flags & XRT_FILE_READ) && (flags & XRT_FILE_WRITE))
        oflags |= O_RDWR;
    else if (flags & XRT_FILE_WRITE)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (create) {
        oflags |= O_CREAT;
        // Exclusive creation wins over truncation when both are asked for.
        if (flags & XRT_FILE_EXCL)
            oflags |= O_EXCL;
        else if (flags & XRT_FILE_TRUNCATE)
            oflags |= O_TRUNC;
    } else if (flags & XRT_FILE_TRUNCATE) {
        oflags |= O_TRUNC;
    }
    // Each write then returns only when its data has reached the storage.
    if (flags & XRT_FILE_UNBUFFERED)
        oflags |= O_DSYNC;
    mode_t mode = (attributes & XRT_FILE_ATTR_READONLY) ? 0444 : 0666;
    int fd;
    do {
        fd = open(name, oflags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // The position is moved to the end once, at opening. O_APPEND is not set, so a later seek also
    // moves where writes go.
    if ((flags & XRT_FILE_APPEND) && lseek(fd, 0, SEEK_END) < 0) {
        // Saved because close may change errno.
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    FileExtra& extra = g_extra[fd];
    // Clears whatever an earlier file with the same descriptor number may have left.
    extra = FileExtra{};
    if (attributes & XRT_FILE_ATTR_DELONCLOSE) {
        char real[PATH_MAX];
        // Resolved now, so a later change of the working directory cannot redirect the removal; if
        // that fails, the name is kept as given.
        extra.deleteOnClose = realpath(name, real) ? real : name;
    }
    return fd;
}

int XRT_CloseFile(XRT_FILE_T h)
{
    if (h == -1)
        return -1;
    std::string remove;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_extra.find(h);
        if (it != g_extra.end()) {
            remove = it->second.deleteOnClose;
            // The entry goes before the descriptor is closed. Afterwards another thread could open
            // a file under the same number, and its entry would be erased instead.
            g_extra.erase(it);
        }
    }
    // A file bound to an asynchronous queue is closed through it.
    int rc = xrt::AsyncIOCloseBound(h);
    // -2 means the file is not bound to a queue, so it is closed directly.
    if (rc == -2)
        rc = close(h);
    // The removal is tried even when the close failed, and its own result does not affect the
    // return value.
    if (!remove.empty())
        unlink(remove.c_str());
    return rc == 0 ? 0 : -1;
}

int XRT_DeleteFile(const char* name)
{
    if (!name)
        return -1;
    return unlink(name) == 0 ? 0 : -1;
}

int XRT_ReadFile(XRT_FILE_T h, void* buf, uint32_t n, uint32_t* read)
{
    if (read)
        *read = 0;
    if (h == -1 || !buf || !read)
        return -1;
    ssize_t got;
    do {
        got = ::read(h, buf, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    *read = static_cast<uint32_t>(got);
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_extra.find(h);
    // The end is noted only by a read that asked for bytes and got none. Reading 10 bytes of a
    // 10-byte file leaves the flag off; the next read sets it.
    if (it != g_extra.end())
        it->second.eof = got == 0 && n > 0;
    return 0;
}

// A short write is still a success, so callers must compare *written with n.
int XRT_WriteFile(XRT_FILE_T h, const void* buf, uint32_t n, uint32_t* written)
{
    if (written)
        *written = 0;
    if (h == -1 || !buf || !written)
        return -1;
    ssize_t w;
    do {
        w = ::write(h, buf, n);
    } while (w < 0 && errno == EINTR);
    if (w < 0)
        return -1;
    *written = static_cast<uint32_t>(w);
    return 0;
}

int XRT_FileSeek(XRT_FILE_T h, int64_t offset, int whence, int64_t* position)
{
    if (h == -1 || whence < 0 || whence > 2)
        return -1;
    static const int sys[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // A seek leaves the end flag as it was until the next read.
    off_t p = lseek(h, static_cast<off_t>(offset), sys[whence]);
    if (p < 0)
        return -1;
    if (position)
        *position = p;
    return 0;
}

// An invalid handle, or one without a table entry, counts as not at its end.
int XRT_FileIsEof(XRT_FILE_T h)
{
    if (h == -1)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_extra.find(h);
    return it != g_extra.end() && it->second.eof ? 1 : 0;
}

int XRT_FileStat(XRT_FILE_T h, XRT_FINFO_T* info)
{
    if (h == -1 || !info)
        return -1;
    struct stat st;
    if (fstat(h, &st) != 0)
        return -1;
    std::memset(info, 0, sizeof *info);
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        info->dwType = 2;
    else if (S_ISCHR(st.st_mode))
        info->dwType = 1;
    else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        info->dwType = 4;
    else
        info->dwType = 8;
    // Looks at the owner's write bit alone, not at what this process may do.
    info->dwPermission = (st.st_mode & S_IWUSR) ? 0x6000 : 0x1000;
    info->dwVolumeSerial = static_cast<uint32_t>(st.st_dev);
    info->dwLinks = static_cast<uint32_t>(st.st_nlink);
    info->ullFileIndex = st.st_ino;
    info->ullSize = static_cast<uint64_t>(st.st_size);
    info->tAccess = ToTime(st.st_atim);
    // No birth time in fstat: the status-change time stands in.
    info->tCreate = ToTime(st.st_ctim);
    info->tWrite = ToTime(st.st_mtim);
    return 0;
}

int XRT_FileFlush(XRT_FILE_T h)
{
    if (h == -1)
        return -1;
    return fsync(h) == 0 ? 0 : -1;
}

int XRT_Access(const char* path, int mode)
{
    // Modes with the lowest bit set are refused. Mode 0 tests only that the path exists, and 6
    // asks for reading and writing.
    if (!path || (mode & 1))
        return -1;
    return access(path, mode & (R_OK | W_OK)) == 0 ? 0 : -1;
}

int XRT_CopyFile(const char* from, const char* to, int failIfExists)
{
    if (!from || !to)
        return -1;
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st;
    fstat(in, &st);
    // The new file takes the source's permission bits, less those the umask removes.
    int out = open(to, O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), st.st_mode & 0777);
    if (out < 0) {
        close(in);
        return -1;
    }
    char buf[65536];
    int rc = 0;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            rc = -1;
            break;
        }
        if (n == 0)
            break;
        // One write may take only part of the block, so the rest is sent from off onwards.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                rc = -1;
                break;
            }
            off += w;
        }
        if (rc != 0)
            break;
    }
    close(in);
    // Some file systems report a failed write only at close, so an error here fails the copy.
    if (close(out) != 0)
        rc = -1;
    return rc;
}

// A rename and never a copy, so a move to another file system fails.
int XRT_MoveFile(const char* from, const char* to)
{
    if (!from || !to)
        return -1;
    // An existing target is not replaced.
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : -1;
}

int XRT_MakeDir(const char* path)
{
    if (!path)
        return -1;
    return mkdir(path, 0777) == 0 ? 0 : -1;
}

int XRT_RemoveDir(const char* path)
{
    if (!path)
        return -1;
    return rmdir(path) == 0 ? 0 : -1;
}

int XRT_GetCurExePath(char* buf, size_t len)
{
    if (!buf || len == 0)
        return -1;
    char path[PATH_MAX];
    // readlink adds no terminator; one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0)
        return -1;
    path[n] = '\0';
    // The terminator counts: a path of 10 characters needs len 11. When the buffer is too short it
    // is left untouched.
    if (static_cast<size_t>(n) + 1 > len)
        return -1;
    std::memcpy(buf, path, static_cast<size_t>(n) + 1);
    return 0;
}

// Growing a file fills the new part with zeros; the read and write position stays where it is.
int XRT_FileTruncate(XRT_FILE_T h, uint64_t size)
{
    if (h == -1)
        return -1;
    int rc;
    do {
        rc = ftruncate(h, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : -1;
}
