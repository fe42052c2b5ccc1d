// The network-camera unit's dispatchers and its configuration and
// remote-control records.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigPending.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/ConvertLinkageRecords.h"
#include "module/config/camera/IpcRecords.h"
#include "module/config/device/VersionedSmallCfg.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyb/PlainCfg.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// ---- 0x3000: up to 20 entries of 32 bytes and five words ----

constexpr uint32_t k305Entries = 20, k305Stride = 52;
// The 32 bytes are followed by five words 4 bytes apart on both sides, so the last one ends at 32
// + 5 * 4 = 52, the stride.
constexpr FieldDesc k305EntryFields[] = {
    fld::Bytes(0, 0, 32), fld::Repeat(fld::U32(32, 32), 5, 4, 4),
};
// An entry has no length word of its own; its data starts at offset 0. ConvertIPCCfg305 deals with
// the head and runs these fields once for each entry.
FLK_RECORD(k305Entry, k305EntryFields, k305Stride, k305Stride, 0, 0);

// ---- 12289: addresses, values and the mode block ----

constexpr FieldDesc k306Fields[] = {
    fld::Ipv4Host(4, 4),   fld::Ipv4Host(8, 20),  fld::Bytes(12, 36, 6),  fld::U32(20, 44), fld::U32(24, 48),
    fld::Ipv4Host(28, 52), fld::Ipv4Host(32, 68), fld::Ipv4Host(36, 84), fld::U32(80, 140), fld::U32(84, 144),
};
// An address takes 4 bytes on the wire and 16 in the API record, so every address pushes the later
// API offsets 12 bytes further: the second is at wire 8 and API 20. Five addresses make up the
// whole difference, 296 - 236 = 60. The text at wire 48 and the mode block from 88 are not in the
// list, because ConvertIPCCfg306 moves them by hand.
FLK_RECORD(k306, k306Fields, 236, 296, 4, 4);

// ---- plain records ----

constexpr FieldDesc k308Fields[] = {fld::U32(4, 4)};
// The field lists of these records start at offset 4, since the first four bytes belong to the
// length head.
FLK_RECORD(k308, k308Fields, 8, 8, 4, 4);
constexpr FieldDesc k310Fields[] = {fld::Byte(4, 4), fld::U32(8, 8)};
FLK_RECORD(k310, k310Fields, 256, 256, 4, 4);
constexpr FieldDesc k3211Fields[] = {fld::Byte(4, 4), fld::Byte(5, 5), fld::Byte(6, 6)};
FLK_RECORD(k3211, k3211Fields, 68, 68, 4, 4);
constexpr FieldDesc k3218Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k3218, k3218Fields, 36, 36, 4, 4);
constexpr FieldDesc k3221Fields[] = {fld::U32Raw(4, 4), fld::U32Raw(8, 8)};
FLK_RECORD(k3221, k3221Fields, 44, 44, 4, 4);
constexpr FieldDesc k3232Fields[] = {fld::Byte(4, 4), fld::Byte(5, 5), fld::Bytes(24, 24, 1024)};
FLK_RECORD(k3232, k3232Fields, 1048, 1048, 4, 4);
constexpr FieldDesc k3234Fields[] = {fld::Byte(4, 4), fld::U32(8, 8), fld::U32(12, 12), fld::U16(16, 16),
                                     fld::U16(18, 18)};
FLK_RECORD(k3234, k3234Fields, 36, 36, 4, 4);

// Shared by ConvertIPCCfg3281 and ConvertIPCCfg3293, so a change here affects ids 3281, 3282, 3293
// and 3294.
constexpr FieldDesc k3281Fields[] = {fld::Byte(4, 4), fld::U32(8, 8)};
FLK_RECORD(k3281, k3281Fields, 136, 136, 4, 4);
constexpr FieldDesc k3291Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k3291, k3291Fields, 132, 132, 4, 4);

// ---- remote-control records ----

