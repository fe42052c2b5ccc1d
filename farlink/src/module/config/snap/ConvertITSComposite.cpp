// The ITS composite record of configuration ids 3368/3369: the CCD part of
// 12291 and, on newer devices, an extension behind it; older devices keep two
// of its bytes in the records of 3203/3204 and 3354/3355.
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/picture/PictureCfg.h"
#include "module/config/snap/SnapCfg.h"

namespace {

// The wire record is the CCD part and the extension, 152 + 344 = 496. The API record is 4 bytes
// shorter because it does not keep the extension's 4-byte head.
constexpr uint32_t kApi = 492, kWire = 496, kCcd = 152, kExt = 344;
constexpr uint32_t kSub3203 = 12, kSub3354 = 132;

struct Span {
    uint32_t wire, api, len;
};
// Each API offset is the wire offset less 4, for the extension head at wire 152 to 155. These
// spans are byte runs, so they need no change of byte order.
constexpr Span kExtFields[] = {{156, 152, 28}, {184, 180, 10}, {200, 196, 6}};

// A sub-record call through the exports; 23 (not there) is no failure.
int SubCall(const CONFIG_PARAM* ctx, bool get, uint32_t command, int32_t channel, std::vector<uint8_t>& buf)
{
    const int r = get ? RoadOlderGet(ctx, command, channel, buf) : RoadOlderSet(ctx, command, channel, buf);
    // The error number is read directly after the call, before another call can replace it.
    if (r != 0 && GetLastErrorNumber() != 23) {
        return -1;
    }
    // 1 means the record was exchanged and 0 that the device does not have it, so a get must not
    // use buf on 0.
    return r == 0 ? 1 : 0;
}

// The sub-record calls take a context. Everything but the user id is zero, and the channel is
// passed beside it.
CONFIG_PARAM UserContext(int32_t userId)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.lUserID = userId;
    return c;
}

// Shared by both get forms: need is 152 for the older form and 496 for the one with an extension.
// The CCD part goes through a local buffer, so a failed conversion leaves the API record
// untouched.
int CcdToApi(WireSpan wire, ApiSpan api, uint32_t need)
{
    if (wire.n < need) {
        return ConvFail("ConvertITSCompositeCfg", FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (api.cap < kApi) {
        return ConvFail("ConvertITSCompositeCfg", FLK_ERR_PARAMETER, "size", api.cap);
    }
    uint8_t part[kCcd];
    if (ConvertSnapCfg12291(WireSpan{wire.p, kCcd}, ApiSpan{part, kCcd}, 1) != 0) {
        return -1;
    }
    std::memset(api.p, 0, kApi);
    std::memcpy(api.p, part, kCcd);
    // The first word came from the 152-byte part and must give the size of the whole composite,
    // 492.
    PutHost<uint32_t>(api.p, kApi);
    return 0;
}

} // namespace

int GetITSCompositeCfg3368(WireSpan wire, ApiSpan api, int32_t userId, int32_t channel, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("GetITSCompositeCfg3368");
    }
    if (direction != 1 || CcdToApi(wire, api, kCcd) != 0) {
        return -1;
    }
    const CONFIG_PARAM ctx = UserContext(userId);
    std::vector<uint8_t> first(kSub3203, 0), second(kSub3354, 0);
    int r = SubCall(&ctx, true, 3203, channel, first);
    if (r < 0) {
        return -1;
    }
    // If the device lacks the record, bytes 152 and 153 keep the zero from CcdToApi.
    if (r > 0) {
        api.p[152] = first[4];
        api.p[153] = first[5];
    }
    r = SubCall(&ctx, true, 3354, channel, second);
    if (r < 0) {
        return -1;
    }
    if (r > 0) {
        api.p[168] = second[4];
    }
    // A sub-record that was not there leaves error 23 behind although the call succeeds, so the
    // error is reset.
    SetLastErrorNumber(FLK_ERR_NONE);
    return 0;
}

