// A snapshot file being written: created (or truncated) on open, every write whole or failed.
#pragma once
#include <cstddef>

class CSnapshotFile {
public:
    CSnapshotFile() = default;
    ~CSnapshotFile();
    CSnapshotFile(const CSnapshotFile&) = delete;
    CSnapshotFile& operator=(const CSnapshotFile&) = delete;

    bool Create(const char* path);
    // Writes all `size` bytes, going on after partial writes; false when any byte is not written.
    bool Write(const void* data, size_t size);
    // Closes the file; false when the system reports that written data was lost.
    bool Close();

private:
    int m_fd = -1;
};
