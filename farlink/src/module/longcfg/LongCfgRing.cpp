/*
 * Keeps a byte queue in a fixed buffer, with m_write and m_read as positions that wrap at its end.
 * A push or pop copies in one or two pieces, then moves its own position, all under m_lock. While
 * the buffer is empty, pushes and pops fail and Readable gives 0.
 */
#include "module/longcfg/LongCfgRing.h"

#include <cstring>
#include <new>

bool CLongCfgRing::Allocate(uint32_t size)
{
    std::lock_guard<std::mutex> g(m_lock);
    try {
        m_buf.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_write = 0;
    m_read = 0;
    return true;
}

void CLongCfgRing::Free()
{
    std::lock_guard<std::mutex> g(m_lock);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_buf);
    m_write = 0;
    m_read = 0;
}

// One byte always stays free, so that equal positions mean an empty ring.
bool CLongCfgRing::PushRecord(const void* record, uint32_t len)
{
    std::lock_guard<std::mutex> g(m_lock);
    const uint64_t size = m_buf.size();
    if (size == 0 || record == nullptr) {
        return false;
    }
    const uint8_t* src = static_cast<const uint8_t*>(record);
    if (m_write >= m_read) {
        const uint64_t tail = size - m_write;
        // Strictly less, so m_write never reaches size. With size 10, m_write 6 and m_read 3, a
        // len of 6 splits into 4 and 2, and m_write becomes 2.
        if (len < tail) {
            std::memcpy(&m_buf[m_write], src, len);
            m_write += len;
            return true;
        }
        // Split: the rest goes to the start and must stay below the read position.
        const uint64_t rest = uint64_t(len) - tail;
        if (rest >= m_read) {
            return false;
        }
        std::memcpy(&m_buf[m_write], src, size_t(tail));
        std::memcpy(&m_buf[0], src + tail, size_t(rest));
        m_write = uint32_t(rest);
        return true;
    }
    if (uint64_t(m_write) + len >= m_read) {
        return false;
    }
    std::memcpy(&m_buf[m_write], src, len);
    m_write += len;
    return true;
}

bool CLongCfgRing::PopRecord(void* out, uint32_t len)
{
    std::lock_guard<std::mutex> g(m_lock);
    const uint64_t size = m_buf.size();
    if (size == 0 || out == nullptr) {
        return false;
    }
    // Once the data wraps, it is the tail plus the start: size 10, m_read 7, m_write 2 gives 5.
    const uint64_t have = m_write >= m_read ? m_write - m_read : size - m_read + m_write;
    if (len == 0 || len > have) {
        return false;
    }
    uint8_t* dst = static_cast<uint8_t*>(out);
    const uint64_t tail = size - m_read;
    if (len <= tail) {
        std::memcpy(dst, &m_buf[m_read], len);
        // The modulo brings m_read back to 0 when len equals the tail.
        m_read = uint32_t((m_read + uint64_t(len)) % size);
    } else {
        std::memcpy(dst, &m_buf[m_read], size_t(tail));
        std::memcpy(dst + tail, &m_buf[0], size_t(len - tail));
        m_read = uint32_t(len - tail);
    }
    return true;
}

uint32_t CLongCfgRing::Readable()
{
    std::lock_guard<std::mutex> g(m_lock);
    const uint64_t size = m_buf.size();
    if (size == 0) {
        return 0;
    }
    return uint32_t(m_write >= m_read ? m_write - m_read : size - m_read + m_write);
}