constexpr FieldDesc k3205Fields[] = {fld::U32(4, 4), fld::U16(8, 8)};
FLK_RECORD(k3205, k3205Fields, 40, 40, 4, 4);
// Used for 3207, 3311 and 3312.
constexpr FieldDesc k3207Fields[] = {fld::U32(4, 4)};
FLK_RECORD(k3207, k3207Fields, 24, 24, 4, 4);
constexpr FieldDesc k3208Fields[] = {fld::U32(4, 4), fld::Byte(8, 8)};
FLK_RECORD(k3208, k3208Fields, 24, 24, 4, 4);
// The point takes 4 bytes on the wire but 8 in the API record, so the fields after it sit 4 bytes
// further on the API side (wire 16, API 20), and the record is 60 bytes there against 56.
constexpr FieldDesc k3213Fields[] = {fld::U32(4, 4), fld::U32(8, 8), fld::PointF(12, 12), fld::U32(16, 20),
                                     fld::U32(20, 24)};
FLK_RECORD(k3213, k3213Fields, 56, 60, 4, 4);
// Same layout as k3213 except that the last field has 16 bits and both sizes are 4 bytes smaller.
constexpr FieldDesc k3214Fields[] = {fld::U32(4, 4), fld::U32(8, 8), fld::PointF(12, 12), fld::U32(16, 20),
                                     fld::U16(20, 24)};
FLK_RECORD(k3214, k3214Fields, 52, 56, 4, 4);
// The repeat covers four 16-bit values, at wire 16, 18, 20 and 22 and API 20, 22, 24 and 26.
constexpr FieldDesc k3215Fields[] = {fld::U32(4, 4), fld::U32(8, 8), fld::PointF(12, 12),
                                     fld::Repeat(fld::U16(16, 20), 4, 2, 2)};
FLK_RECORD(k3215, k3215Fields, 56, 60, 4, 4);
constexpr FieldDesc k3220Fields[] = {fld::Byte(4, 4), fld::U32Raw(8, 8), fld::U32Raw(12, 12), fld::Bytes(16, 16, 32)};
FLK_RECORD(k3220, k3220Fields, 80, 80, 4, 4);

constexpr FieldDesc kPtzClearFields[] = {fld::U32(4, 4), fld::Bytes(8, 8, 7)};
FLK_RECORD(kPtzClear, kPtzClearFields, 140, 140, 4, 4);
constexpr FieldDesc k3283Fields[] = {fld::U32(4, 4), fld::Byte(8, 8)};
FLK_RECORD(k3283, k3283Fields, 136, 136, 4, 4);
constexpr FieldDesc kZoomRatioFields[] = {fld::U32(4, 4)};
FLK_RECORD(kZoomRatio, kZoomRatioFields, 136, 136, 4, 4);

// Changes only the error code of the common length policy. It is constexpr so that the converters
// can keep their policies as compile-time constants.
constexpr RecordPolicy Plain(const char* name, uint8_t setError = 17)
{
    RecordPolicy p = Len32Policy(name);
    p.setError = setError;
    return p;
}

// A bounded text copy: up to n bytes, ending at the first NUL; the target is clear.
void CopyText(uint8_t* dst, const uint8_t* src, uint32_t n)
{
    // The bound is tested before the byte is read, so a text that fills all n bytes is copied
    // whole and gets no terminator. The NUL is not copied either; a shorter text ends properly
    // only because the target was zeroed beforehand.
    for (uint32_t i = 0; i < n && src[i] != 0; ++i) {
        dst[i] = src[i];
    }
}

