/*
 * Cuts length-prefixed RTP frames out of a byte stream whose chunks may split them anywhere. Feed
 * appends a chunk behind the bytes held, tests positions with FrameStartAt, delivers whole frames
 * without their 4-byte prefix and moves the unfinished tail to the front for the next call.
 */
#include "module/matrix/TransRtpAssembler.h"

#include <cstring>

namespace {

const uint8_t kSsrc[4] = {0x55, 0x66, 0x77, 0x88};

uint32_t FrameLength(const uint8_t* p) { return static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[3]) << 8; }

} // namespace

uint32_t TransRtpDataType(const uint8_t* rtp, uint32_t length, uint32_t given)
{
    if (length < 2) {
        return given;
    }
    const uint32_t payloadType = rtp[1] & 0x7F;
    if (payloadType == 96) {
        return kTransDataRtp96;
    }
    if (payloadType == 0 || payloadType == 98) {
        return kTransDataRtp0or98;
    }
    return given;
}

bool CTransRtpAssembler::FrameStartAt(uint32_t at) const
{
    // Byte 12 is the 4-byte prefix plus the SSRC's offset of 8 in the RTP header. The position
    // must not exceed m_held, or the unsigned subtraction wraps.
    const uint8_t* p = m_buffer.data() + at;
    return m_held - at >= kTransRtpMinFrame && p[0] == 0x03 && p[1] == 0x00 && std::memcmp(p + 12, kSsrc, 4) == 0 &&
           FrameLength(p) >= kTransRtpMinFrame;
}

uint32_t CTransRtpAssembler::Feed(uint32_t type, const uint8_t* data, uint32_t length, const Deliver& deliver)
{
    if (length > kTransRtpBufferSize - m_held) {
        return 0;
    }
    std::memcpy(m_buffer.data() + m_held, data, length);
    m_held += length;
    uint32_t start = 0;
    uint32_t resyncs = 0;
    while (m_held - start >= kTransRtpMinFrame) {
        if (FrameStartAt(start)) {
            const uint32_t frame = FrameLength(m_buffer.data() + start);
            if (frame > m_held - start) {
                break;  // the rest of the frame is still to come
            }
            const uint8_t* rtp = m_buffer.data() + start + 4;
            // The pointer leads into m_buffer, so it is good only until the memmove below.
            deliver(TransRtpDataType(rtp, frame - 4, type), rtp, frame - 4);
            start += frame;
            continue;
        }
        ++resyncs;
        uint32_t next = start + 1;
        while (next + kTransRtpMinFrame <= m_held && !FrameStartAt(next)) {
            ++next;
        }
        // With 100 bytes held and no start found, the scan stops at 85 and bytes 85 to 99 stay.
        if (next + kTransRtpMinFrame > m_held) {
            // No frame start among the bytes held: only a possible start's first 15 bytes stay.
            start = m_held - (kTransRtpMinFrame - 1);
            break;
        }
        start = next;
    }
    if (start > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + start, m_held - start);
        m_held -= start;
    }
    return resyncs;
}
