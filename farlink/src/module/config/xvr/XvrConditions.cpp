// Conditions of the recorder's long-configuration starts.
#include "module/config/xvr/XvrConditions.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertStreamInfo.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Returns -1 so that a converter can pass the result straight on.
int NullBuffer(const char* name)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "%s buffer is NULL", name);
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// The spans must hold what the record reads and writes.
int Spans(const char* name, WireSpan wire, ApiSpan api, uint64_t wireNeed, uint64_t apiNeed)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return NullBuffer(name);
    }
    if (wire.n < wireNeed) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    if (api.cap < apiNeed) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    return 0;
}

const uint32_t kStreamInfo = 72;

} // namespace

int ConvertFindNasDirectory(WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertFindNasDirectory";
    // Nothing is converted back, so this direction answers 0 before the buffers are looked at,
    // even when they are null.
    if (direction != 0) {
        return 0;
    }
    // 146 is the end of the last field read, the port at 144 plus 2 bytes. A caller's record cut
    // short after the port is therefore accepted.
    if (Spans(kName, wire, api, 36, 146) != 0) {
        return -1;
    }
    std::memset(wire.p, 0, 36);
    ConvertIpAddr(wire.p, reinterpret_cast<char*>(api.p), 0, 0);
    // The port goes from host order to big-endian at offset 24, and bytes 26 to 35 stay 0.
    PutBe16(wire.p + 24, GetHost<uint16_t>(api.p + 144));
    return 0;
}

int ConvertXVRCond6172(WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertXVRCond6172";
    // The two directions ask for different capacities: reading needs 292 caller bytes, writing
    // just the 260 that are sent.
    if (direction != 0) {
        // Reading: the device's 260 bytes into a zeroed 292-byte record.
        if (Spans(kName, wire, api, 260, 292) != 0) {
            return -1;
        }
        // Clearing all 292 bytes first leaves the 32 after the device's data at 0.
        std::memset(api.p, 0, 292);
        std::memcpy(api.p, wire.p, 260);
        return 0;
    }
    if (Spans(kName, wire, api, 260, 260) != 0) {
        return -1;
    }
    std::memcpy(wire.p, api.p, 260);
    return 0;
}

int ConvertStreamInfoCond6174(WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertStreamInfoCond6174";
    // 64 records of 72 bytes take 4608, and the 260 bytes that follow bring the total to 4868 on
    // both sides.
    if (Spans(kName, wire, api, 4868, 4868) != 0) {
        return -1;
    }
    // Each identifier passes through a local structure and memcpy, so the caller's buffer needs no
    // particular alignment.
    for (uint32_t i = 0; i < 64; ++i) {
        FLK_STREAM_INFO s;
        if (direction == 0) {
            std::memcpy(&s, api.p + kStreamInfo * i, sizeof s);
            ConvertStreamInfo(wire.p + kStreamInfo * i, &s, 0);
        } else {
            ConvertStreamInfo(wire.p + kStreamInfo * i, &s, 1);
            std::memcpy(api.p + kStreamInfo * i, &s, sizeof s);
        }
    }
    // The tail from offset 4608 is copied as it is, without swapping, in both directions.
    if (direction == 0) {
        std::memcpy(wire.p + 4608, api.p + 4608, 260);
    } else {
        std::memcpy(api.p + 4608, wire.p + 4608, 260);
    }
    return 0;
}

int ConvertInquestRoom(WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertInquestRoom";
    if (Spans(kName, wire, api, 24, 24) != 0) {
        return -1;
    }
    // The destination is cleared first, so the 23 bytes after the first are 0 whatever the source
    // holds there.
    if (direction == 0) {
        std::memset(wire.p, 0, 24);
        wire.p[0] = api.p[0];
    } else {
        std::memset(api.p, 0, 24);
        api.p[0] = wire.p[0];
    }
    return 0;
}

