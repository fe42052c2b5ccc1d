/*
 * Works out the port and the multicast group of the second link. The port comes from the stream
 * head when it names one, and otherwise from the device port plus a spacing per channel. The group
 * is the first usable text among the caller's record, the device's configuration and a fixed
 * default.
 */
#include "module/preview/SecLinkPort.h"

#include <cstdio>
#include <cstring>

uint16_t GetSecLinkPort(const PREVIEW_PARA& para, uint16_t devicePort, const PREVIEW_STREAM_HEAD& head,
                        bool pushMode)
{
    const uint32_t d = devicePort;
    const uint32_t c = static_cast<uint32_t>(para.lChannel) & 0xFFFFu;
    const uint32_t o = head.portOffset;
    const uint32_t u = head.udpPort;
    const uint32_t m = head.multicastPort;
    const bool mainStream = para.dwStreamType == 0;
    uint32_t p = d;
    switch (para.dwSourceKind) {
    case PREVIEW_SOURCE_CHANNEL:
        // Push mode takes the head's port even when it is 0. Otherwise device port 8000, offset 0
        // and channel 1 give 8000 + 6 + 200 = 8206.
        if (para.nPreviewMode == 1) {
            p = u != 0 || pushMode ? u : d + o + 6 * c + 200;
        } else if (para.nPreviewMode == 3) {
            p = d + 2 * o + 12 * c + 400;
        } else if (para.nPreviewMode == 2) {
            // The main stream lies 64 ports below the others: 8000 and channel 1 give 8601 against
            // 8665.
            p = m != 0 ? m : d + c + 664 - (mainStream ? 64 : 0);
        }
        break;
    case PREVIEW_SOURCE_ZERO_CHANNEL:
        if (para.nPreviewMode == 1) {
            p = u != 0 ? u : d + o + 6 * c + 1736;
        } else if (para.nPreviewMode == 3) {
            p = d + 2 * o + 12 * c + 3472;
        } else if (para.nPreviewMode == 2) {
            p = m != 0 ? m : d + c + 920 - (mainStream ? 64 : 0);
        }
        break;
    case PREVIEW_SOURCE_STREAM_ID:
        p = para.nPreviewMode == 2 ? m : u;
        break;
    default:
        break;
    }
    // Sums are made in 32 bits and wrap here: 65800 becomes 264.
    return static_cast<uint16_t>(p);
}

namespace {

// A text field of the configuration record, bounded to its room.
bool Field(const uint8_t* rec, size_t length, size_t at, size_t room, const char* none, char* out, size_t outRoom)
{
    if (rec == nullptr || at + room > length) {
        return false;
    }
    // The spare byte keeps the text terminated even when the field fills all 128 bytes.
    char text[129] = {};
    std::memcpy(text, rec + at, room < 128 ? room : 128);
    if (text[0] == '\0' || std::strcmp(text, none) == 0) {
        return false;
    }
    std::snprintf(out, outRoom, "%s", text);
    return true;
}

} // namespace

int ChooseMulticastGroup(const PREVIEW_PARA& para, const uint8_t* netConfig, size_t length, char* out, size_t room)
{
    if (para.sMultiCastIP[0] != '\0') {
        std::snprintf(out, room, "%.16s", para.sMultiCastIP);
        return 4;
    }
    if (para.sMultiCastIPv6[0] != '\0') {
        std::snprintf(out, room, "%.128s", para.sMultiCastIPv6);
        return 6;
    }
    if (Field(netConfig, length, 1408, 16, "0.0.0.0", out, room)) {
        return 4;
    }
    if (Field(netConfig, length, 1424, 128, "::", out, room)) {
        return 6;
    }
    std::snprintf(out, room, "%s", "234.5.6.7");
    return 4;
}
