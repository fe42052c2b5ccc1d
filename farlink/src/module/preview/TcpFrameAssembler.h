// Reassembly of the standard stream over private TCP (stream format 4): frames
// of a 4-byte prefix (marker 0x24 or 0x03, channel 0, 2 or 4, little-endian
// length with the prefix) and an RTP packet whose SSRC reads 55 66 77 88.
// Complete frames are delivered in place; only a partial frame or an unread
// tail is moved to the buffer's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CTcpFrameAssembler {
public:
    static const size_t kBufferSize = 0x80000;
    static const size_t kMinFrame = 16;
    // The RTP packet of one frame; the bytes stay valid for the call only.
    using Deliver = std::function<void(const uint8_t* rtp, size_t length)>;

    // handle names the session in the log; sleepMs pauses after a resync.
    CTcpFrameAssembler(int32_t handle, std::function<void(uint32_t)> sleepMs);
    // -1 when the piece does not fit the free part of the buffer (dropped).
    int Feed(const uint8_t* data, size_t length, const Deliver& deliver);
    size_t Buffered() const { return m_fill - m_read; }
    void Reset() { m_read = m_fill = 0; }

    static bool IsFrameHeader(const uint8_t* p);

private:
    void MoveToStart(size_t from);

    int32_t m_handle;
    std::function<void(uint32_t)> m_sleep;
    std::vector<uint8_t> m_buffer;
    size_t m_read = 0;
    size_t m_fill = 0;
};
