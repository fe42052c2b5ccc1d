// The wire records of one search: a buffer allocated once at full capacity,
// filled by the receive thread and read by FindNext.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// What a search knows of one of its commands: the wire record and the capacity.
struct SEARCH_COMMAND_ROW {
    uint32_t command;
    uint32_t wireRecord;
    uint32_t capacity;
};

// The row of command in rows, or null.
template <size_t N>
const SEARCH_COMMAND_ROW* FindSearchCommandRow(const SEARCH_COMMAND_ROW (&rows)[N], uint32_t command)
{
    for (const SEARCH_COMMAND_ROW& r : rows) {
        if (r.command == command) {
            return &r;
        }
    }
    return nullptr;
}

class CSearchRecordStore {
public:
    CSearchRecordStore() = default;
    CSearchRecordStore(const CSearchRecordStore&) = delete;
    CSearchRecordStore& operator=(const CSearchRecordStore&) = delete;
    ~CSearchRecordStore() { Free(); }

    // Room for capacity records of recordSize bytes; none when memory is short.
    void Allocate(uint32_t capacity, uint32_t recordSize);
    bool Allocated() const { return m_buffer != nullptr; }
    // Forgets what was stored and given.
    void Empty();
    void Free();

    // The records of one data message, count records of size bytes in bytes bytes
    // counted from the status word, recordTotal the records announced so far. A
    // message whose records pass its end is malformed: logged ("[index] count
    // <kind>records ...") and false. One whose last record would pass the
    // capacity is dropped whole; otherwise as many records as fit are kept.
    bool Store(int32_t index, const char* kind, const uint8_t* records, uint32_t count, uint64_t recordTotal,
               uint32_t bytes, uint32_t capacity, uint32_t size);

    bool HasUnread() const { return m_buffer != nullptr && m_read < m_write.load(std::memory_order_acquire); }
    // The next unread record, or null; Consume moves past it.
    const uint8_t* Next() const { return HasUnread() ? m_buffer + m_read : nullptr; }
    void Consume(uint32_t size) { m_read += size; }

private:
    uint8_t* m_buffer = nullptr;
    uint64_t m_bufferBytes = 0;
    std::atomic<uint64_t> m_write{0};  // bytes stored; written by the receive thread only
    uint64_t m_read = 0;               // bytes given; FindNext only
};