// Moves n bytes from the source side to the target side (get: wire to API).
void Move(bool get, uint8_t* wire, uint32_t wo, uint8_t* api, uint32_t ao, uint32_t n)
{
    // The wire side always comes first in the arguments, whichever way the bytes go; get alone
    // decides which side is written.
    get ? std::memcpy(api + ao, wire + wo, n) : std::memcpy(wire + wo, api + ao, n);
}
void MoveText(bool get, uint8_t* wire, uint32_t wo, uint8_t* api, uint32_t ao, uint32_t n)
{
    get ? CopyText(api + ao, wire + wo, n) : CopyText(wire + wo, api + ao, n);
}
void MoveU32(bool get, uint8_t* wire, uint32_t wo, uint8_t* api, uint32_t ao)
{
    // Words are big-endian on the wire and in host order in the API record, so a plain Move would
    // reverse them on a little-endian host.
    get ? PutHost<uint32_t>(api + ao, GetBe32(wire + wo)) : PutBe32(wire + wo, GetHost<uint32_t>(api + ao));
}

// The mode block of 12289 (wire from 88, API from 148).
void Ipc306Mode(bool get, uint8_t* w, uint8_t* a)
{
    // The mode is taken from the side being read, in that side's byte order. Throughout this block
    // the API offset is the wire offset plus 60, for example 88 and 148.
    const uint32_t mode = get ? GetBe32(w + 84) : GetHost<uint32_t>(a + 144);
    switch (mode) {
    case 1:
        MoveU32(get, w, 100, a, 160);
        MoveU32(get, w, 88, a, 148);
        MoveU32(get, w, 92, a, 152);
        MoveU32(get, w, 96, a, 156);
        for (uint32_t i = 0; i < 4; ++i) {
            // Four texts of 33 bytes start at wire 104, 137, 170 and 203. The last ends at 236,
            // and on the API side at 296, which are exactly the record sizes, so neither the count
            // nor the length can grow.
            MoveText(get, w, 104 + 33 * i, a, 164 + 33 * i, 33);
        }
        break;
    case 2:
    case 4:
        MoveU32(get, w, 88, a, 148);
        // The text covers wire 92 to 154, and the single byte at 155 follows it directly.
        MoveText(get, w, 92, a, 152, 63);
        Move(get, w, 155, a, 215, 1);
        break;
    case 3:
    case 5: {
        Move(get, w, 88, a, 148, 2);
        // The second of the two bytes just moved selects the layout of the rest. It is read from
        // the source side, like the mode.
        const uint8_t sub = get ? w[89] : a[149];
        if (sub == 0 || sub == 1) {
            // Layout 0 has two bytes here and layout 1 has four; both are followed by three blocks
            // of 32 bytes at wire 96, 128 and 160. The blocks are moved whole and do not stop at a
            // NUL, unlike the texts of the other modes.
            Move(get, w, 92, a, 152, sub == 0 ? 2 : 4);
            for (uint32_t i = 0; i < 3; ++i) {
                Move(get, w, 96 + 32 * i, a, 156 + 32 * i, 32);
            }
        } else if (sub == 2) {
            // Layout 2 has one byte and two blocks. With any other selector only the two leading
            // bytes are moved, and no error is raised.
            Move(get, w, 92, a, 152, 1);
            Move(get, w, 96, a, 156, 32);
            Move(get, w, 128, a, 188, 32);
        }
        break;
    }
    default:
        // An unlisted mode is not an error: the mode word itself has been converted by the field
        // list, and the block is left alone.
        break;
    }
}

int NullAtDebug(const char* name)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "%s buffer is NULL", name);
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// Sets its own error code so that a converter which is named but not available can be told apart
// from a parameter error.
int Unbuilt(const char* name)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s is not available", name);
    SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
    return -1;
}

// Handles a record that is a bare point with no length head, so the two sizes are all that can be
// checked: 4 bytes on the wire against two floats, 8 bytes, in the API record.
int PointRecord(WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer("ConvertPointF");
    }
    if (wire.n < 4 || api.cap < 8) {
        return ConvFail("ConvertPointF", direction != 0 ? 6 : 17, "size", direction != 0 ? wire.n : api.cap);
    }
    float p[2];
    // The point goes through a local array because the caller's byte pointer need not be aligned
    // for float. Loading it first provides the input when sending; when receiving, the converted
    // values are copied back below.
    std::memcpy(p, api.p, 8);
    ConvertPointF(wire.p, p, direction);
    if (direction != 0) {
        std::memcpy(api.p, p, 8);
    }
    return 0;
}

} // namespace

