/*
 * Claims a fresh name beside the target, then either renames that file over the target or unlinks
 * it. A non-empty m_strTemp means the object owns a file on disk; Commit and Discard both leave it
 * empty, so the destructor can't remove a committed file. The name lies in the target's folder
 * because rename can't cross file systems.
 */
#include "OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

bool IsSameExistingFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    // A target that doesn't exist yet matches no source.
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool COutputTarget::Prepare(const std::string& target, const std::vector<std::string>& sources)
{
    Discard();
    const size_t slash = target.rfind('/');
    // "clip.mp4" gives ".", "/clip.mp4" gives "/" and "/a/clip.mp4" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    for (const std::string& s : sources)
        if (IsSameExistingFile(s, target))
            return false;
    // A short name of its own, so a long target name still fits the
    // engine's path limit.
    std::random_device rd;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string tmp = folder + (folder == "/" ? "" : "/") + ".cliplib.";
        for (int i = 0; i < 8; ++i)
            tmp += digits[rd() % (sizeof(digits) - 1)];
        // O_EXCL makes the name test and the creation one step; only a name already taken is worth
        // another try.
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            m_strTarget = target;
            m_strTemp = tmp;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool COutputTarget::Commit()
{
    if (m_strTemp.empty())
        return false;
    if (rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        Discard();
        return false;
    }
    m_strTemp.clear();
    return true;
}

void COutputTarget::Discard()
{
    if (!m_strTemp.empty())
        unlink(m_strTemp.c_str());
    m_strTemp.clear();
}
