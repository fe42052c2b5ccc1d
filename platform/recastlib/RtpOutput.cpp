#include "RtpOutput.h"

#include "RecastlibApi.h"
#include "source/MediaHeader.h"
#include "source/StreamInfo.h"
#include "splitter/RtpDemux.h"
#include "splitter/RtpSplitter.h"

namespace rcl {
namespace {

// Packets of a stream carry its own source; a length word holds a packet.
constexpr uint32_t kVideoSsrc = 0x5A510001, kAudioSsrc = 0x5A510002;
constexpr uint32_t kMaxPayload = 1400;
// The reader rebuilds AAC's ADTS header from the media header, which then
// needs a bit rate; one the stream does not state is given as this.
constexpr int64_t kAacHeaderBitRate = 64000;

// Length of an ADTS header at p, 0 where there is none.
size_t AdtsHeader(const uint8_t* p, size_t n)
{
    if (n < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return 0;
    return (p[1] & 1) ? 7 : 9;
}

} // namespace

int32_t RtpOutput::Begin(uint32_t, uint32_t, std::vector<uint8_t>& out)
{
    MEDIA_HEADER h{};
    h.dwTag = MEDIA_TAG_ZQWB;
    h.wSystemFormat = SYSTEM_FORMAT_RTP;
    if (m_pVideo) {
        rmxw::RtpStreamParam p;
        uint32_t pt = 0, clock = 0;
        CRTPSplitter::DescribeCodec((uint32_t)m_nVideoCode, &m_nVideoName, &pt, &clock);
        if (!m_nVideoName)
            return RCL_ERR_UNSUPPORTED;
        p.payloadType = (uint8_t)pt;
        p.clock = clock;
        p.ssrc = kVideoSsrc;
        p.maxPayload = kMaxPayload;
        m_pVideoRtp = std::make_unique<rmxw::RtpPacketiser>(p);
        h.wVideoCodec = (uint16_t)m_nVideoCode;
    }
    if (m_pAudio) {
        const AVCodecParameters* a = m_pAudio->codecpar;
        rmxw::RtpStreamParam p;
        uint32_t pt = 0, clock = 0;
        CRTPSplitter::DescribeCodec((uint32_t)m_nAudioCode, &m_nAudioName, &pt, &clock);
        if (!m_nAudioName)
            return RCL_ERR_UNSUPPORTED;
        // AAC runs at its sample rate, as the reader takes it from the header.
        if (!clock)
            clock = (uint32_t)a->sample_rate;
        if (!clock)
            return RCL_ERR_UNSUPPORTED;
        m_nAudioClock = clock;
        p.payloadType = (uint8_t)pt;
        p.clock = clock;
        p.ssrc = kAudioSsrc;
        p.maxPayload = kMaxPayload;
        m_pAudioRtp = std::make_unique<rmxw::RtpPacketiser>(p);
        h.wAudioCodec = (uint16_t)m_nAudioCode;
        h.byChannels = 1;
        h.byBitsPerSample = 16;
        h.dwSampleRate = (uint32_t)a->sample_rate;
        int64_t rate = a->bit_rate > 0 ? a->bit_rate : 0;
        if (!rate && m_nAudioName == RTP_NAME_AAC)
            rate = kAacHeaderBitRate;
        h.dwBitRate = (uint32_t)rate;
    }
    out.resize(MEDIA_HEADER_SIZE);
    WriteMediaHeader(h, out.data());
    return 0;
}

int32_t RtpOutput::Pack(bool video, const uint8_t* data, size_t size, int64_t pts, int64_t, bool,
                        std::vector<uint8_t>& out)
{
    const rmxw::RtpPacketiser::Sink sink = [&out](const uint8_t* packet, size_t length) {
        const uint32_t n = (uint32_t)length;
        out.insert(out.end(), {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), (uint8_t)(n >> 24)});
        out.insert(out.end(), packet, packet + length);
        return true;
    };
    if (video) {
        const uint32_t ts = (uint32_t)pts; // 90 kHz
        if (m_nVideoName == RTP_NAME_JPEG)
            return m_pVideoRtp->Jpeg(data, size, ts, sink) ? 0 : RCL_ERR_CODEC;
        if (m_nVideoName != RTP_NAME_H264)
            return m_pVideoRtp->Fragments(data, size, ts, sink) ? 0 : RCL_ERR_OUTPUT;
        // The NAL units without their start codes.
        m_nals.clear();
        size_t i = 0, begin = SIZE_MAX;
        while (i + 3 <= size) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
                if (begin != SIZE_MAX) {
                    size_t end = i;
                    while (end > begin && data[end - 1] == 0)
                        --end;
                    m_nals.push_back({data + begin, end - begin});
                }
                i += 3;
                begin = i;
                continue;
            }
            ++i;
        }
        if (begin != SIZE_MAX && begin < size)
            m_nals.push_back({data + begin, size - begin});
        return m_pVideoRtp->H264(m_nals, ts, sink) ? 0 : RCL_ERR_OUTPUT;
    }
    const uint32_t ts = (uint32_t)av_rescale(pts, m_nAudioClock, 90000);
    if (size > 65000)
        return RCL_ERR_PARAM;
    if (m_nAudioName == RTP_NAME_AAC) {
        // One AU header (RFC 3640): 13 bits of size, 3 of index, behind its
        // 16-bit length in bits; the frame without its ADTS header.
        const size_t skip = AdtsHeader(data, size);
        const size_t n = size - skip;
        const uint8_t head[4] = {0x00, 0x10, (uint8_t)(n >> 5), (uint8_t)((n & 0x1F) << 3)};
        return m_pAudioRtp->Whole(head, sizeof head, data + skip, n, ts, sink) ? 0 : RCL_ERR_OUTPUT;
    }
    if (m_nAudioName == RTP_NAME_MPA) {
        const uint8_t head[4] = {0, 0, 0, 0}; // RFC 2250: whole frames, offset 0
        return m_pAudioRtp->Whole(head, sizeof head, data, size, ts, sink) ? 0 : RCL_ERR_OUTPUT;
    }
    return m_pAudioRtp->Whole(nullptr, 0, data, size, ts, sink) ? 0 : RCL_ERR_OUTPUT;
}

} // namespace rcl