// Converts a record whose wire side starts with a versioned head and whose API side starts with
// its size as a host-order word. All checks come before the first write, so a refused call leaves
// the target as it was.
int IpcVersionedRecord(const RecordDesc& d, const char* name, WireSpan wire, ApiSpan api, int direction,
                       uint8_t setError)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction == CONV_WIRE_TO_API) {
        // The buffer length is checked before the head is read from it.
        if (wire.n < d.wireSize) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        const uint64_t total = ReadVersionedHead(wire.p).total;
        // Only a total that is too small is refused. A device that reports a longer record is
        // accepted, and just the first wireSize bytes matter.
        if (total < d.wireSize) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", total);
        }
        if (api.cap < d.apiSize) {
            return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
        }
        // Clearing comes before the size word and the fields, so that API bytes without a matching
        // field read as zero and not as old data.
        std::memset(api.p, 0, d.apiSize);
        PutHost<uint32_t>(api.p, d.apiSize);
        return RunFields(d, wire.p, api.p, direction);
    }
    if (api.cap < d.apiSize || wire.n < d.wireSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // The caller must have stored the exact API size in the first word, for example 136 for k3281;
    // a larger value is refused as well. The error code for this case is the one the caller of
    // this function passes in.
    const uint32_t sz = GetHost<uint32_t>(api.p);
    if (sz != d.apiSize) {
        return ConvFail(name, setError, "size", sz);
    }
    std::memset(wire.p, 0, d.wireSize);
    // Has to follow the memset, which would otherwise wipe the head.
    WriteVersionedHead(wire.p, d.wireSize, 0);
    return RunFields(d, wire.p, api.p, direction);
}

// ---- configuration records ----

int ConvertIPCCfg305(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertIPCCfg305";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // The list can only be read from the device, so the sending direction is refused.
    if (direction != CONV_WIRE_TO_API) {
        return ConvFail(name, FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    // The full record is 8 + 20 * 52 = 1048 bytes, and the length word must say exactly that. The
    // buffer length is tested first, so the word is not read from a short buffer.
    if (wire.n < 1048 || GetBe32(wire.p) != 1048) {
        // Reports the length word if there are four bytes to read it from, and otherwise the
        // buffer length.
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n < 4 ? wire.n : GetBe32(wire.p));
    }
    if (api.cap < 1048) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // The record holds 20 entries; a device that counts more is not believed.
    const uint32_t count = GetBe32(wire.p + 4);
    if (count > k305Entries) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "count", count);
    }
    // Entries past the count stay zero, because the loop below writes only the counted ones.
    std::memset(api.p, 0, 1048);
    PutHost<uint32_t>(api.p, 1048);
    PutHost<uint32_t>(api.p + 4, count);
    for (uint32_t i = 0; i < count; ++i) {
        // Entry i starts at 8 + 52 * i on both sides, so entry 2 is at 112. With the count held to
        // 20 the last entry ends at 1048.
        RunFields(k305Entry, wire.p + 8 + k305Stride * i, api.p + 8 + k305Stride * i, direction);
    }
    return 0;
}

int ConvertIPCCfg306(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = Plain("ConvertIPCCfg306");
    // Must succeed before the moves below, which check neither pointers nor sizes themselves.
    if (ConvertRecord(k306, kPolicy, wire, api, direction) != 0) {
        return -1;
    }
    const bool get = direction == CONV_WIRE_TO_API;
    // The text ends at wire 80, where the field list continues, and this too is 60 bytes further
    // on the API side.
    MoveText(get, wire.p, 48, api.p, 108, 32);
    Ipc306Mode(get, wire.p, api.p);
    return 0;
}

int ConvertIPCCfg308(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = Plain("ConvertIPCCfg308");
    return ConvertRecord(k308, kPolicy, wire, api, direction);
}

