// Sub-system tables, the device status V41 and the records of 1102 to 1107.
// Addresses are the platform's IPv4 words (last part first).
#include "module/config/matrix/SubSystemCfg.h"

#include <cstring>

#include "module/config/ConfigBaseFun.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// The fields both wire forms share; the API offsets of the two forms differ.
#define SUBSYSTEM_FIELDS(a32, a34, a38, a40, a64)                                                               \
    fld::OneWay(fld::Bytes(0, 0, 2), DIR_GET), fld::Byte(2, 2), fld::Bytes(3, 3, 5), fld::Ipv4Host(8, 8),          \
        fld::U16(32, a32), fld::Bytes(34, a34, 4), fld::U16Raw(38, a38), fld::Ipv4Host(40, a40),                  \
        fld::Ipv4Host(64, a64), fld::OneWay(fld::Bytes(88, 448, 32), DIR_GET), fld::Bytes(120, 480, 16),          \
        fld::Bytes(136, 496, 64), fld::Bytes(200, 560, 64), fld::OneWay(fld::Bytes(264, 624, 48), DIR_GET)

constexpr FieldDesc kEntryV40Fields[] = {SUBSYSTEM_FIELDS(152, 154, 158, 160, 304)};
FLK_RECORD(kEntryV40, kEntryV40Fields, 312, 672, 0, 0);
constexpr FieldDesc kEntryV40ExFields[] = {
    SUBSYSTEM_FIELDS(440, 442, 446, 152, 296),
    fld::Bytes(312, 672, 4),
    fld::Bytes(316, 676, 20),
    fld::OneWay(fld::Bytes(336, 696, 36), DIR_SET),
};
FLK_RECORD(kEntryV40Ex, kEntryV40ExFields, 372, 732, 0, 0);

constexpr FieldDesc kV40Fields[] = {
    fld::Nested(4, 4, &kEntryV40, 80, 312, 672),
    fld::U32Raw(24964, 53764),
    fld::U32Raw(24968, 53768),
};
FLK_RECORD(kV40, kV40Fields, kSubSystemV40Wire, kSubSystemV40Api, 4, 4);
constexpr FieldDesc kV40ExFields[] = {
    fld::Nested(4, 4, &kEntryV40Ex, 120, 372, 732),
    fld::U32Raw(44644, 87844),
    fld::U32Raw(44648, 87848),
};
FLK_RECORD(kV40Ex, kV40ExFields, kSubSystemV40ExWire, kSubSystemV40ExApi, 4, 4);
constexpr RecordPolicy kV40Policy = Len32Policy("ConvertSubSystemInfoV40");
constexpr RecordPolicy kV40ExPolicy = Len32Policy("ConvertSubSystemInfoV40Ex");

constexpr FieldDesc kStatusChanFields[] = {fld::Bytes(0, 0, 28)};
FLK_RECORD(kStatusChan, kStatusChanFields, 28, 52, 0, 0);
constexpr FieldDesc kStatusOutFields[] = {fld::Bytes(0, 0, 20), fld::Bytes(20, 40, 16)};
FLK_RECORD(kStatusOut, kStatusOutFields, 36, 108, 0, 0);
constexpr FieldDesc kStatusFields[] = {
    fld::Nested(4, 4, &kStatusChan, 32, 28, 52),
    fld::Nested(1668, 1668, &kStatusOut, 24, 36, 108),
    fld::Bytes(3300, 5124, 32),
    fld::Bytes(3332, 5156, 32),
    fld::Bytes(3364, 5188, 127),
    fld::Byte(3491, 5315),
};
FLK_RECORD(kStatus, kStatusFields, kMatrixDeviceStatusV41Wire, kMatrixDeviceStatusV41Api, 4, 4);
constexpr RecordPolicy kStatusPolicy{"ConvertMatrixDeviceStatusV41", HeadForm::Len32, HeadCompare::Equal,
                                     ApiSizeRule::ApiSize, ClearRule::Whole, 17, 17, true};

