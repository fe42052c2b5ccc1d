// The ring between the threads that queue a talk's or a broadcast member's
// frames and its send thread (3200 bytes for a talk, 5800 for a member).
// When a frame would reach the read position it replaces the newest frame
// instead (the bytes just before the write position), so older frames still
// go out in order. The caller holds the owner's send lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <uint32_t Size>
class CVoiceRing {
public:
    static constexpr uint32_t kSize = Size;

    void Clear() { m_write = m_read = 0; }
    void Write(const uint8_t* data, uint32_t length)
    {
        if (length == 0 || length > kSize) {
            return;
        }
        const uint32_t w = m_write, r = m_read;
        if ((w < r && w + length < r) || (w >= r && w + length < kSize)) {
            std::memcpy(m_bytes + w, data, length);
            m_write = w + length;
        } else if (w >= r && w + length - kSize < r) {
            const uint32_t first = kSize - w;
            std::memcpy(m_bytes + w, data, first);
            std::memcpy(m_bytes, data + first, length - first);
            m_write = w + length - kSize;
        } else if (w >= length) {
            // Full: the frame takes the place of the newest bytes.
            std::memcpy(m_bytes + w - length, data, length);
        } else {
            const uint32_t tail = length - w;  // the part that wraps back over the end
            std::memcpy(m_bytes + kSize - tail, data, tail);
            std::memcpy(m_bytes, data + tail, w);
        }
    }
    // False when the ring is empty or holds fewer than length bytes.
    bool Read(uint8_t* out, uint32_t length)
    {
        if (m_write == m_read || Used() < length || length == 0) {
            return false;
        }
        const uint32_t first = kSize - m_read < length ? kSize - m_read : length;
        std::memcpy(out, m_bytes + m_read, first);
        std::memcpy(out + first, m_bytes, length - first);
        m_read = (m_read + length) % kSize;
        return true;
    }
    uint32_t Used() const { return (m_write + kSize - m_read) % kSize; }
    uint32_t WritePosition() const { return m_write; }
    uint32_t ReadPosition() const { return m_read; }

private:
    uint8_t m_bytes[kSize] = {};
    uint32_t m_write = 0;
    uint32_t m_read = 0;
};

using CVoiceSendRing = CVoiceRing<3200>;
using CVoiceCastRing = CVoiceRing<5800>;
