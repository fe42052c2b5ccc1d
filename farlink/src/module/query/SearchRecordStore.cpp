/*
 * Keeps the wire records of one search in a flat buffer: Allocate makes the room, Store appends
 * whole records on the receiving side, and FindNext takes them out. The sides share m_write, which
 * moves on after the bytes are in place.
 */
#include "module/query/SearchRecordStore.h"

#include <cstdlib>
#include <cstring>

#include "base/sdklog/SdkLog.h"

void CSearchRecordStore::Allocate(uint32_t capacity, uint32_t recordSize)
{
    m_bufferBytes = uint64_t(capacity) * recordSize;
    m_buffer = static_cast<uint8_t*>(std::malloc(m_bufferBytes));
    if (m_buffer == nullptr) {
        m_bufferBytes = 0;
    }
}

void CSearchRecordStore::Empty()
{
    m_write.store(0, std::memory_order_relaxed);
    m_read = 0;
}

void CSearchRecordStore::Free()
{
    std::free(m_buffer);
    m_buffer = nullptr;
    m_bufferBytes = 0;
    Empty();
}

bool CSearchRecordStore::Store(int32_t index, const char* kind, const uint8_t* records, uint32_t count,
                               uint64_t recordTotal, uint32_t bytes, uint32_t capacity, uint32_t size)
{
    // bytes counts from the status word: the records follow the status and the count.
    const uint64_t carried = bytes >= 8 ? bytes - 8 : 0;
    // Three records of 40 bytes need 120, so bytes must be at least 128.
    if (uint64_t(count) * size > carried) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] %u %srecords of %u bytes do not fit in %u bytes, dropped",
                    index, count, kind, size, bytes);
        return false;
    }
    // With a capacity of 100 and a recordTotal of 110 nothing is kept, yet the message counts as
    // well formed.
    if (recordTotal > capacity) {
        return true;
    }
    uint64_t write = m_write.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count && write + size <= m_bufferBytes; ++i) {
        std::memcpy(m_buffer + write, records + uint64_t(i) * size, size);
        write += size;
        m_write.store(write, std::memory_order_release);
    }
    return true;
}
