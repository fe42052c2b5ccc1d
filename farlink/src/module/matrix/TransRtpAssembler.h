// The RTP frames a transcoding device returns inside its TCP data when RTP
// repacking applies: {0x03, 0x00, 16-bit frame length (the 4 bytes included,
// least significant byte first), the RTP packet}. A frame start is recognised
// by 0x03 0x00 and the SSRC 55 66 77 88 at bytes 12 to 15; a length below 16
// is no frame start. Bytes before a frame start are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

const uint32_t kTransRtpBufferSize = 0x80000;
const uint32_t kTransRtpMinFrame = 16;

// Data types of the transcode callback.
const uint32_t kTransDataHeader = 1;
const uint32_t kTransDataStream = 2;
const uint32_t kTransDataRtp96 = 4;
const uint32_t kTransDataRtp0or98 = 5;

// The callback's type for one RTP packet: 4 for payload type 96, 5 for 0 and 98, else `given`.
uint32_t TransRtpDataType(const uint8_t* rtp, uint32_t length, uint32_t given);

class CTransRtpAssembler {
public:
    using Deliver = std::function<void(uint32_t type, const uint8_t* rtp, uint32_t length)>;

    CTransRtpAssembler() : m_buffer(kTransRtpBufferSize) {}
    // Appends the bytes (dropped when they do not fit behind those held) and
    // delivers every whole frame. The number of resynchronisations it made.
    uint32_t Feed(uint32_t type, const uint8_t* data, uint32_t length, const Deliver& deliver);
    void Reset() { m_held = 0; }
    uint32_t Held() const { return m_held; }

private:
    bool FrameStartAt(uint32_t at) const;

    std::vector<uint8_t> m_buffer;
    uint32_t m_held = 0;
};
