// Remote-control rows of the video control system: screen control (the control
// type of the older body travels as the caller's bytes, unconverted), window
// order, the plan switch, the versioned 1748 body and the wall body of 9019.
#include "module/config/vcs/VCSRemoteCtrl.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/count/ConvertDecoderConds.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "module/config/vcs/VCSVersioned.h"

namespace {

// Devices below this version take the 84-byte body of command 1625, later ones the 80-byte body.
// GetVCSRemoteCtrlCmdInfo and ConvertVCSRemoteCtrlParam both test it and must agree, or the
// converter gets a span sized for the other form.
constexpr uint32_t kNewer = 0x04012E05;

// Offsets are given wire first, API second. Bytes 12 and 13 are left out because they depend on
// the control type; ConvertVCSCtrl1625 adds them through TypeBytes.
constexpr FieldDesc k1625Fields[] = {
    fld::Bytes(4, 4, 4), fld::U32(8, 8), fld::Byte(28, 28), fld::Repeat(fld::U32(32, 32), 4, 4, 4),
};
FLK_RECORD(k1625, k1625Fields, 80, 80, 4, 4);
constexpr RecordPolicy k1625Policy{"ConvertVCSCtrl1625", HeadForm::Len16V1, HeadCompare::Equal,
                                   ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};

bool ApiHolds(const char* name, WireSpan wire, ApiSpan api, uint32_t apiSize, uint32_t wireSize)
{
    if (wire.p == nullptr || api.p == nullptr) {
        ConvNullBuffer(name);
        return false;
    }
    // The capacity is tested first, so the caller's size word is read only when its bytes are
    // there. That word must match exactly, while both buffers may be larger.
    if (api.cap < apiSize || wire.n < wireSize || GetHost<uint32_t>(api.p) != apiSize) {
        ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap < 4 ? api.cap : GetHost<uint32_t>(api.p));
        return false;
    }
    return true;
}

// The bytes of the screen control that depend on its type.
void TypeBytes(uint32_t type, const uint8_t* from12, uint8_t* to)
{
    // Types 4 and 5 use two bytes, type 3 only the first. For other types nothing is written, so
    // the target keeps what it held before the call.
    if (type == 3 || type == 4 || type == 5) {
        to[0] = from12[0];
    }
    if (type == 4 || type == 5) {
        to[1] = from12[1];
    }
}

} // namespace

int ConvertVCSCtrl1625Old(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0 || !ApiHolds("ConvertVCSCtrl1625Old", wire, api, 80, 84)) {
        return -1;
    }
    const uint8_t* a = api.p;
    uint8_t* w = wire.p;
    std::memset(w, 0, 84);
    // Two caller bytes widen to 16 bits each inside one network-order word: a[4] = 2 and a[5] = 1
    // give 0x00020001.
    PutBe32(w, uint32_t(a[4]) * 65536u + a[5]);
    PutBe32(w + 4, 80);
    std::memcpy(w + 8, a + 8, 4);
    w[12] = a[7];
    TypeBytes(GetHost<uint32_t>(a + 8), a + 12, w + 16);
    return 0;
}

int ConvertVCSCtrl1625(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0 || ConvertRecord(k1625, k1625Policy, wire, api, direction) != 0) {
        return -1;
    }
    // TypeBytes works through bare pointers, so it runs only once ConvertRecord has succeeded on
    // both spans.
    TypeBytes(GetHost<uint32_t>(api.p + 8), api.p + 12, wire.p + 12);
    return 0;
}

int ConvertVCSCtrl1660(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != 0 || !ApiHolds("ConvertVCSCtrl1660", wire, api, 72, 4)) {
        return -1;
    }
    // The body has no head and reorders API bytes 4 to 7: values 1, 2, 3, 4 go out as 2, 4, 1, 3.
    wire.p[0] = api.p[5];
    wire.p[1] = api.p[7];
    wire.p[2] = api.p[4];
    wire.p[3] = api.p[6];
    return 0;
}

int GetVCSRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx)
{
    uint32_t dev, need, wire;
    switch (ctx->dwCommand) {
    case 1625:
        dev = ctx->dwDevVersion < kNewer ? 0x1119B3 : 0x1119BB;
        need = 80;
        wire = ctx->dwDevVersion < kNewer ? 84 : 80;
        break;
    case 1660:
        dev = 0x11131B;
        need = 72;
        wire = 4;
        break;
    case 1617:
        dev = 0x1119AE;
        need = 76;
        wire = 76;
        break;
    case 1748:
        dev = 0x111A03;
        need = 72;
        wire = 72;
        ctx->byVarLenReply = 1;
        ctx->byConvFlag = 0;
        break;
    default:
        // A command outside this table leaves ctx untouched.
        return SEL_NOT_MINE;
    }
    if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < need) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return SEL_FAILED;
    }
    ctx->dwCommToDVR = dev;
    ctx->dwTempBufSize = wire;
    ctx->dwSdkBufSize = need;   // the converters read no more of the caller's record than this
    return SEL_FILLED;
}

int ConvertVCSRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx)
{
    const WireSpan w{static_cast<uint8_t*>(ctx->lpWireBuffer), ctx->dwTempBufSize};
    const ApiSpan a{static_cast<uint8_t*>(ctx->lpSdkBuffer), ctx->dwSdkBufSize};
    switch (ctx->dwCommand) {
    case 1625:
        return ctx->dwDevVersion < kNewer ? ConvertVCSCtrl1625Old(w, a, 0) : ConvertVCSCtrl1625(w, a, 0);
    case 1660:
        return ConvertVCSCtrl1660(w, a, 0);
    case 1617:
        // ConvertCfg2013 takes bare pointers without lengths, so both spans are tested here.
        return w.n >= 76 && a.cap >= 76 ? ConvertCfg2013(w.p, a.p, 0) : -1;
    case 1748:
        return ConvertVCSCtrl1748(w, a, 0, ctx->byConvFlag);
    case 9019:
        // The sizes come from the matrix table; devices without the second wall
        // form send the command alone.
        if ((GetConfigSupport(ctx, SUPPORT_D) & 0x80) == 0) {
            return 0;
        }
        return w.p != nullptr && a.p != nullptr && w.n >= kCfg9020Size && a.cap >= kCfg9020Size
                   ? ConvertCfg9020(1, w.p, a.p)
                   : -1;
    default:
        return -1;
    }
}