int ConvertIPCCfg310(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertIPCCfg310";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction != CONV_WIRE_TO_API) {
        return ConvFail(name, FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    if (wire.n < 256) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    // The 16-bit length is compared with 256 only while byte 2 is zero; with any other value
    // there, the buffer length alone decides.
    if (wire.p[2] == 0 && GetBe16(wire.p) != 256) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe16(wire.p));
    }
    if (api.cap < 256) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    std::memset(api.p, 0, 256);
    PutHost<uint32_t>(api.p, 256);
    return RunFields(k310, wire.p, api.p, direction);
}

// The function's name also becomes the policy name. An optional third argument replaces the
// default error code of Plain, and the ## drops the comma when there is none.
#define IPC_PLAIN(fn, desc, ...)                                                   \
    int fn(WireSpan wire, ApiSpan api, int direction)                              \
    {                                                                              \
        static constexpr RecordPolicy kPolicy = Plain(#fn, ##__VA_ARGS__);         \
        return ConvertRecord(desc, kPolicy, wire, api, direction);                 \
    }

// Only ConvertIPCCtrl3213 passes an error code of its own, 6; the others keep 17.
IPC_PLAIN(ConvertIPCCfg3211, k3211)
IPC_PLAIN(ConvertIPCCfg3218, k3218)
IPC_PLAIN(ConvertIPCCfg3221, k3221)
IPC_PLAIN(ConvertIPCCfg3232, k3232)
IPC_PLAIN(ConvertIPCCfg3234, k3234)
IPC_PLAIN(ConvertIPCCtrl3205, k3205)
IPC_PLAIN(ConvertIPCCtrl3207, k3207)
IPC_PLAIN(ConvertIPCCtrl3208, k3208)
IPC_PLAIN(ConvertIPCCtrl3213, k3213, 6)
IPC_PLAIN(ConvertIPCCtrl3214, k3214)
IPC_PLAIN(ConvertIPCCtrl3215, k3215)
IPC_PLAIN(ConvertIPCCtrl3220, k3220)

int ConvertIPCCfg3281(WireSpan wire, ApiSpan api, int direction)
{
    return IpcVersionedRecord(k3281, "ConvertIPCCfg3281", wire, api, direction);
}
int ConvertIPCCfg3291(WireSpan wire, ApiSpan api, int direction)
{
    return IpcVersionedRecord(k3291, "ConvertIPCCfg3291", wire, api, direction);
}
int ConvertIPCCfg3293(WireSpan wire, ApiSpan api, int direction)
{
    // Same layout as 3281; only the name handed on for error reports differs.
    return IpcVersionedRecord(k3281, "ConvertIPCCfg3293", wire, api, direction);
}

namespace {

// The versioned remote-control records are only ever sent.
int SentOnly(const RecordDesc& d, const char* name, const char* nullName, WireSpan wire, ApiSpan api, int direction)
{
    // The direction is tested first, so a read is turned away without either buffer being looked
    // at.
    if (direction == CONV_WIRE_TO_API) {
        return -1;
    }
    // Tested here although IpcVersionedRecord does it too, so that a null buffer is logged at
    // debug level under nullName.
    if (wire.p == nullptr || api.p == nullptr) {
        return NullAtDebug(nullName);
    }
    return IpcVersionedRecord(d, name, wire, api, direction);
}

} // namespace

int ConvertPTZClearCfg(WireSpan wire, ApiSpan api, int direction)
{
    return SentOnly(kPtzClear, "ConvertPTZClearCfg", "ConvertPTZClearCfg", wire, api, direction);
}
int ConvertIPCCtrl3283(WireSpan wire, ApiSpan api, int direction)
{
    // A null buffer is logged here as ConvertPTZClearCfg, while the other failures carry the name
    // ConvertIPCCtrl3283.
    return SentOnly(k3283, "ConvertIPCCtrl3283", "ConvertPTZClearCfg", wire, api, direction);
}
int ConvertZoomRatioCfg(WireSpan wire, ApiSpan api, int direction)
{
    return SentOnly(kZoomRatio, "ConvertZoomRatioCfg", "ConvertZoomRatioCfg", wire, api, direction);
}

// ---- dispatch ----

int ConvertIPCParam(uint32_t configId, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    // Where two ids share a case, the direction argument and not the id decides which side is
    // written. The record version goes only to the converters that take it; the rest ignore it. An
    // id without a case gives -2, which is different from the -1 of a failed conversion.
    switch (configId) {
    case 0x3000: return ConvertIPCCfg305(wire, api, direction);
    case 12289: return ConvertIPCCfg306(wire, api, direction);
    case 12290: return ConvertIPCCfg308(wire, api, direction);
    case 12293: return ConvertIPCCfg3211(wire, api, direction);
    case 12294: return ConvertIPCCfg3218(wire, api, direction);
    case 12295: return ConvertIPCCfg3221(wire, api, direction);
    case 12296: return ConvertIPCCfg3232(wire, api, direction);
    case 12297: return ConvertIPCCfg3234(wire, api, direction);
    case 12332: return ConvertIPCCfg310(wire, api, direction);
    case 3245:
    case 3246: return PointRecord(wire, api, direction);
    case 3281:
    case 3282: return ConvertIPCCfg3281(wire, api, direction);
    case 3291:
    case 3292: return ConvertIPCCfg3291(wire, api, direction);
    case 3293:
    case 3294: return ConvertIPCCfg3293(wire, api, direction);
    // Records of other units.
    case 12292: return ConvertCfg12292(wire, api, direction);
    case 3261:
    case 3262: return ConvertCfg3261(wire, api, direction);
    case 3263:
    case 3264: return ConvertCfg3263(wire, api, direction);
    case 3270:
    case 3271: return ConvertCfg3270(wire, api, direction, recordVersion);
    case 3272:
    case 3273: return ConvertCfg3272(wire, api, direction, recordVersion);
    case 3274:
    case 3275: return ConvertCfg3274(wire, api, direction, recordVersion);
    case 3287:
    case 3288: return ConvertCfg3287(wire, api, direction, recordVersion);
    case 3396:
    case 3397: return ConvertCfg3396(wire, api, direction, recordVersion);
    case 3398:
    case 3399: return ConvertCfg3398(wire, api, direction, recordVersion);
    case 11001:
    case 11002: return ConvertCfg11001(wire, api, direction, recordVersion);
    case 11003:
    case 11004: return ConvertCfg11003(wire, api, direction, recordVersion);
    case 11005:
    case 11006: return ConvertCfg11005(wire, api, direction, recordVersion);
    case 11007:
    case 11008: return ConvertCfg11007(wire, api, direction, recordVersion);
    case 11009:
    case 11010: return ConvertCfg11009(wire, api, direction, recordVersion);
    case 11011:
    case 11012: return ConvertCfg11011(wire, api, direction, recordVersion);
    case 20200: return ConvertCfg20200(wire, api, direction, recordVersion);
    case 20592: return ConvertCfg20592(wire, api, direction);
    default: return -2;
    }
}

int ConvertIPCParam(CONFIG_PARAM* ctx)
{
    // The context's byConvFlag is what the other overload calls recordVersion.
    return ConvertIPCParam(ctx->dwInterCommand, ContextWire(ctx), ContextApi(ctx), int(ctx->dwDirection),
                           ctx->byConvFlag);
}

namespace {

// The unit's own remote-control converters; the base unit's camera records follow.
typedef int (*IpcCtrlFn)(const REMOTE_CTRL_PARAM* ctx, WireSpan wire, ApiSpan api, int direction);
struct IpcCtrlConverter {
    uint32_t command;
    IpcCtrlFn fn;
};
// The lambda captures nothing, so it converts to the plain function pointer that the table stores.
#define IPC_CTRL(cmd, conv) \
    {cmd, [](const REMOTE_CTRL_PARAM*, WireSpan w, ApiSpan a, int d) { return conv(w, a, d); }}
const IpcCtrlConverter kIpcCtrlConverters[] = {
    IPC_CTRL(3205, ConvertIPCCtrl3205), IPC_CTRL(3206, ConvertIPCCtrl3205), IPC_CTRL(3207, ConvertIPCCtrl3207),
    IPC_CTRL(3311, ConvertIPCCtrl3207), IPC_CTRL(3312, ConvertIPCCtrl3207), IPC_CTRL(3208, ConvertIPCCtrl3208),
    IPC_CTRL(3213, ConvertIPCCtrl3213), IPC_CTRL(3214, ConvertIPCCtrl3214), IPC_CTRL(3215, ConvertIPCCtrl3215),
    IPC_CTRL(3220, ConvertIPCCtrl3220), IPC_CTRL(3279, ConvertPTZClearCfg), IPC_CTRL(3283, ConvertIPCCtrl3283),
    IPC_CTRL(3289, ConvertZoomRatioCfg),
    {20004,
     [](const REMOTE_CTRL_PARAM* c, WireSpan w, ApiSpan a, int d) { return ConvertCfg20004(w, a, d, c->byConvFlag); }},
};
#undef IPC_CTRL

// The result points into the static table, so it stays valid and must not be freed. Null means
// that this unit has no converter for the command.
const IpcCtrlConverter* FindCtrlConverter(uint32_t command)
{
    for (const IpcCtrlConverter& c : kIpcCtrlConverters) {
        if (c.command == command) {
            return &c;
        }
    }
    return nullptr;
}

// A row that names a converter neither this unit nor the base unit has.
bool CtrlRowWaits(const IpcCtrlRow& row)
{
    // A row without a converter name has nothing to convert and does not count as waiting.
    return row.converter != nullptr && FindCtrlConverter(row.apiCommand) == nullptr &&
           !IsCameraUnitCtrlRecord(row.apiCommand);
}

} // namespace

int ConvertIPCRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx)
{
    // The unit's own table goes first, so a command found here never reaches the camera unit's
    // converter.
    if (const IpcCtrlConverter* c = FindCtrlConverter(ctx->dwCommand)) {
        WireSpan wire{static_cast<uint8_t*>(ctx->lpWireBuffer), ctx->dwTempBufSize};
        ApiSpan api{static_cast<uint8_t*>(ctx->lpSdkBuffer), ctx->dwSdkBufSize};
        return c->fn(ctx, wire, api, int(ctx->dwDirection));
    }
    const int built = ConvertCameraUnitCtrlRecord(ctx);
    // Only -2 lets the search go on. Any other result is final, including a failed conversion,
    // which keeps its own error.
    if (built != -2) {
        return built;
    }
    for (size_t i = 0; i < kIpcCtrlRowCount; ++i) {
        // The rows are searched only to explain the failure: a waiting row supplies the converter
        // name for the log and the not-supported error.
        if (kIpcCtrlRows[i].apiCommand == ctx->dwCommand && CtrlRowWaits(kIpcCtrlRows[i])) {
            return Unbuilt(kIpcCtrlRows[i].converter);
        }
    }
    // Reached when no waiting row matches, for instance when the command's row names no converter.
    return -1;
}

// Appends to the list without clearing it, so several units can report into one vector. It uses
// the same test as the dispatcher, so a listed command is one that ConvertIPCRemoteCtrlParam
// cannot convert itself.
void ListPendingIpcRows(std::vector<PendingRow>* out)
{
    for (size_t i = 0; i < kIpcCtrlRowCount; ++i) {
        if (CtrlRowWaits(kIpcCtrlRows[i])) {
            out->push_back(PendingRow{kIpcCtrlRows[i].apiCommand, kIpcCtrlRows[i].converter});
        }
    }
}
