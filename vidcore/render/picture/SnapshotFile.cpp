/*
 * Keeps at most one engine file handle open for writing: creating closes the previous file first,
 * and the destructor closes what is left but drops the result.
 */
#include "render/picture/SnapshotFile.h"

#include <cstdint>

namespace {
// Write, no sharing, create always.
constexpr int kCreateAlways = 2;
}

CSnapshotFile::~CSnapshotFile() { Close(); }

bool CSnapshotFile::Create(const char* path)
{
    Close();
    if (!path || !*path)
        return false;
    m_hFile = OS_OpenFile(path, kCreateAlways);
    return m_hFile != nullptr;
}

bool CSnapshotFile::Write(const void* data, size_t size)
{
    if (!m_hFile || (!data && size))
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // The file layer takes a 32-bit count, so larger blocks go out in 1 GiB pieces.
        const uint32_t part = size > 0x40000000u ? 0x40000000u : uint32_t(size);
        if (OS_WriteFile(m_hFile, part, p) != part)
            return false;
        p += part;
        size -= part;
    }
    return true;
}

bool CSnapshotFile::Close()
{
    if (!m_hFile)
        return true;
    const int ok = OS_CloseFile(m_hFile);
    // Cleared even after a failed close, so the handle is not closed twice.
    m_hFile = nullptr;
    return ok != 0;
}
