// The recorder's long-configuration results.
#include "module/config/xvr/XvrLongCfgItems.h"

#include <cstring>

#include "base/sdklog/SdkLog.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertStreamInfo.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// A short wire span is a received record that is incomplete, so it gets the version error; a short
// caller buffer gets the parameter error.
int Spans(const char* name, WireSpan wire, ApiSpan api, uint64_t wireNeed, uint64_t apiNeed)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < wireNeed) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (api.cap < apiNeed) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    return 0;
}

// A text of at most n characters, stopping at its end.
void BoundedText(uint8_t* to, const uint8_t* from, size_t n)
{
    // No end mark is written, so the destination must be cleared beforehand. The source need not
    // end within n characters.
    for (size_t i = 0; i < n && from[i] != 0; ++i) {
        to[i] = from[i];
    }
}

const uint32_t kCtrl = 84;

} // namespace

int ConvertStreamInfoItem(WireSpan wire, ApiSpan api)
{
    // 64 items of 104 bytes make 6656, with the same offsets on both sides.
    if (Spans("ConvertStreamInfoItem", wire, api, 6656, 6656) != 0) {
        return -1;
    }
    std::memset(api.p, 0, 6656);
    for (uint32_t i = 0; i < 64; ++i) {
        FLK_STREAM_INFO s;
        ConvertStreamInfo(wire.p + 104 * i, &s, 1);
        std::memcpy(api.p + 104 * i, &s, sizeof s);
        // The half-word at 72 follows the identifier and is swapped separately. The clear above
        // leaves the rest of each item 0.
        PutHost<uint16_t>(api.p + 104 * i + 72, GetBe16(wire.p + 104 * i + 72));
    }
    return 0;
}

int ConvertXVRLongCfgItem2(WireSpan wire, ApiSpan api)
{
    if (Spans("ConvertXVRLongCfgItem2", wire, api, 2304, 2304) != 0) {
        return -1;
    }
    // Each 36-byte item carries two half-words, at 0 and 2. Its other 32 bytes are not taken from
    // the device and read as 0.
    std::memset(api.p, 0, 2304);
    for (uint32_t i = 0; i < 64; ++i) {
        PutHost<uint16_t>(api.p + 36 * i, GetBe16(wire.p + 36 * i));
        PutHost<uint16_t>(api.p + 36 * i + 2, GetBe16(wire.p + 36 * i + 2));
    }
    return 0;
}

int ConvertXVRCtrl6230(WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertXVRCtrl6230";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    if (wire.n < kCtrl || api.cap < kCtrl) {
        // The error follows the direction, not the side that is short. When both are short, the
        // wire length is the one logged.
        return ConvFail(kName, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n < kCtrl ? wire.n : api.cap);
    }
    if (direction == CONV_WIRE_TO_API) {
        // The length is tested before the clear, so a refused record leaves the caller's as it
        // was.
        if (GetBe16(wire.p) != kCtrl) {
            return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(wire.p));
        }
        std::memset(api.p, 0, kCtrl);
        PutHost<uint32_t>(api.p, kCtrl);
        // Four words, at 4, 8, 12 and 16, are swapped; the text starts right after them at 20.
        for (uint32_t off = 4; off <= 16; off += 4) {
            PutHost<uint32_t>(api.p + off, GetBe32(wire.p + off));
        }
        // At most 31 characters land in bytes 20 to 50, so byte 51 keeps its 0 and ends the text.
        BoundedText(api.p + 20, wire.p + 20, 31);
        return 0;
    }
    if (GetHost<uint32_t>(api.p) != kCtrl) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api.p));
    }
    std::memset(wire.p, 0, kCtrl);
    // The caller's 32-bit size becomes a 16-bit length, and bytes 2 and 3 of the head stay 0.
    PutBe16(wire.p, kCtrl);
    for (uint32_t off = 4; off <= 16; off += 4) {
        PutBe32(wire.p + off, GetHost<uint32_t>(api.p + off));
    }
    BoundedText(wire.p + 20, api.p + 20, 31);
    return 0;
}

int ConvertGopInfoResult(WireSpan wire, ApiSpan api)
{
    static const char* kName = "ConvertGopInfoResult";
    // Tested ahead of Spans so that a missing buffer is logged as ConvertGopInfo, while size
    // errors carry the longer name.
    if (wire.p == nullptr || api.p == nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConvertGopInfo buffer is NULL");
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (Spans(kName, wire, api, 152, 152) != 0) {
        return -1;
    }
    // The size word here is a full 32-bit big-endian word, unlike the 16-bit length of the 6230
    // record.
    if (GetBe32(wire.p) != 152) {
        return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", GetBe32(wire.p));
    }
    std::memset(api.p, 0, 152);
    // The size word is not passed on, so fields sit 4 bytes earlier for the caller: wire 4 goes to
    // 0 and wire 20 to 16. This copy must come before the two half-word writes, which replace its
    // unswapped bytes at 0 and 8.
    std::memcpy(api.p, wire.p + 4, 12);
    PutHost<uint16_t>(api.p, GetBe16(wire.p + 4));
    PutHost<uint16_t>(api.p + 8, GetBe16(wire.p + 12));
    PutHost<uint32_t>(api.p + 12, GetBe32(wire.p + 16));
    PutHost<uint32_t>(api.p + 16, GetBe32(wire.p + 20));
    return 0;
}