constexpr FieldDesc k4217Fields[] = {
    fld::Byte(4, 4), fld::U16Raw(5, 5), fld::Byte(7, 7), fld::U32(8, 8), fld::U32(12, 12), fld::Bytes(16, 16, 32),
};
FLK_RECORD(k4217, k4217Fields, 48, 48, 4, 4);
constexpr RecordPolicy k4217Policy = Len32Policy("ConvertCfg4217");
constexpr FieldDesc k4218Fields[] = {
    fld::PointF(4, 4), fld::Byte(8, 12), fld::Byte(9, 13), fld::Bytes(10, 14, 32), fld::Bytes(42, 46, 30),
};
FLK_RECORD(k4218, k4218Fields, 72, 76, 4, 4);
constexpr RecordPolicy k4218Policy = Len32Policy("ConvertCfg4218");

} // namespace

int ConvertSubSystemInfoV40(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kV40, kV40Policy, wire, api, direction);
}

int ConvertSubSystemInfoV40Ex(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kV40Ex, kV40ExPolicy, wire, api, direction) != 0) {
        return -1;
    }
    if (direction != 0) {
        // A zero among these four bytes reads as 255.
        for (uint32_t i = 0; i < 120; ++i) {
            uint8_t* b = api.p + 4 + 732 * i + 672;
            for (int k = 0; k < 4; ++k) {
                b[k] = b[k] == 0 ? 255 : b[k];
            }
        }
    }
    return 0;
}

int AdaptSubSystemInfoV40(ApiSpan v40, ApiSpan ex, int direction)
{
    if (v40.p == nullptr || ex.p == nullptr) {
        return ConvNullBuffer("AdaptSubSystemInfoV40");
    }
    if (v40.cap < kSubSystemV40Api || ex.cap < kSubSystemV40ExApi) {
        return ConvFail("AdaptSubSystemInfoV40", FLK_ERR_PARAMETER, "size", direction != 0 ? ex.cap : v40.cap);
    }
    for (uint32_t i = 0; i < 80; ++i) {
        uint8_t* s = v40.p + 4 + 672 * i;
        uint8_t* d = ex.p + 4 + 732 * i;
        if (direction != 0) {
            std::memcpy(d, s, 672);
            d[3] = s[0] != 0 ? uint8_t(i) : 255;
            std::memcpy(d + 440, s + 152, 2);
            std::memcpy(d + 152, s + 160, 144);
            std::memcpy(d + 296, s + 304, 144);
            std::memset(d + 672, 255, 4);
        } else {
            std::memcpy(s, d, 672);
            std::memcpy(s + 152, d + 440, 2);
            std::memcpy(s + 160, d + 152, 144);
            std::memcpy(s + 304, d + 296, 144);
        }
    }
    if (direction != 0) {
        PutHost<uint32_t>(ex.p, kSubSystemV40ExApi);
        std::memcpy(ex.p + 87844, v40.p + 53764, 8);
    } else {
        PutHost<uint32_t>(v40.p, kSubSystemV40Api);
        std::memcpy(v40.p + 53764, ex.p + 87844, 8);
    }
    return 0;
}

int ConvertMatrixDeviceStatusV41(WireSpan wire, ApiSpan api, int direction)
{
    if (direction == 0) {
        return -1;
    }
    return ConvertRecord(kStatus, kStatusPolicy, wire, api, direction);
}

int ConvertCfg4217(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k4217, k4217Policy, wire, api, direction);
}

int ConvertCfg4218(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k4218, k4218Policy, wire, api, direction);
}

int MemberCfg4217(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg4217(wire, api, int(ctx->dwDirection));
}

int MemberCfg4218(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg4218(wire, api, int(ctx->dwDirection));
}

int GetCfg1102CmdInfo(CONFIG_PARAM* ctx)
{
    static const struct {
        uint32_t command, id, dev, wire, api;   // api 0: left as the caller's size
    } kRows[] = {
        {1102, 4217, 0x1110C4, 48, 48},
        {1103, 4217, 0x1110C5, 48, 0},
        {1106, 4218, 0x1110C9, 72, 0},
        {1107, 4218, 0x1110C8, 72, 76},
    };
    for (const auto& r : kRows) {
        if (r.command == ctx->dwCommand) {
            ctx->dwInterCommand = r.id;
            ctx->dwCommToDVR = r.dev;
            ctx->dwTempBufSize = r.wire;
            if (r.api != 0) {
                ctx->dwSdkBufSize = r.api;
            }
            ctx->bChanAsCond = 1;
            return SEL_FILLED;
        }
    }
    return SEL_NOT_MINE;
}
