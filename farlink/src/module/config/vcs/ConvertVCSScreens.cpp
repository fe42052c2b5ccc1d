// Screen, display screen, plan-list and the other single records of the video
// control system.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vcs/VCSCfg.h"

namespace {

// The layout adds up as 40 bytes of head and name, 224 windows of 44 bytes and four words: 40 +
// 9856 + 16 = 9912.
constexpr uint32_t kScreenSize = 9912;
// A size word, 16 screens and a closing word: 4 + 16 * 9912 + 4 = 158600.
constexpr uint32_t kScreensSize = 158600;

constexpr FieldDesc kScreenFields[] = {
    fld::Byte(4, 4), fld::U16Raw(5, 5), fld::Byte(7, 7), fld::Repeat(fld::U32Raw(9896, 9896), 4, 4, 4),
};
FLK_RECORD(kScreen, kScreenFields, kScreenSize, kScreenSize, 4, 4);
constexpr RecordPolicy kScreenPolicy = Len32Policy("ConvertVCSCfg1606");

// The constant 52 is the distance from +12 to the four words at +64. Byte 26 is split from its
// neighbours because it converts only on a get.
constexpr FieldDesc k1610Fields[] = {
    fld::Bytes(4, 4, 2), fld::U16(6, 6), fld::ConstWire(12, 4, 52), fld::ConstApi(12, 4, 52), fld::Byte(16, 16),
    fld::U32(20, 20), fld::Bytes(24, 24, 2), fld::OneWay(fld::Byte(26, 26), DIR_GET), fld::Bytes(27, 27, 2),
    fld::Repeat(fld::U32Raw(64, 64), 4, 4, 4),
};
FLK_RECORD(k1610, k1610Fields, 88, 88, 4, 4);
constexpr RecordPolicy k1610Policy = Len32Policy("ConvertVCSCfg1610");

// The bytes from +92 depend on byte 5 and are left to the two kind tables below. An address pair
// takes 24 bytes on the wire and 144 in the API, so what follows sits 120 bytes further on in the
// API: wire 144 is API 264.
constexpr FieldDesc k1601Fields[] = {
    fld::Bytes(4, 4, 5),      fld::U16Raw(9, 9),         fld::Byte(11, 11),        fld::Bytes(12, 12, 32),
    fld::Repeat(fld::U32Raw(44, 44), 4, 4, 4),            fld::Bytes(60, 60, 32),   fld::Bytes(144, 264, 3),
    fld::Bytes(147, 267, 28), fld::Byte(175, 295),
};
FLK_RECORD(k1601, k1601Fields, 176, 296, 4, 4);
constexpr FieldDesc k1601Kind0Fields[] = {fld::Bytes(92, 92, 2), fld::Bytes(104, 224, 40)};
FLK_RECORD(k1601Kind0, k1601Kind0Fields, 176, 296, 4, 4);
constexpr FieldDesc k1601Kind1Fields[] = {fld::IpPair(92, 92, true), fld::U16(116, 236)};
FLK_RECORD(k1601Kind1, k1601Kind1Fields, 176, 296, 4, 4);
constexpr RecordPolicy k1601Policy = Len32Policy("ConvertVCSCfg1601");

constexpr FieldDesc k1612Fields[] = {
    fld::Bytes(4, 4, 8), fld::Repeat(fld::U16(12, 12), 4, 2, 2), fld::U32(20, 20),
    fld::Repeat(fld::U16(24, 24), 256, 2, 2),
};
FLK_RECORD(k1612, k1612Fields, 568, 568, 4, 4);
constexpr RecordPolicy k1612Policy = Len32Policy("ConvertVCSCfg1612");

constexpr FieldDesc k1614Fields[] = {fld::Bytes(4, 4, 68)};
FLK_RECORD(k1614, k1614Fields, 72, 72, 4, 4);
constexpr RecordPolicy k1614Policy = Len32Policy("ConvertVCSCfg1614");

constexpr FieldDesc k1618Fields[] = {fld::U32(4, 4), fld::U32(8, 8), fld::Bytes(12, 12, 3), fld::Bytes(16, 16, 32)};
FLK_RECORD(k1618, k1618Fields, 140, 140, 4, 4);
constexpr RecordPolicy k1618Policy = Len32Policy("ConvertVCSCfg1618");

constexpr FieldDesc k1656Fields[] = {fld::Bytes(4, 4, 3)};
FLK_RECORD(k1656, k1656Fields, 36, 36, 4, 4);
constexpr RecordPolicy k1656Policy = Len32Policy("ConvertVCSCfg1656");

// Byte 498, the last of the three at +496, selects the table for the bytes from +500. The API
// record is 120 bytes longer, the growth of the one address pair in kind 2.
constexpr FieldDesc k1619Fields[] = {
    fld::Byte(4, 4), fld::Bytes(8, 8, 32), fld::U32(40, 40), fld::U16(44, 44), fld::U16(46, 46),
    fld::Repeat(fld::U16(48, 48), 224, 2, 2), fld::Bytes(496, 496, 3),
};
FLK_RECORD(k1619, k1619Fields, 724, 844, 4, 4);
constexpr FieldDesc k1619Kind1Fields[] = {fld::Bytes(500, 500, 2), fld::U32(504, 504), fld::Bytes(508, 508, 4),
                                          fld::U32(512, 512)};
FLK_RECORD(k1619Kind1, k1619Kind1Fields, 724, 844, 4, 4);
constexpr FieldDesc k1619Kind2Fields[] = {fld::IpPair(500, 500, false), fld::U16(524, 644), fld::Byte(526, 646)};
FLK_RECORD(k1619Kind2, k1619Kind2Fields, 724, 844, 4, 4);
constexpr RecordPolicy k1619Policy = Len32Policy("ConvertVCSCfg1619");

constexpr FieldDesc kDispFields[] = {fld::U16(4, 4), fld::U32(8, 8)};
FLK_RECORD(kDisp, kDispFields, 28, 28, 4, 4);
constexpr RecordPolicy kDispPolicy = Len32Policy("ConvertDispScreenCfg");

constexpr FieldDesc k1650Fields[] = {fld::Bytes(4, 4, 2), fld::Bytes(8, 8, 32)};
FLK_RECORD(k1650, k1650Fields, 64, 64, 4, 4);
constexpr RecordPolicy k1650Policy = Len32Policy("ConvertVCSCfg1650");

// The API block starts with its own size word, which the wire lacks, and each address pair adds
// 120 bytes. The offsets therefore drift apart by 4, 124, 244 and then 364.
constexpr FieldDesc kAddrBlockFields[] = {
    fld::ConstApi(0, 4, 464),    fld::Byte(0, 4),       fld::IpPair(4, 8, false), fld::IpPair(28, 152, false),
    fld::IpPair(52, 296, false), fld::U16(76, 440),     fld::U32Raw(78, 442),     fld::U16Raw(82, 446),
};
FLK_RECORD(kAddrBlock, kAddrBlockFields, 104, 464, 0, 0);
constexpr FieldDesc k1652Fields[] = {
    fld::Nested(8, 4, &kAddrBlock, 2, 104, 464),
};
FLK_RECORD(k1652, k1652Fields, 276, 996, 4, 4);
constexpr RecordPolicy k1652Policy = Len32Policy("ConvertVCSCfg1652");

constexpr FieldDesc k1654Fields[] = {fld::Byte(4, 4), fld::Bytes(8, 8, 40)};
FLK_RECORD(k1654, k1654Fields, 88, 88, 4, 4);
constexpr RecordPolicy k1654Policy = Len32Policy("ConvertVCSCfg1654");

// A list of count entries; lead bytes (a count word) before the wire entries on a get.
int List(const RecordDesc& d, const RecordPolicy& p, uint32_t count, WireSpan wire, ApiSpan api, int direction,
         uint32_t lead, int (*arms)(uint8_t*, uint8_t*, int))
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(p.name);
    }
    // A set carries no count word, so the entries start at the first wire byte.
    if (direction == 0) {
        lead = 0;
    }
    // Widened to 64 bits so the products below cannot wrap. Two entries of 1619 on a get need 4 +
    // 2 * 724 = 1452 wire bytes and 1688 API bytes.
    const uint64_t n = count;
    if (wire.n < lead + n * d.wireSize || api.cap < n * d.apiSize) {
        return ConvFail(p.name, direction != 0 ? 6 : 17, "size", direction != 0 ? wire.n : api.cap);
    }
    // Each entry goes through ConvertRecord and then, if arms is given, through the part that
    // depends on its kind. A count of 0 converts nothing and succeeds. A failing entry ends the
    // run, and entries before it stay converted.
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire.p + lead + i * d.wireSize;
        uint8_t* a = api.p + i * d.apiSize;
        if (ConvertRecord(d, p, WireSpan{w, d.wireSize}, ApiSpan{a, d.apiSize}, direction) != 0 ||
            (arms != nullptr && arms(w, a, direction) != 0)) {
            return -1;
        }
    }
    return 0;
}

