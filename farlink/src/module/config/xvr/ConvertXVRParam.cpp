// The recorder unit: its small 16-bit-head records, the versioned results,
// the user-right records, and the selectors of 6214 and 6218.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/xvr/XvrCfg.h"

namespace {

// Reading compares the length only; writing puts version 0.
constexpr RecordPolicy Head16(const char* name, HeadForm head, uint8_t setError = 17)
{
    // setError is the last error for a caller record refused on writing. It is 17 unless the call
    // passes its own, as VersionedResult does with 6.
    return RecordPolicy{name, head, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, setError, true};
}

// Converts a record with no version check on reading. Any direction other than CONV_WIRE_TO_API
// takes the writing policy.
int Small(const RecordDesc& d, const char* name, WireSpan w, ApiSpan a, int direction)
{
    const RecordPolicy get = Head16(name, HeadForm::Len16Any);
    const RecordPolicy set = Head16(name, HeadForm::Len16V0);
    return ConvertRecord(d, direction == CONV_WIRE_TO_API ? get : set, w, a, direction);
}

// The one word at offset 4 is carried. Bytes 8 to 39 of the 40-byte record have no field here, so
// their contents do not cross.
constexpr FieldDesc k6214Fields[] = {fld::U32(4, 4)};
FLK_RECORD(k6214, k6214Fields, 40, 40, 4, 4);
constexpr FieldDesc k6218Fields[] = {fld::Byte(4, 4), fld::Byte(5, 5)};
FLK_RECORD(k6218, k6218Fields, 36, 36, 4, 4);
// One byte of the 132 is carried. 6168, 6170 and 6175 share this description, so a field added
// here changes all three.
constexpr FieldDesc k6168Fields[] = {fld::Byte(4, 4)};
FLK_RECORD(k6168, k6168Fields, 132, 132, 4, 4);

// 63 bytes from offset 4 end at 66, so the record's last byte, 67, is never copied and a text that
// fills the field still ends in 0.
constexpr FieldDesc kMRDFields[] = {fld::Bytes(4, 4, 63)};
FLK_RECORD(kMRD, kMRDFields, 68, 68, 4, 4);
constexpr FieldDesc kAccessFields[] = {fld::U32(4, 4), fld::Bytes(8, 8, 64)};
FLK_RECORD(kAccess, kAccessFields, 104, 104, 4, 4);
// 64 half-words, 2 bytes apart on both sides, fill offsets 4 to 131 (4 + 64 * 2 = 132), which is
// where the three single bytes begin.
constexpr FieldDesc kPreviewFields[] = {fld::Repeat(fld::U16(4, 4), 64, 2, 2), fld::Bytes(132, 132, 3)};
FLK_RECORD(kPreview, kPreviewFields, 168, 168, 4, 4);

// The versioned results: the caller's record is zeroed first, then the version
// and the length are checked.
int VersionedResult(const RecordDesc& d, const char* name, WireSpan w, ApiSpan a, int direction, bool writes)
{
    // Writing skips the checks below, which concern a received record. A read-only record answers
    // -1 here without setting the last error.
    if (direction != CONV_WIRE_TO_API) {
        return writes ? ConvertRecord(d, Head16(name, HeadForm::Len16V0, 6), w, a, direction) : -1;
    }
    if (w.p == nullptr || a.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // The capacity is tested before the clear, because the clear writes the whole apiSize bytes.
    if (a.cap < d.apiSize) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", a.cap);
    }
    // From here on a refused device record leaves the caller with zeros, not with its earlier
    // contents.
    std::memset(a.p, 0, d.apiSize);
    // The head takes four bytes, and the version test below reads byte 2 of it.
    if (w.n < 4) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", w.n);
    }
    // Byte 2 is the version, after the 16-bit length in bytes 0 and 1. The length itself is left
    // to ConvertRecord.
    if (w.p[2] != 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%s] version error", name);
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    return ConvertRecord(d, Head16(name, HeadForm::Len16V0), w, a, direction);
}

// Size of one user-right record, and the step from one to the next, on both sides.
const uint32_t kUserRight = 152;

// Claims the pair get (read) and get + 1 (write) and fills the context for it. For another command
// it returns before touching the context.
int SelectXvr(CONFIG_PARAM* ctx, uint32_t get, uint32_t devGet, uint32_t size)
{
    const uint32_t cmd = ctx->dwCommand;
    if (cmd != get && cmd != get + 1) {
        return SEL_NOT_MINE;
    }
    ctx->bChanAsCond = 0;
    ctx->dwInterCommand = cmd;
    // The device command moves in step with the caller's: 6214 gives 0x116214 and 6215 gives
    // 0x116215.
    ctx->dwCommToDVR = devGet + (cmd - get);
    ctx->dwTempBufSize = size;
    // A write must bring a record of exactly this size. A read is not checked here: the size it
    // came with is replaced below.
    if (cmd == get + 1 && ctx->dwSdkBufSize != size) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return SEL_FAILED;
    }
    ctx->dwSdkBufSize = size;
    return SEL_FILLED;
}

} // namespace

