/*
 * Finds the record converter for a configuration command and runs it on the buffers of a
 * CONFIG_PARAM context. The table-driven family functions hand RunKey their key table and one
 * command field: dwCommand for families B and C, dwInterCommand for User and A. RunKey looks up
 * the row, wraps the context's two buffers as spans and calls the row's member, often a thin
 * wrapper that picks further arguments out of the context. A command without a row yields -1.
 * kFamilySlots lists the family functions in order, followed by those of the other areas.
 */
#include "module/config/ConvertCfgFamily.h"

#include <algorithm>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/device/DeviceCfg.h"
#include "module/config/device/DeviceParamCfg.h"
#include "module/config/device/FixedCfgA.h"
#include "module/config/device/IpParaCfg.h"
#include "module/config/device/ListCfg.h"
#include "module/config/device/LaterDeviceCfg.h"
#include "module/config/device/NetworkCfg.h"
#include "module/config/device/SingleRecordCfg.h"
#include "module/config/device/UserCfg.h"
#include "module/config/device/VersionedSmallCfg.h"
#include "module/config/picture/PictureCfg.h"
#include "module/config/detect/ConvertDetectRecords.h"
#include "module/config/detect/ConvertDetectRules.h"
#include "module/config/names/ConvertNameRecords.h"
#include "module/config/stream/ConvertStreamRecords.h"
#include "module/config/stream/ConvertStreamSrcCfg.h"
#include "module/config/ptz/ConvertPtzRecords.h"
#include "module/config/names/ChannelCfgRecords.h"
#include "module/config/decoder/BaseDecoderRecords.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "module/config/vqd/ConvertVqdRecords.h"
#include "module/config/vqd/ConvertVqdLoopDiag.h"
#include "module/config/alarmhost/ConvertNetAlarmHost.h"
#include "module/config/xvr/XvrCfg.h"
#include "module/config/vca/ConvertVcaParam.h"
#include "module/config/matrix/MatrixCmdTable.h"
#include "module/config/matrix/MatrixFamilyMembers.h"
#include "module/config/matrix/SubSystemCfg.h"
#include "module/config/vcs/VCSCmdTable.h"
#include "module/config/camera/IpcCfg.h"
#include "module/config/misc/MiscCfg.h"
#include "module/config/raid/RaidCfg.h"
#include "module/config/snap/SnapCfg.h"
#include "module/config/familyb/FamilyBCfg.h"
#include "module/config/familyb/PlainCfg.h"
#include "module/config/familyc/FamilyCCfg.h"
#include "module/config/familyc/VideoBatchRecords.h"
#include "module/config/vca/ItsBatchCfg.h"
#include "module/config/serial/SerialCfg.h"

// The wire length depends on the direction. A get uses dwDVRReturn, so a converter measures the
// record against the reply and not against the buffer; a set uses dwTempBufSize, the room there is
// for writing. With a 1024-byte buffer and a dwDVRReturn of 44, a get sees 44 bytes and a set sees
// 1024. If a get used the buffer size instead, a short reply would pass the length checks and old
// bytes behind it would be converted.
WireSpan ContextWire(const CONFIG_PARAM* ctx)
{
    uint64_t n = ctx->dwDirection != 0 ? ctx->dwDVRReturn : ctx->dwTempBufSize;
    return WireSpan{static_cast<uint8_t*>(ctx->lpWireBuffer), n};
}

// The API length is dwSdkBufSize both ways: on a set it bounds what may be read, on a get what may
// be written. Neither this function nor ContextWire tests for null, so a null buffer reaches the
// member as it is.
ApiSpan ContextApi(const CONFIG_PARAM* ctx)
{
    return ApiSpan{static_cast<uint8_t*>(ctx->lpSdkBuffer), ctx->dwSdkBufSize};
}

