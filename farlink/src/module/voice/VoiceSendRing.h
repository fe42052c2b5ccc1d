// The 3200-byte ring between the threads that queue a talk's frames and its
// send thread. When a frame would reach the read position it replaces the
// newest frame instead (the bytes just before the write position), so older
// frames still go out in order. The caller holds the session's send lock.
#pragma once

#include <cstddef>
#include <cstdint>

class CVoiceSendRing {
public:
    static constexpr uint32_t kSize = 3200;

    void Clear() { m_write = m_read = 0; }
    void Write(const uint8_t* data, uint32_t length);
    // False when the ring is empty or holds fewer than length bytes.
    bool Read(uint8_t* out, uint32_t length);
    uint32_t Used() const { return (m_write + kSize - m_read) % kSize; }
    uint32_t WritePosition() const { return m_write; }
    uint32_t ReadPosition() const { return m_read; }

private:
    uint8_t m_bytes[kSize] = {};
    uint32_t m_write = 0;
    uint32_t m_read = 0;
};
