// The snapshot-camera unit's batch, condition, session, remote-control and
// ability records.
#include <algorithm>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/camera/IpcRecords.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/snap/SnapCfg.h"
#include "module/longcfg/LongCfgConverters.h"

namespace {

using namespace fld;

// The null-buffer answer for EndEv and ConvertVehicleControlCond: it logs at debug level, sets the
// parameter error and returns -1, so the caller can return its result directly.
int NullAtDebug(const char* name)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "%s buffer is NULL", name);
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// The configured-version rule on one entry whose spans hold it whole. The kind
// hook moves what depends on the record's content.
typedef void (*Extra)(uint8_t* wire, uint8_t* api, bool get);
int ByConfiguredVersion(const RecordDesc& d, const char* name, uint8_t* w, uint8_t* a, int direction, uint8_t rv,
                        Extra extra)
{
    if (direction == CONV_WIRE_TO_API) {
        const VersionedHead h = ReadVersionedHead(w);
        // A version 0 entry must state exactly the table's wire size, and a later version must
        // state more. For the 680-byte record, version 0 with 680 passes, version 1 with 680 is
        // refused and version 1 with 681 passes.
        if (h.version == 0 ? h.total != d.wireSize : h.total <= d.wireSize) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", h.total);
        }
        if (rv == 0) {
            PutHost<uint32_t>(a, d.apiSize);
        }
        // Fields are skipped only when both versions are non-zero. A version 1 entry read with rv
        // 0 is still converted with this table, and so is a version 0 entry read with rv 1, but
        // there the API size word keeps the zero Batch put in it.
        if (std::min(h.version, rv) != 0) {
            return 0;
        }
    } else {
        w[2] = rv;
        // With a non-zero rv the entry stays zero apart from its version byte: neither length nor
        // fields are written, and the result is still success.
        if (rv != 0) {
            return 0;
        }
        PutBe16(w, uint16_t(d.wireSize));
    }
    RunFields(d, w, a, direction);
    // The hook runs only where the table's own fields have moved, so an entry skipped for its
    // version gets no kind-dependent part either.
    if (extra != nullptr) {
        extra(w, a, direction == CONV_WIRE_TO_API);
    }
    return 0;
}

// Offsets are given for both sides whatever the direction, so one call serves get and set. The
// bytes are copied as they are, which suits byte runs but not multi-byte numbers.
void Move(bool get, uint8_t* w, uint32_t wo, uint8_t* a, uint32_t ao, uint32_t n)
{
    get ? std::memcpy(a + ao, w + wo, n) : std::memcpy(w + wo, a + ao, n);
}

constexpr FieldDesc k5084Fields[] = {Byte(4, 4), Bytes(8, 8, 32)};
FLK_RECORD(k5084, k5084Fields, 680, 824, 4, 4);
// The address pair fills 24 bytes on the wire and 144 in the API record, so the port behind it
// sits at 40 + 24 = 64 on one side and 40 + 144 = 184 on the other.
constexpr FieldDesc k5084Kind1Fields[] = {IpPair24(40, 40, true), U16(64, 184)};
FLK_RECORD(k5084Kind1, k5084Kind1Fields, 680, 824, 4, 4);
// This layout starts four bytes later than kind 1 because byte 40 holds a second selector. The
// 120-byte shift after the pair holds to the end, as in 336 against 456.
constexpr FieldDesc k5084Kind3Fields[] = {IpPair24(44, 44, true), U16(68, 188), Bytes(70, 190, 6),
                                          Bytes(76, 196, 256), U32(332, 452), U32(336, 456)};
FLK_RECORD(k5084Kind3, k5084Kind3Fields, 680, 824, 4, 4);

