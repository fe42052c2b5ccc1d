/*
 * Lists a folder one entry at a time. XRT_OpenDir fetches the first match at once, XRT_ReadDir
 * hands that one out before it reads on, and XRT_CloseDir frees the record.
 */
#include "xrt/XrtFile.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <new>
#include <string>
#include <sys/stat.h>

struct XRT_DIR_T {
    DIR* dir = nullptr;
    std::string pattern;
    dirent* current = nullptr;
    bool firstPending = false;
};

namespace {

// Microseconds since the Unix epoch: 2 s and 500000 ns give 2000500.
XRT_TIME_T ToTime(const timespec& ts) { return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000; }

dirent* NextMatch(XRT_DIR_T* d)
{
    while (dirent* e = readdir(d->dir)) {
        // Without flags a "*" also matches names that begin with a dot, so "." and ".." are listed
        // too.
        if (fnmatch(d->pattern.c_str(), e->d_name, 0) == 0)
            return e;
    }
    return nullptr;
}

} // namespace

XRT_DIR_T* XRT_OpenDir(const char* path)
{
    if (!path)
        return nullptr;
    std::string folder(path);
    for (char& c : folder) {
        if (c == '\\')
            c = '/';
    }
    // The folder's pattern is the path plus "*" (or "/*"): every entry.
    std::string pattern = (!folder.empty() && folder.back() == '/') ? folder + "*" : folder + "/*";
    size_t slash = pattern.rfind('/');
    auto* d = new (std::nothrow) XRT_DIR_T;
    if (!d)
        return nullptr;
    d->pattern = pattern.substr(slash + 1);
    std::string dirPath = slash == 0 ? "/" : pattern.substr(0, slash);
    d->dir = opendir(dirPath.c_str());
    if (!d->dir) {
        delete d;
        return nullptr;
    }
    d->current = NextMatch(d);
    if (!d->current) {
        closedir(d->dir);
        delete d;
        return nullptr;
    }
    d->firstPending = true;
    return d;
}

int XRT_ReadDir(XRT_DIR_T* d, XRT_DIRENT_T* entry)
{
    if (!d || !entry)
        return -1;
    if (d->firstPending)
        d->firstPending = false;
    else
        d->current = NextMatch(d);
    if (!d->current)
        return -1;
    std::memset(entry, 0, sizeof *entry);
    // The record was zeroed, so stopping one byte short keeps the name terminated.
    std::strncpy(entry->szName, d->current->d_name, sizeof entry->szName - 1);
    struct stat st;
    // Links are reported as links, not as their targets. If the call fails, the entry still
    // counts, with only its name filled in.
    if (fstatat(dirfd(d->dir), d->current->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            entry->dwType = 0x40;
        else if (S_ISDIR(st.st_mode))
            entry->dwType = 0x100;
        else if (S_ISREG(st.st_mode))
            entry->dwType = 0x200;
        else
            entry->dwType = 1;
        entry->dwPermission = (st.st_mode & S_IWUSR) ? 0x6000 : 0x1000;
        entry->ullSize = static_cast<uint64_t>(st.st_size);
        entry->tAccess = ToTime(st.st_atim);
        entry->tCreate = ToTime(st.st_ctim);
        entry->tWrite = ToTime(st.st_mtim);
    }
    return 0;
}

int XRT_CloseDir(XRT_DIR_T* d)
{
    if (!d)
        return -1;
    closedir(d->dir);
    delete d;
    return 0;
}
