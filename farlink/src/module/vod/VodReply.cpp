/*
 * Decodes the device's big-endian answers into host values for the playback session. The open
 * answer has two layouts, chosen by whether the session goes by name or not, and is padded with
 * zeros to a fixed buffer before it is read. The stream parsers take the payload behind the
 * message type and refuse one too short for their words.
 */
#include "module/vod/VodReply.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/vod/VodRecords.h"

namespace {

int BadHeader(uint32_t headerLength)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "vod open answer header errlen[%u]", headerLength);
    SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
    return -1;
}

} // namespace

int ParsePlayBackReply(uint32_t type, const uint8_t* reply, uint32_t length, VOD_OPEN_ANSWER* out)
{
    std::memset(out, 0, sizeof *out);
    if (length > kVodReplyRoom) {
        length = kVodReplyRoom;
    }
    // The zero-filled copy lets the fixed offsets be read even from a short answer; words that did
    // not arrive read as 0.
    uint8_t r[kVodReplyRoom] = {};
    std::memcpy(r, reply, length);
    if (VodIsByName(type)) {
        out->dwSizeLow = wire::GetBe32(r);
        out->dwInfoA = wire::GetBe32(r + 4);
        out->dwInfoB = wire::GetBe32(r + 8);
        const uint32_t h = wire::GetBe32(r + 12);
        // With h = 40 at least 56 bytes must have arrived. The room test comes first, so 16 + h
        // cannot wrap.
        if (h > kVodHeaderRoom || (h > 0 && 16 + h > length)) {
            return BadHeader(h);
        }
        out->dwHeaderLen = h;
        std::memcpy(out->byHeader, r + 16, h);
        // The byte after the header; a short answer reads as no capability.
        out->dwDrawFrame = 16 + h < length ? (r[16 + h] & 1u) : 0;
        out->qwTotalLen = out->dwSizeLow;
        return 0;
    }
    out->dwSizeLow = wire::GetBe32(r);
    const uint32_t high = wire::GetBe32(r + 4);
    // The top bit is a flag and not part of the length: 0x80000001 gives flag 1 and high word 1.
    out->dwSizeFlag = high >> 31;
    out->dwSizeHigh = high & 0x7FFFFFFFu;
    out->qwTotalLen = (static_cast<uint64_t>(out->dwSizeHigh) << 32) | out->dwSizeLow;
    const uint32_t h = wire::GetBe32(r + 24);
    // Only the range is checked; dwHeaderLen stays 0, so the caller stores no header from this
    // layout.
    if (h > kVodHeaderRoom) {
        return BadHeader(h);
    }
    out->dwDrawFrame = 28 < length ? (r[28] & 1u) : 0;
    return 0;
}

int ParseVodStreamHeader(const uint8_t* p, uint32_t length, uint32_t* infoA, uint32_t* infoB, uint8_t* header40,
                         uint32_t* announcedLength)
{
    *announcedLength = length >= 16 ? wire::GetBe32(p + 12) : 0;
    if (length < 16 + kVodMediaHeaderLength || *announcedLength != kVodMediaHeaderLength) {
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return -1;
    }
    *infoA = wire::GetBe32(p + 4);
    *infoB = wire::GetBe32(p + 8);
    std::memcpy(header40, p + 16, kVodMediaHeaderLength);
    return 0;
}

int ParseVodPosition(const uint8_t* p, uint32_t length, bool byTime, uint64_t* position)
{
    // By time the position is 64 bits wide with the low word first.
    if (length < (byTime ? 8u : 4u)) {
        return -1;
    }
    *position = byTime ? (static_cast<uint64_t>(wire::GetBe32(p + 4)) << 32) | wire::GetBe32(p) : wire::GetBe32(p);
    return 0;
}

int ParseVodTotalLength(const uint8_t* p, uint32_t length, uint32_t* sizeLow, uint32_t* sizeHigh, uint32_t* sizeFlag,
                        uint64_t* total)
{
    if (length < 8) {
        return -1;
    }
    *sizeLow = wire::GetBe32(p);
    const uint32_t high = wire::GetBe32(p + 4);
    *sizeFlag = high >> 31;
    *sizeHigh = high & 0x7FFFFFFFu;
    *total = (static_cast<uint64_t>(*sizeHigh) << 32) | *sizeLow;
    return 0;
}

int ParseVodConvertAnswer(const uint8_t* p, uint32_t length, uint32_t* status)
{
    if (length < 4) {
        return -1;
    }
    *status = wire::GetBe32(p);
    return 0;
}