int Arms1619(uint8_t* w, uint8_t* a, int direction)
{
    // The kind is read from the source side, wire on a get and API on a set. Kinds other than 1
    // and 2 succeed with the bytes from +500 left as ConvertRecord left them.
    const uint8_t kind = direction != 0 ? w[498] : a[498];
    return kind == 1 ? RunFields(k1619Kind1, w, a, direction)
           : kind == 2 ? RunFields(k1619Kind2, w, a, direction)
                       : 0;
}

} // namespace

// Works in three passes: the table fields, the name at +8, then the 224 windows at +40.
// ConvertRecord has to come first because the later loops use bare pointers.
int ConvertVCSCfg1606(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kScreen, kScreenPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // The name: up to its terminator, at most 32 bytes.
    const uint8_t* from = direction != 0 ? wire.p : api.p;
    uint8_t* to = direction != 0 ? api.p : wire.p;
    // A name of 32 bytes has no terminator, and the copy adds none.
    for (uint32_t i = 0; i < 32 && from[8 + i] != 0; ++i) {
        to[8 + i] = from[8 + i];
    }
    // The windows carry no heads of their own: each is given one before it converts.
    for (uint32_t i = 0; i < 224; ++i) {
        // The size word goes into a local copy of the window so that this loop does not write to
        // the source buffer; each direction uses one of the two arrays. Window 223 starts at 9852
        // and ends at 9896, where the four closing words begin.
        uint8_t w[44], a[44];
        uint8_t* wp = wire.p + 40 + 44 * i;
        uint8_t* ap = api.p + 40 + 44 * i;
        if (direction != 0) {
            std::memcpy(w, wp, 44);
            PutBe32(w, 44);
            if (ConvertWinCfg(WireSpan{w, 44}, ApiSpan{ap, 44}, direction) != 0) {
                return -1;
            }
        } else {
            std::memcpy(a, ap, 44);
            PutHost<uint32_t>(a, 44);
            if (ConvertWinCfg(WireSpan{wp, 44}, ApiSpan{a, 44}, direction) != 0) {
                return -1;
            }
        }
    }
    return 0;
}