void Kinds5084(uint8_t* w, uint8_t* a, bool get)
{
    // The kind is taken from the side being read, so the choice does not depend on what has
    // already been written to the destination. A kind not listed moves nothing more.
    switch (get ? w[4] : a[4]) {
    case 1: RunFields(k5084Kind1, w, a, get ? 1 : 0); break;
    case 2: Move(get, w, 40, a, 40, 5); break;
    case 3:
        Move(get, w, 40, a, 40, 1);
        // The selector byte is copied for each kind 3 record, but the fields behind it move only
        // when it is 1. Otherwise they keep the zeros from Batch.
        if ((get ? w[40] : a[40]) == 1) {
            RunFields(k5084Kind3, w, a, get ? 1 : 0);
        }
        break;
    default: break;
    }
}

constexpr FieldDesc kCond5084Fields[] = {Byte(4, 4), Byte(5, 5)};
FLK_RECORD(kCond5084, kCond5084Fields, 36, 36, 4, 4);
constexpr FieldDesc kLongItemFields[] = {Bytes(4, 4, 35)};
FLK_RECORD(kLongItem, kLongItemFields, 164, 164, 4, 4);
constexpr FieldDesc kVehicleFields[] = {
    U32(4, 4),          U32(8, 8),          Bytes(12, 12, 16),  Bytes(28, 28, 3),   Bytes(52, 52, 48),
    U16(100, 100),      Bytes(102, 102, 6), U16(108, 108),      Bytes(110, 110, 2), U16(112, 112),
    Bytes(114, 114, 6), U16(120, 120),      Bytes(122, 122, 2), Bytes(124, 124, 32),
};
FLK_RECORD(kVehicle, kVehicleFields, 380, 380, 4, 4);
constexpr FieldDesc kEndEvFields[] = {Byte(4, 4), Byte(5, 5)};
FLK_RECORD(kEndEv, kEndEvFields, 68, 68, 4, 4);
constexpr FieldDesc kEndEvDelFields[] = {Byte(4, 4)};
FLK_RECORD(kEndEvDel, kEndEvDelFields, 32, 32, 4, 4);
constexpr FieldDesc kAbilityFields[] = {Bytes(4, 4, 8), U32(12, 12), Bytes(16, 16, 4), U16(20, 20),
                                        Bytes(22, 22, 7)};
FLK_RECORD(kAbility, kAbilityFields, 40, 40, 4, 4);
constexpr FieldDesc kAbility2Fields[] = {U32(4, 4)};
FLK_RECORD(kAbility2, kAbility2Fields, 24, 24, 4, 4);
constexpr FieldDesc kShutterFields[] = {U32(0, 0), U32(4, 4)};
FLK_RECORD(kShutter, kShutterFields, 68, 68, 0, 0);

