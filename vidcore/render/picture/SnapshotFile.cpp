#include "render/picture/SnapshotFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CSnapshotFile::~CSnapshotFile() { Close(); }

bool CSnapshotFile::Create(const char* path)
{
    Close();
    if (!path || !*path)
        return false;
    m_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return m_fd >= 0;
}

bool CSnapshotFile::Write(const void* data, size_t size)
{
    if (m_fd < 0 || (!data && size))
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool CSnapshotFile::Close()
{
    if (m_fd < 0)
        return true;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0;
}
