#include "StreamHeader.h"

#include <cstring>

#include "source/MediaHeader.h"

namespace rcl {

int32_t ReadStreamHeader(int32_t type, const RCL_SESSION_INFO* session, RCL_MEDIA_INFO* out)
{
    if (type != 1 || !session || !out || session->nType != 1 || !session->pHeader)
        return RCL_ERR_PARAM;
    if (session->nHeaderLength != MEDIA_HEADER_SIZE)
        return RCL_ERR_FORMAT;
    MEDIA_HEADER_DESC d{};
    if (ReadMediaHeaderDesc(session->pHeader, MEDIA_HEADER_SIZE, &d) != 0)
        return RCL_ERR_FORMAT;
    if (d.nSystemFormat < 1 || d.nSystemFormat > 4)
        return RCL_ERR_FORMAT;
    RCL_MEDIA_INFO info;
    std::memset(&info, 0, sizeof info);
    info.nSystemFormat = (int32_t)d.nSystemFormat;
    info.bHasVideo = d.nHasVideo ? 1 : 0;
    info.nVideoFormat = d.nHasVideo ? (int32_t)d.nVideoCodec : 0;
    info.bHasAudio = d.nHasAudio ? 1 : 0;
    info.nAudioFormat = d.nHasAudio ? (int32_t)d.nAudioCodec : 0;
    if (d.nOlderForm) {
        MEDIA_HEADER_OLD h;
        ReadMediaHeaderOld(session->pHeader, &h);
        // The channel word is a code; the size word is a size code or width | height << 16,
        // and only the second form tells the size. An older header has no bit rate.
        info.wChannels = h.wChannelCode == 0x1002 ? 2 : h.wChannelCode == 0x1001 ? 1 : 0;
        if (h.dwSizeWord >> 16) {
            info.wWidth = (uint16_t)(h.dwSizeWord & 0xFFFF);
            info.wHeight = (uint16_t)(h.dwSizeWord >> 16);
        }
    } else {
        info.wChannels = (uint16_t)d.nChannels;
        info.nAudioBitrate = (int32_t)d.nBitRate;
    }
    info.wBitsPerSample = (uint16_t)d.nBitsPerSample;
    info.nSampleRate = (int32_t)d.nSampleRate;
    *out = info;
    return 0;
}

} // namespace rcl