// Converts count entries laid end to end, stepping by the table's sizes and not by the length an
// entry states. A count of 0 succeeds without writing, though null buffers are still refused.
int Batch(const RecordDesc& d, const char* name, uint32_t count, WireSpan wire, ApiSpan api, int direction,
          uint8_t rv, Extra extra)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    // The sizes are multiplied in 64 bits. In 32 bits, 6316129 entries of 680 bytes would wrap to
    // 424 and a tiny buffer would pass the check.
    const uint64_t n = count;
    if (wire.n < n * d.wireSize) {
        return ConvFail(name, get ? 6 : 17, "size", wire.n);
    }
    if (api.cap < n * d.apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // Only the destination is cleared, and only after both size checks, so bytes without a field
    // descriptor come out as zero.
    std::memset(get ? api.p : wire.p, 0, size_t(n * (get ? d.apiSize : d.wireSize)));
    for (uint64_t i = 0; i < n; ++i) {
        // The first refused entry ends the batch: entries before it stay converted and those after
        // it stay zero.
        if (ByConfiguredVersion(d, name, wire.p + i * d.wireSize, api.p + i * d.apiSize, direction, rv, extra) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int ConvertITSCfg5084(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return Batch(k5084, "ConvertITSCfg5084", count, wire, api, direction, recordVersion, &Kinds5084);
}

int ConvertITSCond5084(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    // Conditions are only sent, so the other direction fails here before any buffer is touched or
    // error number set.
    if (direction != CONV_API_TO_WIRE) {
        return -1;
    }
    return Batch(kCond5084, "ConvertITSCond5084", count, wire, api, direction, recordVersion, nullptr);
}

int ConvertITSLongCfgItem(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    if (direction != CONV_WIRE_TO_API) {
        return -1;
    }
    return Batch(kLongItem, "ConvertITSLongCfgItem", 1, wire, api, direction, recordVersion, nullptr);
}

int ConvertVehicleControlInfo(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion, uint32_t byteLength)
{
    (void)recordVersion;   // the session passes 0
    const char* name = "ConvertVehicleControlInfo";
    if (direction == CONV_WIRE_TO_API) {
        return IpcVersionedRecord(kVehicle, name, wire, api, direction);
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // The division drops a partial record at the end: 800 bytes give two records and 40 unused
    // bytes. Fewer than 380 bytes give none, and the call succeeds without writing.
    const uint64_t n = byteLength / 380;
    if (api.cap < n * 380 || wire.n < n * 380) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", byteLength);
    }
    for (uint64_t i = 0; i < n; ++i) {
        // Each record gets spans of exactly 380 bytes, so its conversion sees the bounds of one
        // record and not of the whole buffer.
        if (IpcVersionedRecord(kVehicle, name, WireSpan{wire.p + 380 * i, 380}, ApiSpan{api.p + 380 * i, 380},
                               direction) != 0) {
            return -1;
        }
    }
    return 0;
}

int ConvertVehicleControlCond(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertVehicleControlCond";
    if (direction != CONV_API_TO_WIRE) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return NullAtDebug(name);
    }
    if (wire.n < 200 || api.cap < 80) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n < 200 ? wire.n : api.cap);
    }
    uint8_t* w = wire.p;
    const uint8_t* a = api.p;
    std::memset(w, 0, 200);
    WriteVersionedHead(w, 200, 0);
    // The API condition has no length head, so each field lands four bytes later on the wire,
    // behind the head: 0 goes to 4, 24 to 28 and 76 to 80.
    PutBe32(w + 4, GetHost<uint32_t>(a + 0));
    PutBe32(w + 8, GetHost<uint32_t>(a + 4));
    std::memcpy(w + 12, a + 8, 16);
    std::memcpy(w + 28, a + 24, 48);
    w[76] = a[72];
    PutBe32(w + 80, GetHost<uint32_t>(a + 76));
    return 0;
}

namespace {

// Builds one device record. Unlike ByConfiguredVersion, it writes the length and the fields for
// any rv, which only goes into the head.
int EndEv(const RecordDesc& d, const char* name, WireSpan wire, ApiSpan api, int direction, uint8_t rv)
{
    if (direction != CONV_API_TO_WIRE) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return NullAtDebug(name);
    }
    if (wire.n < d.wireSize || api.cap < d.apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    std::memset(wire.p, 0, d.wireSize);
    WriteVersionedHead(wire.p, d.wireSize, rv);
    return RunFields(d, wire.p, api.p, direction);
}

} // namespace

int ConvertITSEndEvCmdCfg(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return EndEv(kEndEv, "ConvertITSEndEvCmdCfg", wire, api, direction, recordVersion);
}
int ConvertITSEndEvDataDelCfg(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return EndEv(kEndEvDel, "ConvertITSEndEvDataDelCfg", wire, api, direction, recordVersion);
}

int ConvertSnapCameraAbility(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertSnapCameraAbility";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < 40 || api.cap < 40) {
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    // The device's length is not looked at.
    if (direction == CONV_WIRE_TO_API) {
        std::memset(api.p, 0, 40);
        PutHost<uint32_t>(api.p, 40);
    } else {
        std::memset(wire.p, 0, 40);
        // The length here is a full 32-bit word, not the 16-bit length with a version byte behind
        // it that the versioned records carry.
        PutBe32(wire.p, 40);
    }
    return RunFields(kAbility, wire.p, api.p, direction);
}

