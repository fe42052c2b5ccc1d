/*
 * Cuts a TCP byte stream into frames. Feed appends a piece at m_fill, delivers whole frames from
 * m_read on, and moves what is left to the buffer's start. Every return therefore leaves m_read at
 * 0, which is why the check for free room can look at m_fill alone. The buffer is never resized,
 * so pointers into it hold during a call.
 */
#include "module/preview/TcpFrameAssembler.h"

#include <cstring>

#include "base/sdklog/SdkLog.h"

CTcpFrameAssembler::CTcpFrameAssembler(int32_t handle, std::function<void(uint32_t)> sleepMs)
    : m_handle(handle), m_sleep(std::move(sleepMs)), m_buffer(kBufferSize)
{
}

bool CTcpFrameAssembler::IsFrameHeader(const uint8_t* p)
{
    // Reads 16 bytes, so the caller must have that many buffered.
    return (p[0] == 0x24 || p[0] == 0x03) && (p[1] == 0 || p[1] == 2 || p[1] == 4) && p[12] == 0x55 &&
           p[13] == 0x66 && p[14] == 0x77 && p[15] == 0x88;
}

void CTcpFrameAssembler::MoveToStart(size_t from)
{
    const size_t n = m_fill - from;
    if (from != 0 && n != 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + from, n);
    }
    m_read = 0;
    m_fill = n;
}

int CTcpFrameAssembler::Feed(const uint8_t* data, size_t length, const Deliver& deliver)
{
    // A refused piece leaves the buffered bytes as they were; an empty buffer takes at most
    // 0x7FFFF bytes.
    if (length >= kBufferSize - m_fill) {
        return -1;
    }
    std::memcpy(m_buffer.data() + m_fill, data, length);
    m_fill += length;
    uint8_t* b = m_buffer.data();
    while (m_fill - m_read >= kMinFrame) {
        const size_t buffered = m_fill - m_read;
        if (IsFrameHeader(b + m_read)) {
            // Bytes 10 01 give 272, of which 268 are delivered. The 16-bit length ends at 65535,
            // so a partial frame can always be completed within the buffer.
            const size_t frame = size_t(b[m_read + 2]) | (size_t(b[m_read + 3]) << 8);
            if (frame >= kMinFrame) {
                if (frame > buffered) {
                    MoveToStart(m_read);
                    return 0;
                }
                deliver(b + m_read + 4, frame - 4);
                m_read += frame;
                if (m_fill - m_read < kMinFrame) {
                    MoveToStart(m_read);
                    return 0;
                }
                continue;
            }
        }
        // Resynchronise: the next position with a whole header's 16 bytes.
        size_t at = m_read + 1;
        bool found = false;
        for (; at + kMinFrame <= m_fill; ++at) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]++++++++++RTP Error, head[02x%x%2x]", m_handle, b[at],
                        b[at + 1]);
            if (IsFrameHeader(b + at)) {
                found = true;
                break;
            }
        }
        if (found) {
            m_read = at;
        } else {
            // The last 15 bytes were too few to test and may begin a header that the next piece
            // completes. With 40 bytes buffered, offsets 1 to 24 are tried and 25 to 39 are kept.
            const size_t keep = kMinFrame - 1;
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                        "[%d] ProcTcpData didn't find correct head till end at[%#08x] hpos[%u], wpos[%u] with buf[%#08x] "
                        "len[%u]",
                        m_handle, static_cast<unsigned>(at), static_cast<unsigned>(m_read),
                        static_cast<unsigned>(m_fill), static_cast<unsigned>(reinterpret_cast<uintptr_t>(b)),
                        static_cast<unsigned>(length));
            MoveToStart(m_fill - keep);
        }
        if (m_sleep) {
            m_sleep(1);
        }
        if (!found) {
            return 0;
        }
    }
    if (m_read != 0) {
        MoveToStart(m_read);
    }
    return 0;
}
