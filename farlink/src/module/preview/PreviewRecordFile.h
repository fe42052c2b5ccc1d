// The record file of a private-format live view: asked for by SaveRealData,
// opened with the next data (the 40-byte private header first when it is
// known), written with each piece and closed by StopSaveRealData. The record
// lock is held around every write and the close, so a close never meets a
// running write. Standard streams record through the record converter instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// The converter's container type for a requested record type.
uint32_t PreviewRecordType(uint32_t requested);

class CPreviewRecordFile {
public:
    CPreviewRecordFile(int32_t handle) : m_handle(handle) {}
    ~CPreviewRecordFile();

    // 0, or -1 with 17 (no name, or longer than 256), 12 (reconnecting) or 34
    // (the file cannot be created).
    int Save(const char* name, uint32_t type, bool reconnecting);
    // Writes a piece, opening a pending file first. 0 without a file; -1 with
    // 34 (open failed) or 77 (short write).
    int Write(const uint8_t* data, size_t length, const uint8_t* header, uint32_t headerLength);
    // 0, or -1 with 12 when no file is open or pending.
    int Stop();

    // A standard stream's recording: the pending name and converter type,
    // taken once (the record converter writes the file). False when none is pending.
    bool TakePending(std::string* name, uint32_t* type);

    uint32_t RecordType() const { return m_type; }
    bool Pending() const;
    bool IsOpen() const;

private:
    void CloseLocked();

    int32_t m_handle;
    mutable std::mutex m_lock;
    std::string m_name;
    bool m_pending = false;
    int m_file = -1;
    uint32_t m_type = 0;
};
