/*
 * Offers open, read, write, seek, size, close and delete on POSIX descriptors behind an opaque
 * handle. Opening maps a mode number to access, creation and sharing flags, then takes a
 * non-blocking flock that lasts as long as the descriptor. Failures come back as return values:
 * null from open, 0 from the transfers, close and delete, and -1 or an all-ones low half from the
 * position calls.
 */
#include "os/OsFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileObj {
    int fd;
};

struct ModeRow {
    int flags;      // access and disposition
    bool truncate;  // create always
    bool exclusive; // sharing none
};

ModeRow RowFor(int mode)
{
    switch (mode) {
    case 1: return {O_RDONLY, false, false};
    case 2: return {O_WRONLY | O_CREAT, true, true};
    case 3: return {O_RDWR, false, true};
    case 4: return {O_RDWR | O_CREAT, true, true};
    case 5: return {O_WRONLY | O_CREAT, false, true};
    case 6: return {O_RDWR | O_CREAT, false, false};
    // Unknown modes fall back to mode 1, shared reading of an existing file.
    default: return {O_RDONLY, false, false};
    }
}

int FdOf(OS_FILE file) { return static_cast<FileObj*>(file)->fd; }

} // namespace

OS_FILE OS_OpenFile(const char* path, int mode)
{
    if (!path)
        return nullptr;
    const ModeRow row = RowFor(mode);
    int fd = ::open(path, row.flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // open accepts a directory for reading, so it is turned away here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Truncation waits until no other opener is known to hold the file; only
    // a regular file has a length to cut (a device such as /dev/full has none).
    if (flock(fd, (row.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 ||
        (row.truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    // The caller owns this object until OS_CloseFile frees it.
    return new FileObj{fd};
}

uint32_t OS_ReadFile(OS_FILE file, uint32_t count, void* buffer)
{
    if (!file || !count || !buffer)
        return 0;
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(FdOf(file), static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // An error discards the partial count; a short count is returned only at end of file.
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t OS_WriteFile(OS_FILE file, uint32_t count, const void* buffer)
{
    if (!file || !count || !buffer)
        return 0;
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(FdOf(file), static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress counts as failure, which also keeps the loop from
        // spinning. Bytes already written stay in the file.
        if (n <= 0)
            return 0;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

int64_t OS_SeekFile(OS_FILE file, uint32_t distLow, int32_t distHigh, int origin)
{
    if (!file)
        return -1;
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    // A bad origin reports failure in the low half with a zero high half, unlike the -1 for a null
    // handle.
    default: return 0xFFFFFFFFll;
    }
    // The halves join as one bit pattern before the sign is applied: high -1 with low 0xFFFFFFF0
    // is -16.
    const int64_t dist = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(distHigh)) << 32) | distLow);
    off_t pos = ::lseek(FdOf(file), static_cast<off_t>(dist), whence);
    if (pos < 0) {
        // The pointer did not move: its high half stands, the low half says failure.
        off_t cur = ::lseek(FdOf(file), 0, SEEK_CUR);
        // With the pointer at 5 GiB the high half is 1 and the result 0x1FFFFFFFF.
        uint64_t high = cur < 0 ? 0 : (static_cast<uint64_t>(cur) >> 32);
        return static_cast<int64_t>((high << 32) | 0xFFFFFFFFull);
    }
    return static_cast<int64_t>(pos);
}

int64_t OS_GetFileSize(OS_FILE file)
{
    if (!file)
        return -1;
    struct stat st;
    if (fstat(FdOf(file), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int OS_CloseFile(OS_FILE file)
{
    if (!file)
        return 0;
    FileObj* f = static_cast<FileObj*>(file);
    int rc = ::close(f->fd);
    // Freed even if close failed, so the handle must not be used again whatever the result.
    delete f;
    return rc == 0 ? 1 : 0;
}

int OS_DeleteFile(const char* path)
{
    return path && ::unlink(path) == 0 ? 1 : 0;
}
