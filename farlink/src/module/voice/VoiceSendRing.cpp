/*
 * Copies whole blocks into and out of a circular buffer, in two pieces where a block crosses the
 * end; equal read and write positions mean empty.
 */
#include "module/voice/VoiceSendRing.h"

#include <cstring>

void CVoiceSendRing::Write(const uint8_t* data, uint32_t length)
{
    if (length == 0 || length > kSize) {
        return;
    }
    const uint32_t w = m_write, r = m_read;
    // The strict comparisons keep the write position below kSize and stop it from landing on the
    // read position, which would make a full ring look empty.
    if ((w < r && w + length < r) || (w >= r && w + length < kSize)) {
        std::memcpy(m_bytes + w, data, length);
        m_write = w + length;
    } else if (w >= r && w + length - kSize < r) {
        // With 3200 bytes, 84 bytes written at 3180 split into 20 and 64, and the write position
        // becomes 64.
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

bool CVoiceSendRing::Read(uint8_t* out, uint32_t length)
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
