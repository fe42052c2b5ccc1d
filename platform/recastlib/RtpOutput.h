#pragma once
// The RTP target: a media header of system format 4, then every RTP packet
// behind its 4-byte little-endian length, from the shared RTP packetiser
// with the payload types and clocks the engine's RTP splitter takes for a
// recording without a session description. JPEG goes by RFC 2435, which
// the reader rebuilds with the standard Huffman tables.
#include <memory>
#include <vector>

#include "EsOutput.h"
#include "writers/RtpPacketiser.h"

namespace rcl {

class RtpOutput : public EsOutput {
public:
    // The engine's splitter takes sound only after the first key picture and
    // counts its time from the first sound it takes, apart from the
    // pictures': sound that plays before that picture goes ahead of it.
    RtpOutput() { m_bByShownTime = true; }

protected:
    int32_t Begin(uint32_t videoType, uint32_t audioType, std::vector<uint8_t>& out) override;
    int32_t Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t dts, bool key,
                 std::vector<uint8_t>& out) override;

private:
    std::unique_ptr<rmxw::RtpPacketiser> m_pVideoRtp, m_pAudioRtp;
    uint32_t m_nVideoName = 0, m_nAudioName = 0;
    uint32_t m_nAudioClock = 8000;
    std::vector<rmxw::NalRef> m_nals;
};

} // namespace rcl