int ConvertITSCompositeCfg3369(WireSpan wire, ApiSpan api, int direction, int32_t userId, int32_t channel,
                               int store)
{
    const char* name = "ConvertITSCompositeCfg3369";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        // Reads the extension length only when the buffer reaches that far. A shorter buffer falls
        // through to CcdToApi, which refuses it because it asks for 496 bytes.
        if (wire.n >= kWire && GetBe16(wire.p + 152) != kExt) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "extension", GetBe16(wire.p + 152));
        }
        if (CcdToApi(wire, api, kWire) != 0) {
            return -1;
        }
        for (const Span& f : kExtFields) {
            std::memcpy(api.p + f.api, wire.p + f.wire, f.len);
        }
        return 0;
    }
    if (api.cap < kApi || GetHost<uint32_t>(api.p) != kApi) {
        // Reports the capacity when the buffer is too small, otherwise the wrong size the record
        // declares.
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap < kApi ? api.cap : GetHost<uint32_t>(api.p));
    }
    if (wire.n < kWire) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    std::memset(wire.p, 0, kWire);
    // The two sub-records are sent to the device before the wire record is built. If 3204 fails,
    // 3355 is not sent; if either fails, the wire record stays zero and the call returns -1.
    if (store != 0) {
        const CONFIG_PARAM ctx = UserContext(userId);
        std::vector<uint8_t> first(kSub3203, 0), second(kSub3354, 0);
        PutHost<uint32_t>(first.data(), kSub3203);
        first[4] = api.p[152];
        first[5] = api.p[153];
        PutHost<uint32_t>(second.data(), kSub3354);
        second[4] = api.p[168];
        if (SubCall(&ctx, false, 3204, channel, first) < 0 || SubCall(&ctx, false, 3355, channel, second) < 0) {
            return -1;
        }
    }
    uint8_t part[kCcd];
    // The CCD converter gets a copy whose size word says 152, so the caller's record keeps its
    // 492.
    std::memcpy(part, api.p, kCcd);
    PutHost<uint32_t>(part, kCcd);
    if (ConvertSnapCfg12291(WireSpan{wire.p, kCcd}, ApiSpan{part, kCcd}, 0) != 0) {
        // Removes whatever the failed conversion may have written, so no partial record is left.
        std::memset(wire.p, 0, kWire);
        return -1;
    }
    PutBe16(wire.p + 152, uint16_t(kExt));
    // A nonzero byte here marks the form with an extension. MemberITSComposite tests the same byte
    // on a get.
    wire.p[154] = 1;
    for (const Span& f : kExtFields) {
        std::memcpy(wire.p + f.wire, api.p + f.api, f.len);
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return 0;
}

int MemberITSComposite(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // Id 3368 is taken only as a get and 3369 only as a set; other pairs return -1. A null wire
    // pointer skips the test of byte 154 and is reported by the converter.
    if (ctx->dwInterCommand == 3368 && ctx->dwDirection == CONV_WIRE_TO_API) {
        // The older form has no extension behind the CCD part.
        if (wire.p != nullptr && (wire.n <= 154 || wire.p[154] == 0)) {
            return GetITSCompositeCfg3368(wire, api, ctx->lUserID, ctx->lChannel, 1);
        }
        return ConvertITSCompositeCfg3369(wire, api, 1, ctx->lUserID, ctx->lChannel, 0);
    }
    if (ctx->dwInterCommand == 3369 && ctx->dwDirection != CONV_WIRE_TO_API) {
        return ConvertITSCompositeCfg3369(wire, api, 0, ctx->lUserID, ctx->lChannel, 1);
    }
    return -1;
}

int ConvertCfg12332(WireSpan wire, ApiSpan api, int direction, int32_t userId, int32_t channel)
{
    const char* name = "ConvertCfg12332";
    constexpr uint32_t kWire12332 = 2024, kApi12332 = 2012;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < kWire12332 || api.cap < kApi12332) {
        // A short wire buffer on a get gives error 6. The other size failures, including a short
        // wire buffer on a set, give 17.
        return ConvFail(name, get && wire.n < kWire12332 ? 6 : 17, "size", get ? wire.n : api.cap);
    }
    if (get) {
        if (GetBe16(wire.p) != kWire12332) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(wire.p));
        }
        std::memset(api.p, 0, kApi12332);
        PutHost<uint32_t>(api.p, kApi12332);
        api.p[4] = wire.p[4];
    } else {
        if (GetHost<uint32_t>(api.p) != kApi12332) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api.p));
        }
        std::memset(wire.p, 0, kWire12332);
        PutBe16(wire.p, uint16_t(kWire12332));
        wire.p[4] = api.p[4];
    }
    ConvertTriggerBlock(wire.p + 8, api.p + 8, direction);
    ConvertTriggerBlock(wire.p + 16, api.p + 16, direction);
    // Only the first composite stores the sub-records they share.
    const uint32_t at[3][2] = {{24, 24}, {520, 516}, {1016, 1008}};
    // The composites follow each other from offset 24, in steps of 496 on the wire and 492 in the
    // API record. A failing one ends the call, with the earlier ones already converted.
    for (int i = 0; i < 3; ++i) {
        if (ConvertITSCompositeCfg3369(WireSpan{wire.p + at[i][0], kWire}, ApiSpan{api.p + at[i][1], kApi}, direction,
                                       userId, channel, i == 0 ? 1 : 0) != 0) {
            return -1;
        }
    }
    return 0;
}

int MemberCfg12332(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg12332(wire, api, int(ctx->dwDirection), ctx->lUserID, ctx->lChannel);
}