int ConvertXVRCond6408(WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertXVRCond6408";
    if (direction != 0) {
        return 0;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return NullBuffer(kName);
    }
    // The caller's length is the condition; the words are what it holds whole.
    const uint64_t n = api.cap / 4;
    // A caller length of 10 gives n = 2: the wire needs 4 + 8 = 12 bytes, and the caller's last
    // two bytes are dropped. A length of 0 sends a count of 0 alone.
    if (wire.n < 4 + 4 * n) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", wire.n);
    }
    PutBe32(wire.p, uint32_t(n));
    for (uint64_t i = 0; i < n; ++i) {
        PutBe32(wire.p + 4 + 4 * i, GetHost<uint32_t>(api.p + 4 * i));
    }
    return 0;
}

int ConvertGetIpv6ListCond(WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertGetIpv6ListCond";
    if (direction != 0) {
        return 0;
    }
    if (Spans(kName, wire, api, 76, 76) != 0) {
        return -1;
    }
    std::memset(wire.p, 0, 76);
    // The first word alone is swapped. The bytes at 4 to 9 keep the caller's order, and 10 to 75
    // stay 0.
    PutBe32(wire.p, GetHost<uint32_t>(api.p));
    std::memcpy(wire.p + 4, api.p + 4, 4);
    std::memcpy(wire.p + 8, api.p + 8, 2);
    return 0;
}

int ConvertXVRCond5101(WireSpan wire, ApiSpan api, int direction)
{
    // Unlike the other conditions here, the reading direction fails, and it does so without
    // setting the last error.
    if (direction != 0) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return NullBuffer("ConvertFindNasDirectory");   // logged under the NAS condition's name
    }
    // The body is 292 bytes, but the caller need supply just 36: the 32 carried bytes and the 4
    // before them.
    if (Spans("ConvertXVRCond5101", wire, api, 292, 36) != 0) {
        return -1;
    }
    // The caller's first 4 bytes are not carried, so the body starts with four zeros. Bytes 36 to
    // 291 are 0 as well.
    std::memset(wire.p, 0, 292);
    std::memcpy(wire.p + 4, api.p + 4, 32);
    return 0;
}

int ConvertGopInfoVersioned(WireSpan wire, ApiSpan api, uint8_t version)
{
    static const char* kName = "ConvertGopInfo";
    if (Spans(kName, wire, api, 280, 24) != 0) {
        return -1;
    }
    const uint32_t size = GetHost<uint32_t>(api.p);
    // The size word must say 280 although a span of 24 bytes is enough. The test comes before the
    // clear, so a refused record leaves the wire body untouched.
    if (size != 280) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", size);
    }
    std::memset(wire.p, 0, 280);
    // The caller's 32-bit size word becomes a 16-bit length, 280 as bytes 01 18, followed by the
    // version. Byte 3 stays 0.
    PutBe16(wire.p, 280);
    wire.p[2] = version;
    PutBe32(wire.p + 4, GetHost<uint32_t>(api.p + 4));
    // Two groups of 8 bytes follow, at 8 and at 16: a swapped half-word, then 6 bytes as they are.
    // Everything from 24 on stays 0.
    PutBe16(wire.p + 8, GetHost<uint16_t>(api.p + 8));
    std::memcpy(wire.p + 10, api.p + 10, 6);
    PutBe16(wire.p + 16, GetHost<uint16_t>(api.p + 16));
    std::memcpy(wire.p + 18, api.p + 18, 6);
    return 0;
}

int ConvertGopInfo(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0) {
        return 0;
    }
    return ConvertGopInfoVersioned(wire, api, 0);   // the starts give version 0
}

// Looks up by the caller's command number, not the device's. An unlisted command gives nullptr, so
// the result must be tested before it is called.
StartCondConverter FindStartCondConverter(uint32_t apiCommand)
{
    switch (apiCommand) {
    case 6161: return ConvertFindNasDirectory;
    case 6172: return ConvertXVRCond6172;
    case 6174: return ConvertStreamInfoCond6174;
    case 6350: return ConvertInquestRoom;
    case 6408: return ConvertXVRCond6408;
    case 3236: return ConvertGetIpv6ListCond;
    case 5101: return ConvertXVRCond5101;
    case 6305: return ConvertGopInfo;
    default: return nullptr;
    }
}
