#include "module/preview/PreviewRequest.h"

#include <cstdio>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

namespace {

// Bit 0x04 wins over 0x01, and 0x01 over 0x02: flags 0x03 give 2, flags 0x07 give 4.
uint8_t TransportHint(uint8_t flags)
{
    if (flags & 0x04u) {
        return 4;
    }
    if (flags & 0x01u) {
        return 2;
    }
    if (flags & 0x02u) {
        return 3;
    }
    return 0;
}

} // namespace

uint32_t BuildPrivateRequestBody(const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps, const PREVIEW_MODE& mode,
                                 uint8_t* out, size_t room)
{
    if (PreviewUsesLegacyRequest(para, caps)) {
        if (room < kPreviewLegacyBodyLength) {
            return 0;
        }
        std::memset(out, 0, kPreviewLegacyBodyLength);
        wire::PutBe32(out, kPreviewLegacyBodyLength);
        wire::PutBe32(out + 4, static_cast<uint32_t>(para.lChannel));
        out[8] = static_cast<uint8_t>(para.dwStreamType);
        out[9] = static_cast<uint8_t>(mode.nEffectiveMode);
        return kPreviewLegacyBodyLength;
    }
    const bool withId = PreviewUsesStreamId(para);
    const uint32_t length = withId ? kPreviewStreamIdBodyLength : kPreviewBodyLength;
    if (room < length) {
        return 0;
    }
    // Zeroing first gives the bytes not set below, such as out[11] in the stream-ID form, a fixed
    // value.
    std::memset(out, 0, length);
    wire::PutBe32(out, static_cast<uint32_t>(para.lChannel));
    wire::PutBe32(out + 4, para.dwStreamType);
    out[8] = (caps.byDeviceSupport & 0x08u) ? para.byPreviewMode : 0;
    out[9] = static_cast<uint8_t>(para.bRecordStream);
    out[10] = TransportHint(mode.byProtocolFlags);
    if (withId) {
        std::memcpy(out + 12, para.sStreamID, sizeof para.sStreamID);
    } else {
        out[11] = mode.nEffectiveMode == 1 || mode.nEffectiveMode == 2 ? 1 : 0;
    }
    return length;
}

void BuildRtspPath(const PREVIEW_PARA& para, char* out, size_t room)
{
    if (para.dwSourceKind == PREVIEW_SOURCE_ZERO_CHANNEL) {
        std::snprintf(out, room, "mpeg4/ch00/zero%02d", para.lChannel);
    } else if (PreviewUsesStreamId(para)) {
        // The precision stops at 32 characters, so an ID that fills its field needs no terminator.
        std::snprintf(out, room, "mpeg4/streamid%.32s", para.sStreamID);
    } else {
        std::snprintf(out, room, "mpeg4/ch%02d", para.lChannel);
    }
}

int BuildRtspUrl(const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps, const char* address, uint16_t port,
                 char* out, size_t room)
{
    char path[64];
    BuildRtspPath(para, path, sizeof path);
    const bool v6 = std::strchr(address, ':') != nullptr;
    const char* open = v6 ? "[" : "";
    const char* close = v6 ? "]" : "";
    int n;
    // Types from 2 up are numbered one higher in the URL: type 2 becomes stream3.
    if (para.dwStreamType >= 2) {
        n = std::snprintf(out, room, "rtsp://%s%s%s:%d/%s/stream%u/av_stream", open, address, close, port, path,
                          para.dwStreamType + 1);
    } else if (para.bRecordStream == 1 && (caps.byDeviceAbility & 0x04u) != 0) {
        n = std::snprintf(out, room, "rtsp://%s%s%s:%d/%s/streaming/record/%s", open, address, close, port, path,
                          para.dwStreamType == 1 ? "102" : "101");
    } else {
        n = std::snprintf(out, room, "rtsp://%s%s%s:%d/%s/%s/av_stream", open, address, close, port, path,
                          para.dwStreamType == 1 ? "sub" : "main");
    }
    // snprintf returns the length it wanted to write, so n equal to room already means that the
    // last character was cut.
    if (n < 0 || static_cast<size_t>(n) >= room) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return n;
}
