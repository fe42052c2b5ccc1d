// A snapshot file being written through the engine's file layer: created (or
// truncated) on open with no sharing, so a file another opener of the engine
// holds (a recording being played) is refused, never cut; every write whole or
// failed.
#pragma once
#include <cstddef>

#include "os/OsFile.h"

class CSnapshotFile {
public:
    CSnapshotFile() = default;
    ~CSnapshotFile();
    CSnapshotFile(const CSnapshotFile&) = delete;
    CSnapshotFile& operator=(const CSnapshotFile&) = delete;

    bool Create(const char* path);
    // Writes all `size` bytes; false when any byte is not written.
    bool Write(const void* data, size_t size);
    // Closes the file; false when the system reports that written data was lost.
    bool Close();

private:
    OS_FILE m_hFile = nullptr;
};
