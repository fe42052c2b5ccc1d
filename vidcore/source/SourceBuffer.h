// The linear byte buffer between a source and its splitter. Appended at the
// write offset, consumed from the read offset; unread bytes move to the front
// when the tail is too short. Every operation takes the buffer's own lock.
#pragma once
#include <cstdint>

#include "os/OsLock.h"

// Out record of the second GetData form: its first word receives the length.
struct SOURCE_BUFFER_LENGTH {
    uint32_t nLength;
};

class CSourceBuffer {
public:
    enum : uint32_t { SPARE_BYTES = 1024, FILL_BYTE = 0xAC };

    // Check IsValid() afterwards: the storage may not have been had.
    explicit CSourceBuffer(uint32_t capacity);
    ~CSourceBuffer();
    CSourceBuffer(const CSourceBuffer&) = delete;
    CSourceBuffer& operator=(const CSourceBuffer&) = delete;

    bool IsValid() const { return m_pStorage != nullptr; }

    void SetLengthPrefix(int on);
    // Bytes that still fit (less the prefix when prefixes are on).
    uint32_t GetFreeSize();
    // Appends one block, behind its 4-byte length when prefixes are on.
    uint32_t InputData(const uint8_t* data, uint32_t length);
    void GetData(uint8_t** data, uint32_t* length);
    void GetData(uint8_t** data, SOURCE_BUFFER_LENGTH* record);
    void Consume(uint32_t count);
    void Reset();
    uint32_t GetSize() const { return m_nCapacity; }

    // Direct writes: the free tail (after moving unread bytes to the front),
    // then the count actually written there.
    void GetWriteSpace(uint8_t** space, uint32_t* length);
    uint32_t CommitWrite(uint32_t count);
    // New capacity; unread bytes are kept when they fit and dropped when not.
    uint32_t Resize(uint32_t capacity);

private:
    uint32_t FreeSizeLocked() const;
    void CompactLocked();

    uint8_t* m_pStorage = nullptr;
    uint32_t m_nCapacity = 0;
    uint32_t m_nRead = 0;
    uint32_t m_nWrite = 0;
    uint32_t m_nPrefixSize = 0;
    uint32_t m_nPrefixOn = 0;
    OS_CRITICAL_SECTION m_cs;
};