namespace {

// Two outcomes share this value: there is no row for the command, or the request was refused, as
// by the size check in ConvertCfgFamilyD. The return value alone does not tell them apart. RunKey
// leaves the last error alone when it declines, while ConvertCfgFamilyD sets it on a refusal.
constexpr int kDeclined = -1;

// This and the wrappers that follow give converters with different parameter lists the one shape a
// FamilyKey row can store: context, wire span, API span. The number after the M is a command key
// that leads to the wrapper. Besides the direction this one passes dwDevVersion, as M4098 and
// M4101 do, so those three conversions can depend on the device's version.
int M4175(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertCfg4175(w, a, int(ctx->dwDirection), ctx->dwDevVersion);
}
// The plain form: two spans and the direction, nothing else from the context. The converter's own
// name need not contain the key, as here, where 4199 leads to ConvertCompressionCfg.
int M4199(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCompressionCfg(w, a, int(ctx->dwDirection)); }
int M4123(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4123(w, a, int(ctx->dwDirection)); }
// Four user-record forms hang on four keys: 4108, 4120, 4177 and 4266. The key alone picks the
// form and nothing here falls back from one to another. Only the 4266 wrapper also hands over
// byConvFlag.
int M4108(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertUserCfg(w, a, int(ctx->dwDirection)); }
int M4120(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertUserCfgEx(w, a, int(ctx->dwDirection)); }
int M4177(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertUserCfgV30(w, a, int(ctx->dwDirection)); }
int M4266(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertUserCfgV40(w, a, int(ctx->dwDirection), ctx->byConvFlag);
}
// In the M_ names the number is that of the converter and not always that of the key. This one and
// the 1335 wrapper are found under their own numbers in kFamilyBKeys, where 1333 shares this one.
int M_ConvertCfg1332(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg1332(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M_ConvertCfg1335(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg1335(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
// The wrappers numbered 90xx are reached through 206xx inter commands in kFamilyAKeys, and the
// pairing is not in numeric order: 20608 runs 9050, 20609 runs 9036, 20610 runs 9038, 20611 runs
// 9040, 20612 runs 9045, 20613 runs 9048 and 20614 runs 9060. Look up the row before changing one
// of them.
int M_ConvertCfg9036(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg9036(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M_ConvertCfg9038(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg9038(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M_ConvertCfg9040(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg9040(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M_ConvertCfg9045(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg9045(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M_ConvertCfg9048(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg9048(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M_ConvertCfg9050(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg9050(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M_ConvertCfg9060(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg9060(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M4174(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertNetCfg(w, a, int(ctx->dwDirection)); }
int M4224(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertNetCfgEx(w, a, int(ctx->dwDirection)); }
int M4103(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4103(w, a, int(ctx->dwDirection)); }
int M4104(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4104(w, a, int(ctx->dwDirection)); }
int M4106(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4106(w, a, int(ctx->dwDirection)); }
int M4107(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4107(w, a, int(ctx->dwDirection)); }
int M4109(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4109(w, a, int(ctx->dwDirection)); }
int M4110(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4110(w, a, int(ctx->dwDirection)); }
int M4214(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4214(w, a, int(ctx->dwDirection)); }
int M4176(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4176(w, a, int(ctx->dwDirection)); }
int M4202(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4202(w, a, int(ctx->dwDirection)); }
int M4178(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4178(w, a, int(ctx->dwDirection)); }
int M4186(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4186(w, a, int(ctx->dwDirection)); }
int M4187(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4187(w, a, int(ctx->dwDirection)); }
int M4189(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4189(w, a, int(ctx->dwDirection)); }
int M4191(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4191(w, a, int(ctx->dwDirection)); }
int M4193(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4193(w, a, int(ctx->dwDirection)); }
int M4197(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4197(w, a, int(ctx->dwDirection)); }
int M4209(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4209(w, a, int(ctx->dwDirection)); }
int M4210(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4210(w, a, int(ctx->dwDirection)); }
int M4211(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4211(w, a, int(ctx->dwDirection)); }
int M4212(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4212(w, a, int(ctx->dwDirection)); }
int M4096(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4096(w, a, int(ctx->dwDirection)); }
int M4097(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4097(w, a, int(ctx->dwDirection)); }
int M4099(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4099(w, a, int(ctx->dwDirection)); }
int M4100(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4100(w, a, int(ctx->dwDirection)); }
int M4102(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4102(w, a, int(ctx->dwDirection)); }
int M4117(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4117(w, a, int(ctx->dwDirection)); }
int M4153(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4153(w, a, int(ctx->dwDirection)); }
int M4122(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4122(w, a, int(ctx->dwDirection)); }
// ConvertRectShort takes bare pointers and always moves 8 bytes, so both the null test and the
// length test have to happen here. The messages carry the converter's name, the same text as in
// the 4213 row.
int M4213(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    if (w.p == nullptr || a.p == nullptr) {
        return ConvNullBuffer("ConvertRectShort");
    }
    // Either side being short is enough to refuse, in both directions, since the converter clears
    // all 8 target bytes and reads all 8 source bytes.
    if (w.n < 8 || a.cap < 8) {
        // A short wire on a get means a short reply and reports 6; any other shortage reports 17.
        // The value logged is the wire length if that is short, otherwise the API capacity. A get
        // with 6 wire bytes gives code 6 and value 6; a set with 8 wire bytes and 4 API bytes
        // gives code 17 and value 4.
        return ConvFail("ConvertRectShort", w.n < 8 && ctx->dwDirection != 0 ? 6 : 17, "bytes", w.n < 8 ? w.n : a.cap);
    }
    return ConvertRectShort(w.p, a.p, int(ctx->dwDirection));
}
// One name on a set; on a get the count and its entries, into room for all 256.
int MPresetName(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    // The two directions need different room. A get must have space for kPresetNamesMax names,
    // because ConverPresetName is not told the API capacity and could not stop in time; a set
    // needs one name's worth on each side. The test is skipped when a pointer is null, so that
    // case goes on to the converter. The uint64_t cast makes the product 64 bits wide before it is
    // compared with the capacity.
    const bool get = ctx->dwDirection != 0;
    if (w.p != nullptr && a.p != nullptr &&
        (get ? a.cap < uint64_t(kPresetNamesMax) * kPresetNameSize : a.cap < kPresetNameSize || w.n < kPresetNameSize)) {
        // On a set either buffer may be the short one, so the smaller of the two lengths is
        // reported. On a get only the API capacity was tested, and that is what is shown.
        return ConvFail("ConverPresetName", FLK_ERR_PARAMETER, "bytes", get ? a.cap : std::min(a.cap, w.n));
    }
    // The converter takes a 32-bit length. Clamping keeps a larger one at the maximum, where a
    // bare cast would wrap: 0x100000000 would become 0.
    return ConverPresetName(w.p, uint32_t(std::min<uint64_t>(w.n, 0xFFFFFFFFu)), a.p, int(ctx->dwDirection));
}
int M4192(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4192(w, a, int(ctx->dwDirection)); }
int M4131(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4131(w, a, int(ctx->dwDirection)); }
int M4132(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4132(w, a, int(ctx->dwDirection)); }
int M4133(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4133(w, a, int(ctx->dwDirection)); }
int M4134(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4134(w, a, int(ctx->dwDirection)); }
int M4136(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4136(w, a, int(ctx->dwDirection)); }
int M4138(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4138(w, a, int(ctx->dwDirection)); }
int M4140(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4140(w, a, int(ctx->dwDirection)); }
int M4162(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4162(w, a, int(ctx->dwDirection)); }
int M4180(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4180(w, a, int(ctx->dwDirection)); }
int M4184(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4184(w, a, int(ctx->dwDirection)); }
int M4198(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4198(w, a, int(ctx->dwDirection)); }
int M4200(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4200(w, a, int(ctx->dwDirection)); }
int M4208(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4208(w, a, int(ctx->dwDirection)); }
int M4215(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4215(w, a, int(ctx->dwDirection)); }
int M4111(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4111(w, a, int(ctx->dwDirection)); }
int M12325(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg12325(w, a, int(ctx->dwDirection)); }
int M12330(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg12330(w, a, int(ctx->dwDirection)); }
int M4098(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4098(w, a, int(ctx->dwDirection), ctx->dwDevVersion); }
int M4101(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4101(w, a, int(ctx->dwDirection), ctx->dwDevVersion); }
int M4220(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4220(w, a, int(ctx->dwDirection)); }
int M4241(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4241(w, a, int(ctx->dwDirection)); }
int M4242(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4242(w, a, int(ctx->dwDirection)); }
int M4243(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4243(w, a, int(ctx->dwDirection)); }
int M4244(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4244(w, a, int(ctx->dwDirection)); }
int M4245(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4245(w, a, int(ctx->dwDirection)); }
int M4246(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4246(w, a, int(ctx->dwDirection)); }
int M4247(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4247(w, a, int(ctx->dwDirection)); }
int M4248(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4248(w, a, int(ctx->dwDirection)); }
int M4249(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4249(w, a, int(ctx->dwDirection)); }
int M4250(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4250(w, a, int(ctx->dwDirection)); }
int M4256(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4256(w, a, int(ctx->dwDirection)); }
int M4257(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4257(w, a, int(ctx->dwDirection)); }
int M4258(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4258(w, a, int(ctx->dwDirection)); }
int M4260(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4260(w, a, int(ctx->dwDirection)); }
int M4261(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4261(w, a, int(ctx->dwDirection)); }
// Only the low byte of each capability word is handed over, so a value such as 0x100 arrives as 0.
// The row's ARGS_SUPPORT_AB tag marks this argument form, which no other row in these tables has.
int M4219(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertCfg4219(w, a, int(ctx->dwDirection), uint8_t(ctx->dwCapabilityA), uint8_t(ctx->dwCapabilityB));
}
// From here to M6301 the wrappers belong to kFamilyBKeys and are chosen by dwCommand. Several
// answer for two neighbouring commands, such as this one for 1114 and 1115 or M6013 for 6013 and
// 6014, so a change to the wrapper reaches both.
int M1114(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg1114(w, a, int(ctx->dwDirection)); }
// 3226 and 3227 are neighbours but run two different converters, unlike 3228 and 3229, which share
// MemberCfg3228.
int M3226(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg3226(w, a, int(ctx->dwDirection)); }
int M3227(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg3227(w, a, int(ctx->dwDirection)); }
int M6001(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6001(w, a, int(ctx->dwDirection)); }
int M6005(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6005(w, a, int(ctx->dwDirection)); }
int M6008(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6008(w, a, int(ctx->dwDirection)); }
int M6009(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6009(w, a, int(ctx->dwDirection)); }
int M6012(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6012(w, a, int(ctx->dwDirection)); }
int M6013(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6013(w, a, int(ctx->dwDirection)); }
int M6100(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6100(w, a, int(ctx->dwDirection)); }
int M6101(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6101(w, a, int(ctx->dwDirection)); }
int M6102(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6102(w, a, int(ctx->dwDirection)); }
int M6118(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6118(w, a, int(ctx->dwDirection)); }
int M6120(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6120(w, a, int(ctx->dwDirection)); }
int M6124(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6124(w, a, int(ctx->dwDirection)); }
// 6126 is a single command with its own converter; the pair after it starts at 6127 and takes in
// 6128.
int M6126(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6126(w, a, int(ctx->dwDirection)); }
int M6127(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6127(w, a, int(ctx->dwDirection)); }
int M6130(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6130(w, a, int(ctx->dwDirection)); }
int M6132(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6132(w, a, int(ctx->dwDirection)); }
int M6134(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6134(w, a, int(ctx->dwDirection)); }
int M6201(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6201(w, a, int(ctx->dwDirection)); }
int M6301(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6301(w, a, int(ctx->dwDirection)); }
// With this wrapper the list returns to kFamilyAKeys and thus to dwInterCommand. byConvFlag goes
// along as the last argument, and the rows are tagged ARGS_RECORD_VERSION to match. 3393 runs the
// same converter as 3392.
int M3392(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg3392(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M6303(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg6303(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M8017(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg8017(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
// The last argument is a fixed 0 where the neighbours pass byConvFlag, so the converter gets the
// same value whatever the context holds. Rows 9118 and 9119 record this as ARGS_CONST_ZERO.
int M9118(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg9118(w, a, int(ctx->dwDirection), 0); }
int M20615(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg20615(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M20616(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg20616(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
// This wrapper and the two after it serve kFamilyUserKeys. Although it stands in that table, 4201
// gets no user ID; its converter sees just the spans and the direction.
int M4201(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertIpParaCfg(w, a, int(ctx->dwDirection)); }
// lUserID goes in front of the spans here and in M4221. Both converters therefore need a context
// with the user filled in, which the plain wrappers do without.
int M4216(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertIpParaCfgV31(ctx->lUserID, w, a, int(ctx->dwDirection)); }
int M4221(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertIpParaCfgV40(ctx->lUserID, w, a, int(ctx->dwDirection)); }
int M4263(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4263(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
// The one wrapper here that passes no direction: ConvertCfg16401 gets the user and the channel
// instead and cannot learn from its arguments whether this is a get or a set.
int M16401(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg16401(ctx->lUserID, ctx->lChannel, w, a); }
int M4264(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4264(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M4265(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4265(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M4269(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4269(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
int M4267(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a) { return ConvertCfg4267(w, a, int(ctx->dwDirection), ctx->byConvFlag); }
// Inter command 4262 runs the converter numbered 6179, so a search for either number alone misses
// half of the path.
int M4262(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertCfg6179(w, a, int(ctx->dwDirection), ctx->byConvFlag);
}

// 4105: six 32-bit values, each swapped, converted by the family itself.
constexpr FieldDesc kCfg4105Fields[] = {fld::Repeat(fld::U32(0, 0), 6, 4, 4)};
// Both forms measure 24 bytes, six values of 4 bytes. Value i lies at 4 * i on either side, the
// last one at 20, so a change to the repeat count must change both sizes too.
FLK_RECORD(kCfg4105, kCfg4105Fields, 24, 24, 0, 0);
// HeadForm::None fits a record whose first word, at offset 0, is already data: there is no size
// word to compare. The codes 6 and 17 are the same two that M4213 reports.
constexpr RecordPolicy kCfg4105Policy{"ConvertCfgFamilyA", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                      ClearRule::Whole, 6, 17, false};
// There is no hand-written converter behind this key. ConvertRecord works from the field table and
// the policy, so the layout is changed there and not in this function. The row names the family
// itself, ConvertCfgFamilyA, as the converter.
int M4105(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertRecord(kCfg4105, kCfg4105Policy, w, a, int(ctx->dwDirection));
}

// 9110: one 32-bit value swapped, converted by the family itself.
constexpr FieldDesc kCfg9110Fields[] = {fld::U32(0, 0)};
// Built like the 4105 record but with a single value, hence 4 bytes on each side.
FLK_RECORD(kCfg9110, kCfg9110Fields, 4, 4, 0, 0);
// Apart from the name, the settings equal those of kCfg4105Policy.
constexpr RecordPolicy kCfg9110Policy{"ConvertCfgFamilyB", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                                      ClearRule::Whole, 6, 17, false};
// Chosen by dwCommand 9110 through kFamilyBKeys, whereas the otherwise similar M4105 is chosen by
// dwInterCommand.
int M9110(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return ConvertRecord(kCfg9110, kCfg9110Policy, w, a, int(ctx->dwDirection));
}

// The traffic-camera batches: the count, then the records back to back.
int M5058(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    // The number of records comes from dwCount in the context and is not derived from either
    // buffer's length. Commands 5058 and 5059 both end here.
    return BatchITSCloudStorageCfgConvert(ctx->dwCount, w, a, int(ctx->dwDirection));
}
// Works like M5058 for commands 5072 and 5073, with dwCount in front of the spans.
int M5072(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a)
{
    return BatchITSOverlapCfgConvert(ctx->dwCount, w, a, int(ctx->dwDirection));
}

// Searched with dwInterCommand. The rows need no sorting, as 4105 between 3368 and 3369 shows, but
// a key entered twice would only be found at its first row. RunKey uses just the key and the
// member: the name and the ARGS_ tag describe the call, while the wrapper decides what is really
// passed, so keep the three in step. 4201, 4216 and 4221 are absent because kFamilyUserKeys holds
// them. To add a command, write or reuse a member of the common shape and add a row.
const FamilyKey kFamilyAKeys[] = {
    {3368, "GetITSCompositeCfg3368", MemberITSComposite, ARGS_A_3368},
    {4105, "ConvertCfgFamilyA", M4105, ARGS_PLAIN},
    {3369, "ConvertITSCompositeCfg3369", MemberITSComposite, ARGS_USER_CHANNEL},
    {3392, "ConvertCfg3392", M3392, ARGS_RECORD_VERSION},
    {3393, "ConvertCfg3392", M3392, ARGS_RECORD_VERSION},
    {4096, "ConvertCfg4096", M4096, ARGS_PLAIN},
    {4097, "ConvertCfg4097", M4097, ARGS_PLAIN},
    {4098, "ConvertCfg4098", M4098, ARGS_VERSION},
    {4099, "ConvertCfg4099", M4099, ARGS_PLAIN},
    {4100, "ConvertCfg4100", M4100, ARGS_PLAIN},
    {4101, "ConvertCfg4101", M4101, ARGS_VERSION},
    {4102, "ConvertCfg4102", M4102, ARGS_PLAIN},
    {4103, "ConvertCfg4103", M4103, ARGS_PLAIN},
    {4104, "ConvertCfg4104", M4104, ARGS_PLAIN},
    {4106, "ConvertCfg4106", M4106, ARGS_PLAIN},
    {4107, "ConvertCfg4107", M4107, ARGS_PLAIN},
    {4108, "ConvertUserCfg", M4108, ARGS_PLAIN},
    {4109, "ConvertCfg4109", M4109, ARGS_PLAIN},
    {4110, "ConvertCfg4110", M4110, ARGS_PLAIN},
    {4111, "ConvertCfg4111", M4111, ARGS_PLAIN},
    {4117, "ConvertCfg4117", M4117, ARGS_PLAIN},
    {4120, "ConvertUserCfgEx", M4120, ARGS_PLAIN},
    {4122, "ConvertCfg4122", M4122, ARGS_PLAIN},
    {4123, "ConvertCfg4123", M4123, ARGS_PLAIN},
    {4131, "ConvertCfg4131", M4131, ARGS_PLAIN},
    {4132, "ConvertCfg4132", M4132, ARGS_PLAIN},
    {4133, "ConvertCfg4133", M4133, ARGS_PLAIN},
    {4134, "ConvertCfg4134", M4134, ARGS_PLAIN},
    {4136, "ConvertCfg4136", M4136, ARGS_PLAIN},
    {4138, "ConvertCfg4138", M4138, ARGS_VERSION},
    {4140, "ConvertCfg4140", M4140, ARGS_PLAIN},
    {4153, "ConvertCfg4153", M4153, ARGS_PLAIN},
    {4162, "ConvertCfg4162", M4162, ARGS_PLAIN},
    {4174, "ConvertNetCfg", M4174, ARGS_PLAIN},
    {4175, "ConvertCfg4175", M4175, ARGS_VERSION},
    {4176, "ConvertCfg4176", M4176, ARGS_VERSION},
    {4177, "ConvertUserCfgV30", M4177, ARGS_VERSION},
    {4178, "ConvertCfg4178", M4178, ARGS_PLAIN},
    {4180, "ConvertCfg4180", M4180, ARGS_VERSION},
    {4184, "ConvertCfg4184", M4184, ARGS_VERSION},
    {4186, "ConvertCfg4186", M4186, ARGS_VERSION},
    {4187, "ConvertCfg4187", M4187, ARGS_VERSION},
    {4189, "ConvertCfg4189", M4189, ARGS_PLAIN},
    {4191, "ConvertCfg4191", M4191, ARGS_VERSION},
    {4192, "ConvertCfg4192", M4192, ARGS_PLAIN},
    {4193, "ConvertCfg4193", M4193, ARGS_PLAIN},
    {4197, "ConvertCfg4197", M4197, ARGS_PLAIN},
    {4198, "ConvertCfg4198", M4198, ARGS_PLAIN},
    {4199, "ConvertCompressionCfg", M4199, ARGS_PLAIN},
    {4200, "ConvertCfg4200", M4200, ARGS_PLAIN},
    {4202, "ConvertCfg4202", M4202, ARGS_VERSION},
    {4208, "ConvertCfg4208", M4208, ARGS_PLAIN},
    {4209, "ConvertCfg4209", M4209, ARGS_PLAIN},
    {4210, "ConvertCfg4210", M4210, ARGS_PLAIN},
    {4211, "ConvertCfg4211", M4211, ARGS_PLAIN},
    {4212, "ConvertCfg4212", M4212, ARGS_PLAIN},
    {4213, "ConvertRectShort", M4213, ARGS_PLAIN},
    {4214, "ConvertCfg4214", M4214, ARGS_PLAIN},
    {4215, "ConvertCfg4215", M4215, ARGS_PLAIN},
    {4217, "ConvertCfg4217", MemberCfg4217, ARGS_PLAIN},
    {4218, "ConvertCfg4218", MemberCfg4218, ARGS_PLAIN},
    {4219, "ConvertCfg4219", M4219, ARGS_SUPPORT_AB},
    {4220, "ConvertCfg4220", M4220, ARGS_PLAIN},
    {4224, "ConvertNetCfgEx", M4224, ARGS_PLAIN},
    {4241, "ConvertCfg4241", M4241, ARGS_PLAIN},
    {4242, "ConvertCfg4242", M4242, ARGS_PLAIN},
    {4243, "ConvertCfg4243", M4243, ARGS_PLAIN},
    {4244, "ConvertCfg4244", M4244, ARGS_PLAIN},
    {4245, "ConvertCfg4245", M4245, ARGS_PLAIN},
    {4246, "ConvertCfg4246", M4246, ARGS_PLAIN},
    {4247, "ConvertCfg4247", M4247, ARGS_PLAIN},
    {4248, "ConvertCfg4248", M4248, ARGS_PLAIN},
    {4249, "ConvertCfg4249", M4249, ARGS_PLAIN},
    {4250, "ConvertCfg4250", M4250, ARGS_PLAIN},
    {4256, "ConvertCfg4256", M4256, ARGS_PLAIN},
    {4257, "ConvertCfg4257", M4257, ARGS_PLAIN},
    {4258, "ConvertCfg4258", M4258, ARGS_PLAIN},
    {4260, "ConvertCfg4260", M4260, ARGS_PLAIN},
    {4261, "ConvertCfg4261", M4261, ARGS_PLAIN},
    {4262, "ConvertCfg6179", M4262, ARGS_RECORD_VERSION},
    {4263, "ConvertCfg4263", M4263, ARGS_RECORD_VERSION},
    {4264, "ConvertCfg4264", M4264, ARGS_RECORD_VERSION},
    {4265, "ConvertCfg4265", M4265, ARGS_RECORD_VERSION},
    {4266, "ConvertUserCfgV40", M4266, ARGS_RECORD_VERSION},
    {4267, "ConvertCfg4267", M4267, ARGS_RECORD_VERSION_CHANNEL},
    {4269, "ConvertCfg4269", M4269, ARGS_RECORD_VERSION},
    {6303, "ConvertCfg6303", M6303, ARGS_RECORD_VERSION},
    {6304, "ConvertCfg6303", M6303, ARGS_RECORD_VERSION},
    {6501, "ConvertCfg6501", MemberCfg6501, ARGS_PLAIN},
    {8017, "ConvertCfg8017", M8017, ARGS_RECORD_VERSION},
    {8018, "ConvertCfg8017", M8017, ARGS_RECORD_VERSION},
    {9118, "ConvertCfg9118", M9118, ARGS_CONST_ZERO},
    {9119, "ConvertCfg9118", M9118, ARGS_CONST_ZERO},
    {12325, "ConvertCfg12325", M12325, ARGS_PLAIN},
    {12330, "ConvertCfg12330", M12330, ARGS_PLAIN},
    {12332, "ConvertCfg12332", MemberCfg12332, ARGS_USER_CHANNEL},
    {12333, "ConvertCfg12333", MemberPlainCfg, ARGS_PLAIN},
    {12334, "ConvertCfg12334", MemberPlainCfg, ARGS_PLAIN},
    {16401, "ConvertCfg16401", M16401, ARGS_A_16401},
    {16402, "ConverPresetName", MPresetName, ARGS_PLAIN},
    {20593, "ConvertCfg20593", MemberCfg20593, ARGS_PLAIN},
    {20594, "ConvertCfg20594", MemberCfg20594, ARGS_PLAIN},
    {20595, "ConvertCfg20595", MemberCfg20595, ARGS_PLAIN},
    {20596, "ConvertWallCfg", MemberWallCfg, ARGS_PLAIN},
    {20597, "ConvertCfg20597", MemberCfg20597, ARGS_PLAIN},
    {20608, "ConvertCfg9050", M_ConvertCfg9050, ARGS_RECORD_VERSION},
    {20609, "ConvertCfg9036", M_ConvertCfg9036, ARGS_RECORD_VERSION},
    {20610, "ConvertCfg9038", M_ConvertCfg9038, ARGS_RECORD_VERSION},
    {20611, "ConvertCfg9040", M_ConvertCfg9040, ARGS_RECORD_VERSION},
    {20612, "ConvertCfg9045", M_ConvertCfg9045, ARGS_RECORD_VERSION},
    {20613, "ConvertCfg9048", M_ConvertCfg9048, ARGS_RECORD_VERSION},
    {20614, "ConvertCfg9060", M_ConvertCfg9060, ARGS_RECORD_VERSION},
    {20615, "ConvertCfg20615", M20615, ARGS_RECORD_VERSION},
    {20616, "ConvertCfg20616", M20616, ARGS_RECORD_VERSION},
};
// Searched with dwCommand, so a number here has nothing to do with an equal number in
// kFamilyAKeys. Many members stand in more than one row; MemberPlainCfg and MemberSerialCfg even
// cover rows with different converter names. A member is not told which row matched, so where the
// rows differ it has to work that out from the context. Rows 0xFFFFFF1 to 0xFFFFFF6 share one
// member, and 0xFFFFFF7 and 0xFFFFFF8 share another.
const FamilyKey kFamilyBKeys[] = {
    {3400, "ConvertCfg3400", MemberCfg3400, ARGS_3400},
    {3401, "ConvertCfg3400", MemberCfg3400, ARGS_3400},
    {9110, "ConvertCfgFamilyB", M9110, ARGS_PLAIN},
    {147, "ConvertCfg147", MemberCfg147, ARGS_USER_CHANNEL_RV},
    {148, "ConvertCfg147", MemberCfg147, ARGS_USER_CHANNEL_RV},
    {1097, "ConvertCalibrateTime", MemberCalibrateTime, ARGS_PLAIN},
    {1098, "ConvertCfg1098", MemberCfg1098, ARGS_PLAIN},
    {1114, "ConvertCfg1114", M1114, ARGS_PLAIN},
    {1115, "ConvertCfg1114", M1114, ARGS_PLAIN},
    {1332, "ConvertCfg1332", M_ConvertCfg1332, ARGS_RECORD_VERSION},
    {1333, "ConvertCfg1332", M_ConvertCfg1332, ARGS_RECORD_VERSION},
    {1335, "ConvertCfg1335", M_ConvertCfg1335, ARGS_RECORD_VERSION},
    {1720, "ConvertCfg1720", MemberCfg1720, ARGS_PLAIN},
    {1721, "ConvertCfg1720", MemberCfg1720, ARGS_PLAIN},
    {1722, "ConvertCfg1722", MemberCfg1722, ARGS_PLAIN},
    {1723, "ConvertCfg1722", MemberCfg1722, ARGS_PLAIN},
    {1724, "ConvertCfg1724", MemberCfg1724, ARGS_PLAIN},
    {2070, "ConvertCfg2070", MemberSerialCfg, ARGS_PLAIN},
    {2071, "ConvertCfg2070", MemberSerialCfg, ARGS_PLAIN},
    {3007, "ConvertCfg3007", MemberPlainCfg, ARGS_PLAIN},
    {3008, "ConvertCfg3007", MemberPlainCfg, ARGS_PLAIN},
    {3019, "ConvertCfg3019", MemberPlainCfg, ARGS_PLAIN},
    {3020, "ConvertCfg3019", MemberPlainCfg, ARGS_PLAIN},
    {3102, "ConvertTestSpot", MemberTestSpot, ARGS_PLAIN},
    {3103, "ConvertTestSpot", MemberTestSpot, ARGS_PLAIN},
    {3104, "ConvertCabinetCfg", MemberCabinetCfg, ARGS_PLAIN},
    {3105, "ConvertCabinetCfg", MemberCabinetCfg, ARGS_PLAIN},
    {3107, "ConvertMatrixCfg3107", MemberMatrixCfg3107, ARGS_RECORD_VERSION},
    {3108, "ConvertMatrixCfg3107", MemberMatrixCfg3107, ARGS_RECORD_VERSION},
    {3109, "ConvertMatrixCfg3109", MemberMatrixCfg3109, ARGS_RECORD_VERSION},
    {3110, "ConvertMatrixCfg3109", MemberMatrixCfg3109, ARGS_RECORD_VERSION},
    {3111, "ConvertMatrixCfg3111", MemberMatrixCfg3111, ARGS_RECORD_VERSION},
    {3112, "ConvertMatrixCfg3111", MemberMatrixCfg3111, ARGS_RECORD_VERSION},
    {3113, "ConvertMatrixCfg3113", MemberMatrixCfg3113, ARGS_RECORD_VERSION},
    {3114, "ConvertMatrixCfg3113", MemberMatrixCfg3113, ARGS_RECORD_VERSION},
    {3226, "ConvertCfg3226", M3226, ARGS_PLAIN},
    {3227, "ConvertCfg3227", M3227, ARGS_PLAIN},
    {3228, "ConvertCfg3228", MemberCfg3228, ARGS_PLAIN},
    {3229, "ConvertCfg3228", MemberCfg3228, ARGS_PLAIN},
    {3237, "ConvertCfg3237", MemberCfg3237, ARGS_PLAIN},
    {3238, "ConvertCfg3237", MemberCfg3237, ARGS_PLAIN},
    {3239, "ConvertCfg3239", MemberCfg3239, ARGS_PLAIN},
    {3259, "ConvertMatrixCfg3259", MemberMatrixCfg3259, ARGS_RECORD_VERSION},
    {3260, "ConvertMatrixCfg3259", MemberMatrixCfg3259, ARGS_RECORD_VERSION},
    {3303, "ConvertCfg3303", MemberPlainCfg, ARGS_PLAIN},
    {3304, "ConvertCfg3303", MemberPlainCfg, ARGS_PLAIN},
    {3305, "ConvertCfg3305", MemberPlainCfg, ARGS_PLAIN},
    {3306, "ConvertCfg3305", MemberPlainCfg, ARGS_PLAIN},
    {3307, "ConvertCfg3307", MemberPlainCfg, ARGS_PLAIN},
    {3308, "ConvertCfg3307", MemberPlainCfg, ARGS_PLAIN},
    {3309, "ConvertCfg3309", MemberPlainCfg, ARGS_PLAIN},
    {3310, "ConvertCfg3309", MemberPlainCfg, ARGS_PLAIN},
    {3354, "ConvertCorridorMode", MemberCorridorMode, ARGS_PLAIN},
    {3355, "ConvertCorridorMode", MemberCorridorMode, ARGS_PLAIN},
    {3380, "ConvertCfg3380", MemberCfg3380, ARGS_PLAIN},
    {3381, "ConvertCfg3380", MemberCfg3380, ARGS_PLAIN},
    {5090, "ConvertCfg5090", MemberCfg5090, ARGS_PLAIN},
    {5091, "ConvertCfg5090", MemberCfg5090, ARGS_PLAIN},
    {5092, "ConvertCfg5092", MemberCfg5092, ARGS_PLAIN},
    {5093, "ConvertCfg5092", MemberCfg5092, ARGS_PLAIN},
    {5095, "ConvertCfg5095", MemberCfg5095, ARGS_PLAIN},
    {5096, "ConvertCfg5096", MemberCfg5096, ARGS_PLAIN},
    {5097, "ConvertTimeSignCfg", MemberTimeSignCfg, ARGS_RECORD_VERSION},
    {5098, "ConvertTimeSignCfg", MemberTimeSignCfg, ARGS_RECORD_VERSION},
    {5104, "ConvertCfg5104", MemberCfg5104, ARGS_PLAIN},
    {6001, "ConvertCfg6001", M6001, ARGS_PLAIN},
    {6002, "ConvertCfg6001", M6001, ARGS_PLAIN},
    {6005, "ConvertCfg6005", M6005, ARGS_PLAIN},
    {6006, "ConvertCfg6005", M6005, ARGS_PLAIN},
    {6008, "ConvertCfg6008", M6008, ARGS_PLAIN},
    {6009, "ConvertCfg6009", M6009, ARGS_PLAIN},
    {6012, "ConvertCfg6012", M6012, ARGS_PLAIN},
    {6013, "ConvertCfg6013", M6013, ARGS_PLAIN},
    {6014, "ConvertCfg6013", M6013, ARGS_PLAIN},
    {6035, "ConvertCfg6035", MemberCfg6035, ARGS_COUNT_FIRST_RV_LAST},
    {6036, "ConvertCfg6035", MemberCfg6035, ARGS_COUNT_FIRST_RV_LAST},
    {6100, "ConvertCfg6100", M6100, ARGS_PLAIN},
    {6101, "ConvertCfg6101", M6101, ARGS_PLAIN},
    {6102, "ConvertCfg6102", M6102, ARGS_PLAIN},
    {6118, "ConvertCfg6118", M6118, ARGS_PLAIN},
    {6119, "ConvertCfg6118", M6118, ARGS_PLAIN},
    {6120, "ConvertCfg6120", M6120, ARGS_PLAIN},
    {6121, "ConvertCfg6120", M6120, ARGS_PLAIN},
    {6124, "ConvertCfg6124", M6124, ARGS_PLAIN},
    {6125, "ConvertCfg6124", M6124, ARGS_PLAIN},
    {6126, "ConvertCfg6126", M6126, ARGS_PLAIN},
    {6127, "ConvertCfg6127", M6127, ARGS_PLAIN},
    {6128, "ConvertCfg6127", M6127, ARGS_PLAIN},
    {6130, "ConvertCfg6130", M6130, ARGS_PLAIN},
    {6131, "ConvertCfg6130", M6130, ARGS_PLAIN},
    {6132, "ConvertCfg6132", M6132, ARGS_PLAIN},
    {6133, "ConvertCfg6132", M6132, ARGS_PLAIN},
    {6134, "ConvertCfg6134", M6134, ARGS_PLAIN},
    {6135, "ConvertCfg6134", M6134, ARGS_PLAIN},
    {6136, "ConvertCfg6136", MemberPlainCfg, ARGS_PLAIN},
    {6137, "ConvertCfg6136", MemberPlainCfg, ARGS_PLAIN},
    {6140, "ConvertCfg6140", MemberPlainCfg, ARGS_PLAIN},
    {6141, "ConvertCfg6140", MemberPlainCfg, ARGS_PLAIN},
    {6147, "ConvertCfg6147", MemberCfg6147, ARGS_PLAIN},
    {6148, "ConvertCfg6148", MemberPlainCfg, ARGS_PLAIN},
    {6149, "ConvertCfg6148", MemberPlainCfg, ARGS_PLAIN},
    {6150, "ConvertCfg6150", MemberSerialCfg, ARGS_PLAIN},
    {6151, "ConvertCfg6150", MemberSerialCfg, ARGS_PLAIN},
    {6152, "ConvertCfg6152", MemberPlainCfg, ARGS_PLAIN},
    {6153, "ConvertCfg6152", MemberPlainCfg, ARGS_PLAIN},
    {6164, "ConvertMRDSearchResult", MemberMRDSearchResult, ARGS_PLAIN},
    {6165, "ConvertAccessDeviceChannelInfo", MemberAccessDeviceChannelInfo, ARGS_PLAIN},
    {6166, "ConvertPreviewSwitchCfg", MemberPreviewSwitchCfg, ARGS_PLAIN},
    {6167, "ConvertPreviewSwitchCfg", MemberPreviewSwitchCfg, ARGS_PLAIN},
    {6168, "ConvertXVRCfg6168", MemberXVRCfg6168, ARGS_PLAIN},
    {6169, "ConvertXVRCfg6168", MemberXVRCfg6168, ARGS_PLAIN},
    {6170, "ConvertXVRCfg6170", MemberXVRCfg6170, ARGS_PLAIN},
    {6171, "ConvertXVRCfg6170", MemberXVRCfg6170, ARGS_PLAIN},
    {6175, "ConvertXVRCfg6175", MemberXVRCfg6175, ARGS_PLAIN},
    {6176, "ConvertXVRCfg6175", MemberXVRCfg6175, ARGS_PLAIN},
    {6201, "ConvertCfg6201", M6201, ARGS_PLAIN},
    {6214, "ConvertXVRCfg6214", MemberXVRCfg6214, ARGS_PLAIN},
    {6215, "ConvertXVRCfg6214", MemberXVRCfg6214, ARGS_PLAIN},
    {6218, "ConvertXVRCfg6218", MemberXVRCfg6218, ARGS_PLAIN},
    {6219, "ConvertXVRCfg6218", MemberXVRCfg6218, ARGS_PLAIN},
    {6301, "ConvertCfg6301", M6301, ARGS_PLAIN},
    {6302, "ConvertCfg6301", M6301, ARGS_PLAIN},
    {6405, "ConvertCfg6405", MemberPlainCfg, ARGS_PLAIN},
    {6406, "ConvertVQDLoopDiagCfg", MemberVQDLoopDiagCfg, ARGS_PLAIN},
    {6407, "ConvertVQDLoopDiagCfg", MemberVQDLoopDiagCfg, ARGS_PLAIN},
    {9009, "ConvertCfg9009", MemberCfg9009, ARGS_PLAIN},
    {9010, "ConvertCfg9010", MemberCfg9010, ARGS_PLAIN},
    {9013, "ConvertCfg9013", MemberCfg9013, ARGS_PLAIN},
    {9104, "ConvertMatrixCfg9104", MemberMatrixCfg9104, ARGS_PLAIN},
    {9106, "ConvertMatrixCfg9106", MemberMatrixCfg9106, ARGS_PLAIN},
    {9107, "ConvertMatrixCfg9106", MemberMatrixCfg9106, ARGS_PLAIN},
    {9108, "ConvertMatrixCfg9108", MemberMatrixCfg9108, ARGS_PLAIN},
    {9109, "ConvertMatrixCfg9108", MemberMatrixCfg9108, ARGS_PLAIN},
    {9120, "ConvertCfg9120", MemberPlainCfg, ARGS_PLAIN},
    {9121, "ConvertCfg9120", MemberPlainCfg, ARGS_PLAIN},
    {9122, "ConvertCfg9122", MemberPlainCfg, ARGS_PLAIN},
    {9123, "ConvertCfg9122", MemberPlainCfg, ARGS_PLAIN},
    {9124, "ConvertCfg9124", MemberPlainCfg, ARGS_PLAIN},
    {9125, "ConvertCfg9124", MemberPlainCfg, ARGS_PLAIN},
    {9127, "ConvertCfg9127", MemberPlainCfg, ARGS_PLAIN},
    {10001, "ConvertRS485WorkMode", MemberSerialCfg, ARGS_PLAIN},
    {10002, "ConvertRS485WorkMode", MemberSerialCfg, ARGS_PLAIN},
    {10003, "ConvertTransParentChanCfg", MemberSerialCfg, ARGS_PLAIN},
    {10004, "ConvertTransParentChanCfg", MemberSerialCfg, ARGS_PLAIN},
    {0x26001, "ConvertCfg155649", MemberPlainCfg, ARGS_PLAIN},
    {0x26002, "ConvertCfg155649", MemberPlainCfg, ARGS_PLAIN},
    {0xFFFFFF1, "ConvertCfgFFFFFF1", MemberCfgFFFFFF1, ARGS_RECORD_VERSION},
    {0xFFFFFF2, "ConvertCfgFFFFFF1", MemberCfgFFFFFF1, ARGS_RECORD_VERSION},
    {0xFFFFFF3, "ConvertCfgFFFFFF1", MemberCfgFFFFFF1, ARGS_RECORD_VERSION},
    {0xFFFFFF4, "ConvertCfgFFFFFF1", MemberCfgFFFFFF1, ARGS_RECORD_VERSION},
    {0xFFFFFF5, "ConvertCfgFFFFFF1", MemberCfgFFFFFF1, ARGS_RECORD_VERSION},
    {0xFFFFFF6, "ConvertCfgFFFFFF1", MemberCfgFFFFFF1, ARGS_RECORD_VERSION},
    {0xFFFFFF7, "ConvertCfgFFFFFF7", MemberCfgFFFFFF7, ARGS_RECORD_VERSION},
    {0xFFFFFF8, "ConvertCfgFFFFFF7", MemberCfgFFFFFF7, ARGS_RECORD_VERSION},
};
// Also searched with dwCommand. No key here occurs in kFamilyBKeys as well, so the two tables
// never compete for a command; keep it that way when adding rows, or the order of the families
// would decide. Many rows are tagged as taking a count, but not all: 6190 and 6191 have the
// ARGS_RECORD_VERSION form. Row 9117 carries the converter name of 9115 and 9116 but has its own
// member and its own argument form. The range 0xFFFFFFB to 0x10000002 goes to MemberTestBatch
// under two converter names.
const FamilyKey kFamilyCKeys[] = {
    {1018, "ConvertCfg1018", MemberCfg1018, ARGS_COUNT_NO_DIRECTION},
    {1746, "ConvertWallSceneCfgEx", MemberWallSceneCfgEx, ARGS_ALL_ITEMS_FIRST},
    {1747, "ConvertWallSceneCfgEx", MemberWallSceneCfgEx, ARGS_ALL_ITEMS_FIRST},
    {3017, "ConvertVideoTriggerParam", MemberVideoTrigger, ARGS_COUNT},
    {3018, "ConvertVideoTriggerParam", MemberVideoTrigger, ARGS_COUNT},
    {3117, "ConvertCfg3117", MemberSerialBatch, ARGS_COUNT},
    {3118, "ConvertCfg3117", MemberSerialBatch, ARGS_COUNT},
    {3121, "ConvertCfg3121", MemberSerialBatch, ARGS_COUNT},
    {3122, "ConvertCfg3121", MemberSerialBatch, ARGS_COUNT},
    {3126, "ConvertCfg3126", MemberCfg3126, ARGS_COUNT_RV},
    {3127, "ConvertCfg3126", MemberCfg3126, ARGS_COUNT_RV},
    {3216, "ConvertMutiStreamCompressionParam", MemberMutiStreamCompression, ARGS_COUNT},
    {3217, "ConvertMutiStreamCompressionParam", MemberMutiStreamCompression, ARGS_COUNT},
    {3224, "ConvertPresetCfg", MemberPresetCfg, ARGS_COUNT},
    {3225, "ConvertPtzCruiseCfg", MemberPtzCruiseCfg, ARGS_COUNT},
    {3248, "ConvertCfg3248", MemberCfg3248, ARGS_COUNT},
    {3251, "ConvertCfg3251", MemberCfg3251, ARGS_COUNT},
    {3252, "ConvertCfg3251", MemberCfg3251, ARGS_COUNT},
    {3253, "ConvertCfg3253", MemberCfg3253, ARGS_COUNT},
    {3254, "ConvertCfg3253", MemberCfg3253, ARGS_COUNT},
    {3276, "ConvertBatchPtzLimitCfg", MBatchPtzLimitCfg, ARGS_COUNT_RV},
    {3277, "ConvertBatchPtzLimitCfg", MBatchPtzLimitCfg, ARGS_COUNT_RV},
    {3285, "ConvertBatchPrivacyMasksCfg", MBatchPrivacyMasksCfg, ARGS_COUNT_RV},
    {3286, "ConvertBatchPrivacyMasksCfg", MBatchPrivacyMasksCfg, ARGS_COUNT_RV},
    {3349, "ConvertRoiDetectNum", MemberRoiDetectNum, ARGS_COUNT},
    {3350, "ConvertRoiDetectCfg", MemberRoiDetectCfg, ARGS_COUNT},
    {3351, "ConvertRoiDetectCfg", MemberRoiDetectCfg, ARGS_COUNT},
    {3352, "ConvertFaceDetect", MemberFaceDetect, ARGS_COUNT},
    {3353, "ConvertFaceDetect", MemberFaceDetect, ARGS_COUNT},
    {3356, "ConvertCfg3356", MemberCfg3356, ARGS_COUNT},
    {3357, "ConvertCfg3356", MemberCfg3356, ARGS_COUNT},
    {3360, "ConvertLineDetection", MemberLineDetection, ARGS_COUNT},
    {3361, "ConvertLineDetection", MemberLineDetection, ARGS_COUNT},
    {3362, "ConvertCfg3362", MemberCfg3362, ARGS_COUNT},
    {3363, "ConvertCfg3362", MemberCfg3362, ARGS_COUNT},
    {3364, "ConvertCfg3364", MemberCfg3364, ARGS_COUNT},
    {3365, "ConvertCfg3364", MemberCfg3364, ARGS_COUNT},
    {3366, "ConvertCfg3366", MemberCfg3366, ARGS_COUNT},
    {3367, "ConvertCfg3366", MemberCfg3366, ARGS_COUNT},
    {3384, "ConvertAudioName", MemberAudioName, ARGS_COUNT},
    {3385, "ConvertAudioName", MemberAudioName, ARGS_COUNT},
    {3394, "ConvertBatchIOOutCfg", MemberBatchIOOutCfg, ARGS_COUNT_RV},
    {3395, "ConvertBatchIOOutCfg", MemberBatchIOOutCfg, ARGS_COUNT_RV},
    {3403, "ConvertBatchAlarmRelCfg", MemberBatchAlarmRelCfg, ARGS_COUNT_RV_STATUS_OFFSET},
    {3404, "ConvertBatchAlarmRelCfg", MemberBatchAlarmRelCfg, ARGS_COUNT_RV_STATUS_OFFSET},
    {3405, "ConvertBatchPDCRuleCfgV42", MemberHeatMapPdc, ARGS_COUNT_RV},
    {3406, "ConvertBatchPDCRuleCfgV42", MemberHeatMapPdc, ARGS_COUNT_RV},
    {3407, "ConvertBatchHeatMapCfg", MemberHeatMapPdc, ARGS_COUNT_RV},
    {3408, "ConvertBatchHeatMapCfg", MemberHeatMapPdc, ARGS_COUNT_RV},
    {5022, "BatchVCACtrlInfoConvert", MemberBatchVCACtrlInfo, ARGS_COUNT},
    {5023, "BatchVCACtrlInfoConvert", MemberBatchVCACtrlInfo, ARGS_COUNT},
    {5040, "ConvertVcaCfg5040", MemberVcaCfg5040, ARGS_COUNT_RV},
    {5041, "ConvertVcaCfg5040", MemberVcaCfg5040, ARGS_COUNT_RV},
    {5057, "ConvertCfg5057", MemberCfg5057, ARGS_COUNT_NO_DIRECTION},
    {5058, "BatchITSCloudStorageCfgConvert", M5058, ARGS_COUNT},
    {5059, "BatchITSCloudStorageCfgConvert", M5058, ARGS_COUNT},
    {5072, "BatchITSOverlapCfgConvert", M5072, ARGS_COUNT},
    {5073, "BatchITSOverlapCfgConvert", M5072, ARGS_COUNT},
    {5074, "ConvertCfg5074", MemberCfg5074, ARGS_COUNT},
    {5075, "ConvertCfg5074", MemberCfg5074, ARGS_COUNT},
    {5081, "ConvertCfg5081", MemberCfg5081, ARGS_COUNT},
    {5084, "ConvertITSCfg5084", MemberITSCfg5084, ARGS_COUNT_RV},
    {5085, "ConvertITSCfg5084", MemberITSCfg5084, ARGS_COUNT_RV},
    {5099, "ConvertCfg5099", MemberSerialBatch, ARGS_COUNT},
    {5102, "ConvertVqdStreamList", MemberVqdStreamList, ARGS_COUNT},
    {5103, "ConvertMonitorPlanVQDCfg", MemberMonitorPlan, ARGS_COUNT},
    {5108, "ConvertMonitorPlanVQDCfg", MemberMonitorPlan, ARGS_COUNT},
    {5105, "ConvertMonitorRecordInfo", MemberMonitorRecordInfo, ARGS_COUNT},
    {5106, "ConvertMonitorVQDCfg", MemberMonitorVqd, ARGS_COUNT},
    {5107, "ConvertMonitorVQDCfg", MemberMonitorVqd, ARGS_COUNT},
    {6017, "ConvertStreamSourceCfg", MemberStreamSourceCfg, ARGS_COUNT},
    {6018, "ConvertStreamSourceCfg", MemberStreamSourceCfg, ARGS_COUNT},
    {6019, "ConvertStreamRecordPlan", MemberStreamRecordPlan, ARGS_COUNT},
    {6020, "ConvertStreamRecordPlan", MemberStreamRecordPlan, ARGS_COUNT},
    {6021, "ConvertStreamRecordStatus", MemberStreamRecordStatus, ARGS_COUNT},
    {6022, "ConvertStreamRecordStatus", MemberStreamRecordStatus, ARGS_COUNT},
    {6024, "ConvertStreamSrcInfoV40", MemberStreamSrcInfoV40, ARGS_COUNT},
    {6025, "ConvertStreamSrcInfoV40", MemberStreamSrcInfoV40, ARGS_COUNT},
    {6105, "ConvertCfg6105", MemberCfg6105, ARGS_COUNT},
    {6162, "ConvertCfg6162", MemberSerialBatch, ARGS_COUNT},
    {6163, "ConvertCfg6162", MemberSerialBatch, ARGS_COUNT},
    {6190, "ConvertCfg6190", MemberCfg6190, ARGS_RECORD_VERSION},
    {6191, "ConvertCfg6190", MemberCfg6190, ARGS_RECORD_VERSION},
    {6210, "ConvertUserRightCfg", MemberUserRightCfg, ARGS_COUNT},
    {6211, "ConvertUserRightCfg", MemberUserRightCfg, ARGS_COUNT},
    {9001, "ConvertMatrixWall", MemberMatrixWall, ARGS_COUNT},
    {9002, "ConvertMatrixWall", MemberMatrixWall, ARGS_COUNT},
    {9003, "ConvertMatrixWallEx", MemberMatrixWallEx, ARGS_COUNT},
    {9004, "ConvertMatrixWallEx", MemberMatrixWallEx, ARGS_COUNT},
    {9020, "ConvertMatrixWallEx", MemberMatrixWallEx, ARGS_COUNT},
    {9021, "ConvertMatrixWallEx", MemberMatrixWallEx, ARGS_COUNT},
    {9007, "ConvertWallSceneCfg", MemberWallSceneCfg, ARGS_ALL_ITEMS_FIRST},
    {9008, "ConvertWallSceneCfg", MemberWallSceneCfg, ARGS_ALL_ITEMS_FIRST},
    {9023, "ConvertWallSceneCfg", MemberWallSceneCfg, ARGS_ALL_ITEMS_FIRST},
    {9024, "ConvertWallSceneCfg", MemberWallSceneCfg, ARGS_ALL_ITEMS_FIRST},
    {9011, "ConvertWallOutputParam", MemberWallOutputParam, ARGS_COUNT},
    {9012, "ConvertWallOutputParam", MemberWallOutputParam, ARGS_COUNT},
    {9101, "ConvertCompressionCfgBatch", MemberCompressionCfgBatch, ARGS_COUNT},
    {9102, "ConvertCompressionCfgBatch", MemberCompressionCfgBatch, ARGS_COUNT},
    {9103, "ConvertTransStatus", MemberTransStatus, ARGS_ALL_ITEMS_LAST},
    {9105, "ConvertStreamSrcCfg", MemberStreamSrcCfg, ARGS_COUNT},
    {9111, "ConvertMatrixCfg9111", MemberMatrixCfg9111, ARGS_ALL_ITEMS_LAST},
    {9112, "ConvertMatrixCfg9111", MemberMatrixCfg9111, ARGS_ALL_ITEMS_LAST},
    {9113, "ConvertMatrixCfg9113", MemberMatrixCfg9113, ARGS_ALL_ITEMS_FIRST},
    {9114, "ConvertMatrixCfg9114", MemberMatrixCfg9114, ARGS_ALL_ITEMS_FIRST},
    {9115, "ConvertMatrixCfg9115", MemberMatrixCfg9115, ARGS_ALL_ITEMS_FIRST},
    {9116, "ConvertMatrixCfg9115", MemberMatrixCfg9115, ARGS_ALL_ITEMS_FIRST},
    {9117, "ConvertMatrixCfg9115", MemberMatrixCfg9117, ARGS_9117},
    {20000, "ConvertCfg20000", MemberCfg20000, ARGS_COUNT},
    {0xFFFFFFB, "ConvertCfgFFFFFFB", MemberTestBatch, ARGS_COUNT_RV},
    {0xFFFFFFC, "ConvertCfgFFFFFFB", MemberTestBatch, ARGS_COUNT_RV},
    {0xFFFFFFD, "ConvertCfgFFFFFFB", MemberTestBatch, ARGS_COUNT_RV},
    {0xFFFFFFE, "ConvertCfgFFFFFFB", MemberTestBatch, ARGS_COUNT_RV},
    {0xFFFFFFF, "ConvertCfgFFFFFFB", MemberTestBatch, ARGS_COUNT_RV},
    {0x10000000, "ConvertCfgFFFFFFB", MemberTestBatch, ARGS_COUNT_RV},
    {0x10000001, "ConvertCfg10000001", MemberTestBatch, ARGS_COUNT_RV},
    {0x10000002, "ConvertCfg10000001", MemberTestBatch, ARGS_COUNT_RV},
};
// Searched with dwInterCommand, like kFamilyAKeys, but reached through ConvertCfgFamilyUser, which
// applies a version test to 4216 first. The table does not enforce that limit; only the
// ARGS_USER_FIRST_NEWER_ONLY tag hints at it. Code that walks the rows directly has to make the
// test itself.
const FamilyKey kFamilyUserKeys[] = {
    {4201, "ConvertIpParaCfg", M4201, ARGS_PLAIN},
    {4216, "ConvertIpParaCfgV31", M4216, ARGS_USER_FIRST_NEWER_ONLY},
    {4221, "ConvertIpParaCfgV40", M4221, ARGS_USER_FIRST},
};

// A linear search that returns the first row with the key. The tables hold a few hundred rows at
// most and are not in key order, so a binary search would need them sorted first.
const FamilyKey* FindKey(const FamilyKey* keys, size_t n, uint32_t key)
{
    for (size_t i = 0; i < n; ++i) {
        if (keys[i].key == key) {
            // The result points into the constant table, so it stays valid for the whole run and
            // must not be freed.
            return &keys[i];
        }
    }
    return nullptr;
}

// The common path of the four table-driven families. The caller passes the command field to search
// with, which is why the key is a parameter and is not read from ctx here. ctx must not be null;
// the callers have already read from it by then.
int RunKey(CONFIG_PARAM* ctx, const FamilyKey* keys, size_t n, uint32_t key)
{
    const FamilyKey* k = FindKey(keys, n, key);
    // A row whose member is null counts as no row at all, so a command can be listed before its
    // converter exists. Nothing is written to the buffers or to the last error in either case.
    if (k == nullptr || k->member == nullptr) {
        return kDeclined;
    }
    // The spans are built only after a row was found, and the member's return value goes back
    // unchanged. Some converters return something other than a plain status, so its meaning is a
    // matter for the member and its wrapper.
    return k->member(ctx, ContextWire(ctx), ContextApi(ctx));
}

// Expands to two arguments, the table and its row count, for use in a call or an initialiser. It
// must be given the array itself: with a pointer, sizeof would measure the pointer and the count
// would be wrong.
#define KEYS(a) a, sizeof a / sizeof a[0]

} // namespace

// Lets other code walk the same tables without calling a converter. The flag is true for the two
// tables searched with dwInterCommand and false for the two searched with dwCommand, so it has to
// change if a family switches its field. ConvertCfgFamilyEntry and ConvertCfgFamilyD have no table
// and so do not appear. The order follows that of kFamilySlots: C, B, User, A.
const FamilyKeyMap kFamilyKeyMaps[] = {
    {"ConvertCfgFamilyC", false, KEYS(kFamilyCKeys)},
    {"ConvertCfgFamilyB", false, KEYS(kFamilyBKeys)},
    {"ConvertCfgFamilyUser", true, KEYS(kFamilyUserKeys)},
    {"ConvertCfgFamilyA", true, KEYS(kFamilyAKeys)},
};
// Computed from the array, so a new map is counted without a second edit, unlike kFamilySlots,
// whose size is a named constant.
const size_t kFamilyKeyMapCount = sizeof kFamilyKeyMaps / sizeof kFamilyKeyMaps[0];

// Takes the first place in kFamilySlots but converts nothing: whatever the command, the answer is
// -1 and the context stays as it was.
int ConvertCfgFamilyEntry(CONFIG_PARAM* ctx)
{
    // 0x10000003/4 have a row but no converter; their selector refuses them first.
    (void)ctx;
    return kDeclined;
}

// Commands 0x10000003 and 0x10000004 are not in this table, so they are declined here too.
int ConvertCfgFamilyC(CONFIG_PARAM* ctx) { return RunKey(ctx, KEYS(kFamilyCKeys), ctx->dwCommand); }

// Handles a single command, 0x20001, and only for a set. The bytes are passed through without any
// change of byte order, so the application must supply them in wire form already.
int ConvertCfgFamilyD(CONFIG_PARAM* ctx)
{
    // This exit leaves the last error alone, since the command may belong to another family. The
    // refusal further down does set it, because by then the command is known to be this one.
    if (ctx->dwCommand != 0x20001 || ctx->dwDirection != 0) {
        return kDeclined;
    }
    uint32_t n = ctx->dwSdkBufSize;
    // The length must fit both the fixed limit of 1024 and the wire buffer. With a wire buffer of
    // 2048, 1024 bytes pass and 1025 are refused; with one of 512, 513 are refused. A length of 0
    // passes, copies nothing and returns 0, provided both pointers are set.
    if (ctx->lpWireBuffer == nullptr || ctx->lpSdkBuffer == nullptr || n > 1024 || n > ctx->dwTempBufSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return kDeclined;
    }
    // Only the first n bytes of the wire buffer are written and the rest keeps its contents. The
    // length is not stored back into the context.
    std::memcpy(ctx->lpWireBuffer, ctx->lpSdkBuffer, n);
    return 0;
}

// Searches with dwCommand, as ConvertCfgFamilyC does. The two tables have no key in common, so at
// most one of the two functions finds a row for a given context.
int ConvertCfgFamilyB(CONFIG_PARAM* ctx) { return RunKey(ctx, KEYS(kFamilyBKeys), ctx->dwCommand); }

// Covers the three inter commands of kFamilyUserKeys. They are kept apart from family A, and 4216
// has a condition that a table row cannot express.
int ConvertCfgFamilyUser(CONFIG_PARAM* ctx)
{
    // 4216 is this family's only above v3.1 of 2009-07-29; older devices took their road.
    if (ctx->dwInterCommand == 4216 && ctx->dwDevVersion <= 0x030125DD) {
        // The limit is inclusive: a device at exactly 0x030125DD is declined and 0x030125DE goes
        // on to the lookup. Family A has no row for 4216, so it declines the command as well. 4201
        // and 4221 are not subject to the version test.
        return kDeclined;
    }
    return RunKey(ctx, KEYS(kFamilyUserKeys), ctx->dwInterCommand);
}

// Looks at dwInterCommand and ignores dwCommand, so the context must have its inter command set
// before this is called; a value without a row is declined.
int ConvertCfgFamilyA(CONFIG_PARAM* ctx) { return RunKey(ctx, KEYS(kFamilyAKeys), ctx->dwInterCommand); }

// The order of the families is fixed here. The first six functions are defined above and the other
// nine come from the area headers; all take the context alone and return an int. ConvertCfgFamilyC
// and ConvertCfgFamilyB go by dwCommand while User and A go by dwInterCommand, so one context
// could match a row in both kinds of table, and then the position in this list matters. The array
// size is kFamilySlotCount: a new entry needs a higher count, and a count above the number of
// entries leaves value-initialised slots at the end.
const FamilySlot kFamilySlots[kFamilySlotCount] = {
    {"ConvertCfgFamilyEntry", ConvertCfgFamilyEntry},
    {"ConvertCfgFamilyC", ConvertCfgFamilyC},
    {"ConvertCfgFamilyD", ConvertCfgFamilyD},
    {"ConvertCfgFamilyB", ConvertCfgFamilyB},
    {"ConvertCfgFamilyUser", ConvertCfgFamilyUser},
    {"ConvertCfgFamilyA", ConvertCfgFamilyA},
    {"ConvertMiscCfgParam", ConvertMiscCfgParam},
    {"ConvertIPCParam", ConvertIPCParam},
    {"ConvertVcaParam", ConvertVcaParam},
    {"ConvertVcaParam2", ConvertVcaParam2},
    {"ConvertMatrixParam", ConvertMatrixParam},
    {"ConvertSnapParam", ConvertSnapParam},
    {"ConvertAlarmHostParam", ConvertAlarmHostParam},
    {"ConvertRaidParam", ConvertRaidParam},
    {"ConvertVCSParam", ConvertVCSParam},
};