int ConvertSnapCameraAbility2(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = Len32Policy("ConvertSnapCameraAbility2");
    return ConvertRecord(kAbility2, kPolicy, wire, api, direction);
}

int ConvertVPDShutter(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertVPDShutter";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < 68 || api.cap < 68) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", wire.n);
    }
    // This record has no head. Its first field sits at offset 0, so writing a length there would
    // destroy it.
    std::memset(direction == CONV_WIRE_TO_API ? api.p : wire.p, 0, 68);
    return RunFields(kShutter, wire.p, api.p, direction);
}

// Sets up the context that ConvertSnapRemoteCtrlParam reads later. The sizes must match the kEndEv
// and kEndEvDel tables, 68 and 32 bytes on both sides.
int GetSnapRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx)
{
    uint32_t dev = 0, size = 0;
    switch (ctx->dwCommand) {
    case 5087: dev = 0x113535, size = 68; break;
    case 5088: dev = 0x113536, size = 32; break;
    default: return SEL_NOT_MINE;
    }
    // The converter reads the whole API record.
    if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < size) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return SEL_FAILED;
    }
    ctx->dwCommToDVR = dev;
    ctx->dwTempBufSize = size;
    ctx->dwSdkBufSize = size;
    ctx->byConvFlag = 0;
    return SEL_FILLED;
}

int ConvertSnapRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx)
{
    WireSpan wire{static_cast<uint8_t*>(ctx->lpWireBuffer), ctx->dwTempBufSize};
    ApiSpan api{static_cast<uint8_t*>(ctx->lpSdkBuffer), ctx->dwSdkBufSize};
    switch (ctx->dwCommand) {
    // The flag is passed on as the record version, which is 0 once GetSnapRemoteCtrlCmdInfo has
    // filled the context. A direction other than API to wire makes the converter return -1.
    case 5087: return ConvertITSEndEvCmdCfg(wire, api, int(ctx->dwDirection), ctx->byConvFlag);
    case 5088: return ConvertITSEndEvDataDelCfg(wire, api, int(ctx->dwDirection), ctx->byConvFlag);
    default: return -1;
    }
}

int MemberITSCfg5084(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertITSCfg5084(ctx->dwCount, wire, api, int(ctx->dwDirection), ctx->byConvFlag);
}

namespace {

// The long-configuration session reads and sends these records with the unit's converters.
int LongItem(WireSpan wire, ApiSpan api) { return ConvertITSLongCfgItem(wire, api, CONV_WIRE_TO_API, 0); }
int VehicleIn(WireSpan wire, ApiSpan api) { return ConvertVehicleControlInfo(wire, api, CONV_WIRE_TO_API, 0, 380); }
int VehicleOut(const uint8_t* api, uint32_t apiLen, uint8_t* wire, uint32_t wireLen)
{
    // The cast is needed because ApiSpan holds a non-const pointer; in this direction the API side
    // is the source. The length in bytes sets the record count, so 760 bytes send two records.
    return ConvertVehicleControlInfo(WireSpan{wire, wireLen}, ApiSpan{const_cast<uint8_t*>(api), apiLen},
                                     CONV_API_TO_WIRE, 0, apiLen);
}

// The registration happens as a side effect of initialising this constant, so nothing has to call
// it. The list item gets no send converter because ConvertITSLongCfgItem refuses that direction.
const bool kSessionRegistered = [] {
    SetLongCfgConverter(LongCfgConv::ITSLongCfgItem, &LongItem);
    SetLongCfgConverter(LongCfgConv::VehicleControlInfo, &VehicleIn);
    SetLongCfgSendConverter(LongCfgSendConv::VehicleControlInfo, &VehicleOut);
    return true;
}();

} // namespace