int ConvertXVRCfg6214(WireSpan w, ApiSpan a, int d) { return Small(k6214, "ConvertXVRCfg6214", w, a, d); }
int ConvertXVRCfg6218(WireSpan w, ApiSpan a, int d) { return Small(k6218, "ConvertXVRCfg6218", w, a, d); }
int ConvertXVRCfg6168(WireSpan w, ApiSpan a, int d) { return Small(k6168, "ConvertXVRCfg6168", w, a, d); }
int ConvertXVRCfg6170(WireSpan w, ApiSpan a, int d) { return Small(k6168, "ConvertXVRCfg6170", w, a, d); }
int ConvertXVRCfg6175(WireSpan w, ApiSpan a, int d) { return Small(k6168, "ConvertXVRCfg6175", w, a, d); }

int ConvertMRDSearchResult(WireSpan w, ApiSpan a, int d)
{
    return VersionedResult(kMRD, "ConvertMRDSearchResult", w, a, d, false);
}
int ConvertAccessDeviceChannelInfo(WireSpan w, ApiSpan a, int d)
{
    return VersionedResult(kAccess, "ConvertAccessDeviceChannelInfo", w, a, d, false);
}
int ConvertPreviewSwitchCfg(WireSpan w, ApiSpan a, int d)
{
    return VersionedResult(kPreview, "ConvertPreviewSwitchCfg", w, a, d, true);
}

// Converts idCount records laid end to end. A count of 0 with both buffers present converts
// nothing and returns 0.
int ConvertUserRightCfg(uint32_t idCount, WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertUserRightCfg";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    // The product is taken in 64 bits, since 30,000,000 records need 4,560,000,000 bytes, which
    // would wrap in 32 bits and pass the size checks.
    const uint64_t need = uint64_t(idCount) * kUserRight;
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < need) {
        return ConvFail(kName, get ? 6 : 17, "size", wire.n);
    }
    if (api.cap < need) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // The whole destination is cleared once, before the loop, so bytes 24 to 151 of each record,
    // which are not carried, arrive as 0.
    std::memset(get ? api.p : wire.p, 0, need);
    for (uint64_t i = 0; i < idCount; ++i) {
        uint8_t* w = wire.p + i * kUserRight;
        uint8_t* a = api.p + i * kUserRight;
        // The size word is 16-bit big-endian on the wire but a 32-bit host word in the caller's
        // record.
        const uint32_t size = get ? GetBe16(w) : GetHost<uint32_t>(a);
        // The first wrong size ends the call: the records before it stay converted, and it and
        // those after it stay zero.
        if (size != kUserRight) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConvertUserRightCfg IDCount[%d] size[%d] is wrong", int(i),
                        int(size));
            SetLastErrorNumber(get ? 6 : 17);
            return -1;
        }
        if (get) {
            PutHost<uint32_t>(a, kUserRight);
            std::memcpy(a + 4, w + 4, 20);
        } else {
            // Bytes 2 and 3 of the wire head keep the 0 of the clear. The 20 bytes from offset 4
            // are copied without swapping in either direction.
            PutBe16(w, kUserRight);
            std::memcpy(w + 4, a + 4, 20);
        }
    }
    return 0;
}

int GetXVRCmdInfo6214(CONFIG_PARAM* ctx) { return SelectXvr(ctx, 6214, 0x116214, 40); }
int GetXVRCmdInfo6218(CONFIG_PARAM* ctx) { return SelectXvr(ctx, 6218, 0x116218, 36); }

// Wraps a converter in the signature of the family members, taking the direction from the context.
// The pasted name must match an existing Convert function exactly.
#define XVR_MEMBER(name)                                                                        \
    int Member##name(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return Convert##name(w, a, int(ctx->dwDirection)); }
XVR_MEMBER(XVRCfg6214)
XVR_MEMBER(XVRCfg6218)
XVR_MEMBER(XVRCfg6168)
XVR_MEMBER(XVRCfg6170)
XVR_MEMBER(XVRCfg6175)
XVR_MEMBER(MRDSearchResult)
XVR_MEMBER(AccessDeviceChannelInfo)
XVR_MEMBER(PreviewSwitchCfg)
#undef XVR_MEMBER

int MemberUserRightCfg(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    // The record count comes from the context, so it must be set before this member is called.
    return ConvertUserRightCfg(ctx->dwCount, w, a, int(ctx->dwDirection));
}
