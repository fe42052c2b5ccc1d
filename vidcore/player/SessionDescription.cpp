#include "player/SessionDescription.h"

#include <cstring>

#include "SdpMediaHeader.h"
#include "graph/ErrorCodes.h"
#include "splitter/ByteOrder.h"
#include "splitter/RtpHeaderParams.h"

// The text itself is read by the RTSP client's parser, so the engine and the
// client agree on every description.
uint32_t ParseSdp(const char* text, uint32_t length, SDP_SESSION* session)
{
    if (!text || !session)
        return QD_ERR_PARAM;
    std::memset(session, 0, sizeof(*session));
    rtspcore::SdpSession s = rtspcore::ParseSdpSession(text, length);
    for (int i = 0; i < s.count && i < (int)SDP_MAX_MEDIA; ++i) {
        const rtspcore::SdpMedium& m = s.media[i];
        SDP_MEDIA& out = session->stMedia[session->nCount++];
        out.nKind = m.kind == 1 ? SDP_MEDIA_VIDEO : SDP_MEDIA_AUDIO;
        out.nCodec = (uint32_t)m.codec;
        out.nPayloadType = (uint32_t)m.payloadType;
        out.nClockRate = m.clockRate > 0 ? (uint32_t)m.clockRate : 0;
        out.nChannels = m.channels > 0 ? (uint32_t)m.channels : 0;
        out.nBitRate = m.bitRate > 0 ? (uint32_t)m.bitRate : 0;
    }
    return QD_OK;
}

void BuildHeaderFromSession(const SDP_SESSION& s, uint8_t header[40])
{
    std::memset(header, 0, 40);
    std::memcpy(header, "ZQWB", 4);
    WriteLE16(header + 8, 4);
    RTP_HEADER_PARAMS rtp{RTP_HEADER_NO_PT, RTP_HEADER_NO_PT, 0, 0};
    uint32_t count = s.nCount < SDP_MAX_MEDIA ? s.nCount : SDP_MAX_MEDIA;
    for (uint32_t i = 0; i < count; ++i) {
        const SDP_MEDIA& m = s.stMedia[i];
        bool known = m.nCodec != 0 && m.nPayloadType <= 127;
        if (m.nKind == SDP_MEDIA_VIDEO) {
            WriteLE16(header + 10, (uint16_t)m.nCodec);
            rtp.nVideoPayloadType = known ? m.nPayloadType : RTP_HEADER_NO_PT;
            rtp.nVideoClock = known ? m.nClockRate : 0;
            continue;
        }
        WriteLE16(header + 12, (uint16_t)m.nCodec);
        rtp.nAudioPayloadType = known ? m.nPayloadType : RTP_HEADER_NO_PT;
        rtp.nAudioClock = known ? m.nClockRate : 0;
        // MPEG audio's 90 kHz RTP clock says nothing of its sample rate.
        uint32_t rate = m.nCodec == 0x2000 ? 0 : m.nClockRate;
        uint32_t bitRate = m.nBitRate;
        uint32_t channels = m.nChannels ? m.nChannels : 1;
        if (!bitRate && (m.nCodec == 0x7110 || m.nCodec == 0x7111))
            bitRate = 64000;
        // Without b=AS the AAC rate is not told; decoding does not depend on
        // it, but the audio decoder wants one: a nominal rate.
        if (!bitRate && m.nCodec == 0x2001)
            bitRate = 64000 * channels;
        header[14] = (uint8_t)(m.nCodec ? channels : 0);
        header[15] = (uint8_t)(m.nCodec ? 16 : 0);
        WriteLE32(header + 16, m.nCodec ? rate : 0);
        WriteLE32(header + 20, m.nCodec ? bitRate : 0);
    }
    WriteRtpHeaderParams(header, rtp);
}

uint32_t BuildHeaderFromSessionText(int32_t kind, int32_t infoType, const char* text, int32_t length,
                                    uint8_t header[40])
{
    if (!text || !header)
        return QD_ERR_PARAM;
    if (kind != 1 || infoType != 1)
        return QD_ERR_NOT_SUPPORTED;
    uint32_t n = length > 0 ? (uint32_t)length : (uint32_t)std::strlen(text);
    SDP_SESSION s;
    uint32_t r = ParseSdp(text, n, &s);
    if (r != QD_OK)
        return r;
    BuildHeaderFromSession(s, header);
    return QD_OK;
}