int ConvertVCSCfg1605(WireSpan wire, ApiSpan api, int direction, uint32_t deviceVersion)
{
    if (direction == 0) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertVCSCfg1605");
    }
    // Length first, so GetBe32 does not read past a short reply. The size word must match exactly,
    // while the span may be longer.
    if (wire.n < kScreensSize || GetBe32(wire.p) != kScreensSize) {
        return ConvFail("ConvertVCSCfg1605", FLK_ERR_VERSION_MISMATCH, "size", wire.n < 4 ? wire.n : GetBe32(wire.p));
    }
    if (api.cap < kScreensSize) {
        return ConvFail("ConvertVCSCfg1605", FLK_ERR_PARAMETER, "size", api.cap);
    }
    std::memset(api.p, 0, kScreensSize);
    PutHost<uint32_t>(api.p, kScreensSize);
    for (uint32_t i = 0; i < 16; ++i) {
        uint8_t* a = api.p + 4 + kScreenSize * i;
        if (ConvertVCSCfg1606(WireSpan{wire.p + 4 + kScreenSize * i, kScreenSize}, ApiSpan{a, kScreenSize},
                              direction) != 0) {
            // A newer device fails the whole call, though screens before the bad one stay in the
            // API buffer. For an older one the clearing also removes fields converted before the
            // failure, and the remaining screens still convert.
            if (deviceVersion >= 0x04012E05) {
                return -1;
            }
            std::memset(a, 0, kScreenSize);   // older devices: the screen stays zero
        }
    }
    // The closing word is copied byte for byte, with no change of byte order.
    std::memcpy(api.p + 158596, wire.p + 158596, 4);
    return 0;
}

int ConvertVCSCfg1607(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0 || wire.p == nullptr || api.p == nullptr || wire.n < 4 || api.cap < 4) {
        return ConvFail("ConvertVCSCfg1607", FLK_ERR_PARAMETER, "size", api.cap);
    }
    // Only the first word of the caller's record travels, turned to network order.
    PutBe32(wire.p, GetHost<uint32_t>(api.p));
    return 0;
}

int ConvertVCSCfg1610(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k1610, k1610Policy, wire, api, direction);
}

int ConvertVCSCfg1601(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(k1601, k1601Policy, wire, api, direction) != 0) {
        return -1;
    }
    // Byte 5 is read from the source side, so the choice does not depend on converted data. Kinds
    // 0 and 1 lay different fields over the bytes from +92; other kinds convert nothing there and
    // still succeed.
    const uint8_t kind = direction != 0 ? wire.p[5] : api.p[5];
    return kind == 0 ? RunFields(k1601Kind0, wire.p, api.p, direction)
           : kind == 1 ? RunFields(k1601Kind1, wire.p, api.p, direction)
                       : 0;
}

int ConvertVCSCfg1612(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k1612, k1612Policy, wire, api, direction);
}

int ConvertVCSCfg1614(WireSpan wire, ApiSpan api, int direction)
{
    return direction == 0 ? -1 : ConvertRecord(k1614, k1614Policy, wire, api, direction);
}

int ConvertVCSCfg1618(WireSpan wire, ApiSpan api, int direction)
{
    return direction == 0 ? -1 : ConvertRecord(k1618, k1618Policy, wire, api, direction);
}

int ConvertVCSCfg1656(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k1656, k1656Policy, wire, api, direction);
}

int ConvertVCSCfg1619(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    // The lead of 4 skips the count word that opens a reply.
    return List(k1619, k1619Policy, count, wire, api, direction, 4, Arms1619);
}

int ConvertDispScreenCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "g_fConDispScreenCfg buffer is NULL");
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return List(kDisp, kDispPolicy, count, wire, api, direction, 4, nullptr);
}

int ConvertVCSCfg1650(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    // With a lead of 0 the entries start at the first wire byte in both directions.
    return List(k1650, k1650Policy, count, wire, api, direction, 0, nullptr);
}

int ConvertVCSCfg1652(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return List(k1652, k1652Policy, count, wire, api, direction, 0, nullptr);
}

int ConvertVCSCfg1654(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    return List(k1654, k1654Policy, count, wire, api, direction, 0, nullptr);
}
