// The long-configuration exports: FLK_StartRemoteConfig turns an API command
// into a device command, a wire size and the conversion of the caller's
// condition; the other calls work on the engine's session by handle.
#include <cstdlib>
#include <cstring>

#include "ExportFrame.h"
#include "base/globalcontrol/TimeCheck.h"
#include "FlkLongConfig.h"
#include "module/config/count/ConvertRemoteConfigCond.h"
#include "module/config/count/ConvertCfg3387Cond.h"
#include "module/config/camera/IpcCfg.h"
#include "module/config/its/VehicleCfg.h"
#include "module/config/snap/SnapCfg.h"
#include "module/longcfg/LongCfgEngine.h"
#include "module/config/alarmhost/AlarmHostCfg.h"
#include "module/config/xvr/XvrConditions.h"
#include "module/config/familyb/PlainCfg.h"
#include "module/config/serial/SerialCfg.h"

using namespace flkexport;

namespace {

CLongCfgEngine* Engine() { return GetLongCfgEngineInstance(); }

// How the size of the caller's condition is checked. None accepts it as given, AtLeast also
// demands a non-null pointer, Exactly compares the size alone, and Ignored drops the condition by
// setting its size to 0.
enum class CondRule : uint8_t { None, AtLeast, Exactly, Ignored };

// How the condition becomes the wire body. Converter names one of kCondConverters;
// Recorder is one of the recorder unit's start conditions, found by the API command.
enum class CondConv : uint8_t { NoConverter, NoConversion, NetWord, Converter, Recorder, Cfg3370, Cfg6202, AlarmHost2060, Cfg3387 };

// One row for each API command. ApplyRule uses the rule and its sizes, FLK_StartRemoteConfig
// allocates wireSize bytes, and Convert fills them as conv says. The two sizes often differ:
// command 6161 takes a 156-byte condition and sends 36 bytes.
struct REMOTE_CONFIG_ROW {
    uint32_t apiCommand;
    // Can't be derived from the API command: 3387 maps to 0x111085 but 3388 to 0x111084.
    uint32_t deviceCommand;
    CondRule rule;
    uint32_t ruleSize;   // AtLeast: the least size, which the size is set to; Exactly: the size
    uint32_t forceSize;  // AtLeast: the size the condition is taken as (0: ruleSize)
    uint32_t wireSize;   // 0xFFFFFFFF: the condition size + 4
    CondConv conv;
    // Looked up by name for V::Converter, so the spelling must match kCondConverters exactly. For
    // V::Recorder it only appears in the log.
    const char* converter;
};

constexpr uint32_t kCondPlus4 = 0xFFFFFFFF;
using R = CondRule;
using V = CondConv;

// Rows with rule None and NoConverter start only with a null or empty condition, because Convert
// refuses any other. Row 3106 has NoConversion instead: a condition is accepted, but its wire size
// of 0 sends none of it.
const REMOTE_CONFIG_ROW kRows[] = {
    {1717, 0x11152D, R::None, 0, 0, 0, V::NoConverter, nullptr},
    {2034, 0x11127D, R::None, 0, 0, 68, V::Converter, "ConvertCfg2034"},
    {2035, 0x11127E, R::None, 0, 0, 68, V::Converter, "ConvertCfg2034"},
    {2041, 0x111256, R::None, 0, 0, 0, V::NoConverter, nullptr},
    {2042, 0x111257, R::None, 0, 0, 0, V::NoConverter, nullptr},
    {2057, 0x11128D, R::AtLeast, 80, 0, 80, V::Converter, "ConvertInputInfoToNet"},
    {2060, 0x111290, R::AtLeast, 108, 0, 108, V::AlarmHost2060, "ConvertAlarmHostCond2060"},
    {3106, 0x113523, R::None, 0, 0, 0, V::NoConversion, nullptr},
    {3123, 0x11352C, R::Ignored, 0, 0, 0, V::NoConversion, nullptr},
    {3124, 0x11352D, R::AtLeast, 196, 0, 200, V::Converter, "ConvertVehicleControlCond"},
    {3133, 0x113537, R::Ignored, 0, 0, 0, V::NoConverter, nullptr},
    {3236, 0x113025, R::Exactly, 76, 0, 76, V::Recorder, "ConvertGetIpv6ListCond"},
    {3244, 0x113030, R::None, 0, 0, 0, V::NoConverter, nullptr},
    {3290, 0x11305C, R::AtLeast, 72, 0, 72, V::Converter, "ConvertPtzLockCond"},
    {3370, 0x113408, R::Exactly, 68, 0, 68, V::Cfg3370, "ConvertCfg3370"},
    {3387, 0x111085, R::AtLeast, 1664, 0, 1548, V::Cfg3387, "ConvertCfg3387Cond"},
    {3388, 0x111084, R::AtLeast, 1664, 0, 1548, V::Cfg3387, "ConvertCfg3387Cond"},
    {3389, 0x111087, R::AtLeast, 1664, 0, 1548, V::Cfg3387, "ConvertCfg3387Cond"},
    {3390, 0x111086, R::AtLeast, 1664, 0, 1548, V::Cfg3387, "ConvertCfg3387Cond"},
    {3391, 0x111088, R::AtLeast, 1664, 0, 1548, V::Cfg3387, "ConvertCfg3387Cond"},
    {5080, 0x115075, R::None, 0, 0, 0, V::NoConverter, nullptr},
    {5082, 0x115077, R::None, 0, 0, 0, V::NoConverter, nullptr},
    {5083, 0x113429, R::AtLeast, 152, 0, 152, V::Converter, "ConvertHeatMapCond"},
    {5086, 0x113534, R::AtLeast, 36, 0, 36, V::Converter, "ConvertITSCond5084"},
    {5089, 0x113431, R::AtLeast, 152, 0, 152, V::Converter, "ConvertPdcResultCond"},
    {5100, 0x115109, R::Ignored, 0, 0, 0, V::NoConverter, nullptr},
    {5101, 0x115114, R::Exactly, 292, 0, 292, V::Recorder, "ConvertXVRCond5101"},
    {6023, 0x11601E, R::Ignored, 0, 0, 0, V::NoConverter, nullptr},
    {6161, 0x116281, R::Exactly, 156, 0, 36, V::Recorder, "ConvertFindNasDirectory"},
    {6172, 0x11628A, R::None, 0, 0, 260, V::Recorder, "ConvertXVRCond6172"},
    {6174, 0x11628C, R::None, 0, 0, 4868, V::Recorder, "ConvertStreamInfoCond6174"},
    {6202, 0x116202, R::Exactly, 68, 0, 72, V::Cfg6202, "ConvertCfg6202"},
    {6203, 0x116015, R::Exactly, 4, 0, 4, V::NetWord, nullptr},
    {6204, 0x116016, R::Ignored, 0, 0, 0, V::NoConverter, nullptr},
    {6212, 0x116212, R::Ignored, 0, 0, 0, V::NoConverter, nullptr},
    {6222, 0x116226, R::Ignored, 0, 0, 0, V::NoConverter, nullptr},
    {6229, 0x116223, R::Ignored, 0, 0, 0, V::NoConverter, nullptr},
    {6305, 0x116315, R::AtLeast, 72, 280, 280, V::Recorder, "ConvertGopInfo"},
    {6350, 0x30D2F, R::Exactly, 24, 0, 24, V::Recorder, "ConvertInquestRoom"},
    {6408, 0x116232, R::None, 0, 0, kCondPlus4, V::Recorder, "ConvertXVRCond6408"},
    {8016, 0x1118A5, R::Exactly, 132, 0, 132, V::Converter, "ConvertVehicleGpsInfo"},
};
// Adding a row means raising this count. A new V::Converter row also needs an entry in
// kCondConverters; the compiler does not check that, and the start would fail at run time.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 41, "41 API commands");

// The condition converters of the units that exist: (wire body, caller's condition).
struct COND_CONVERTER {
    const char* name;
    // The wire body comes first and the caller's condition second; swapping them would compile
    // only if the span types matched, but the order is the same in every entry.
    int (*fn)(WireSpan wire, ApiSpan api);
};
// Converters that take more parameters are wrapped in lambdas that fix the extra arguments, so all
// entries share one signature.
const COND_CONVERTER kCondConverters[] = {
    {"ConvertPtzLockCond", &ConvertPtzLockCond},
    {"ConvertHeatMapCond", &ConvertHeatMapCond},
    {"ConvertPdcResultCond", &ConvertPdcResultCond},
    {"ConvertVehicleGpsInfo", [](WireSpan w, ApiSpan a) { return ConvertVehicleGpsInfo(w, a, 0); }},
    {"ConvertVehicleControlCond", [](WireSpan w, ApiSpan a) { return ConvertVehicleControlCond(w, a, 0); }},
    {"ConvertITSCond5084", [](WireSpan w, ApiSpan a) { return ConvertITSCond5084(1, w, a, 0, 0); }},
    {"ConvertCfg2034", [](WireSpan w, ApiSpan a) { return ConvertCfg2034(w, a, 0); }},
    // The rule left exactly one 80-byte entry on both sides.
    {"ConvertInputInfoToNet", [](WireSpan w, ApiSpan a) { return ConvertInputInfoToNet(1, w.p, a.p); }},
};

// Returns null for an unknown command, which the start reports as a parameter error.
const REMOTE_CONFIG_ROW* FindRow(uint32_t apiCommand)
{
    for (const REMOTE_CONFIG_ROW& r : kRows) {
        if (r.apiCommand == apiCommand) {
            return &r;
        }
    }
    return nullptr;
}

// The command context of one start.
struct COMMAND_CONTEXT {
    uint32_t apiCommand;
    uint32_t deviceCommand;
    // Allocated and freed by FLK_StartRemoteConfig; stays null when there is no condition to send.
    uint8_t* wire;
    uint32_t wireSize;
    // The caller's buffer, borrowed for the length of the call and not freed here.
    const void* cond;
    uint32_t condSize;
    uint32_t version;
};

// Applies the row's condition rule to the context; false with 17 for a broken rule.
bool ApplyRule(const REMOTE_CONFIG_ROW& row, COMMAND_CONTEXT* ctx)
{
    switch (row.rule) {
    case R::AtLeast:
        if (ctx->cond == nullptr || ctx->condSize < row.ruleSize) {
            return false;
        }
        // A larger condition is cut to the size the converter expects: for command 5083 a caller's
        // 200 bytes are taken as 152.
        ctx->condSize = row.forceSize != 0 ? row.forceSize : row.ruleSize;
        return true;
    case R::Exactly:
        return ctx->condSize == row.ruleSize;
    case R::Ignored:
        // With size 0 the start skips the conversion, so even a non-null pointer is not read.
        ctx->condSize = 0;
        return true;
    case R::None:
        return true;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

// Fills the wire buffer from the condition: 0, or -1 with the error set.
int Convert(const REMOTE_CONFIG_ROW& row, COMMAND_CONTEXT* ctx)
{
    switch (row.conv) {
    case V::NoConversion:
        return 0;
    case V::NetWord: {
        // Copied with memcpy because the caller's buffer need not be aligned. The shifts give
        // big-endian order on any host: 0x01020304 goes out as 01 02 03 04. The row's rule
        // guarantees the four bytes.
        uint32_t w;
        std::memcpy(&w, ctx->cond, 4);
        const uint8_t be[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
        std::memcpy(ctx->wire, be, 4);
        return 0;
    }
    case V::Cfg3370:
        // This converter gets bare pointers without sizes, so it depends on the row's 68 bytes for
        // both condition and wire body.
        return ConvertCfg3370(ctx->wire, static_cast<const uint8_t*>(ctx->cond));
    case V::Cfg6202: {
        uint8_t api[kCfg6202ApiSize];   // the rule made the condition exactly this size
        std::memcpy(api, ctx->cond, sizeof api);
        return ConvertCfg6202(ctx->wire, api, 0);
    }
    case V::AlarmHost2060:
        return ConvertAlarmHostCond2060(WireSpan{ctx->wire, ctx->wireSize},
                                        ApiSpan{static_cast<uint8_t*>(const_cast<void*>(ctx->cond)), ctx->condSize});
    case V::Cfg3387:
        // Commands 3387 to 3391 share this converter, which is why it also receives the API
        // command.
        return ConvertCfg3387Cond(ctx->apiCommand, WireSpan{ctx->wire, ctx->wireSize},
                                  ApiSpan{static_cast<uint8_t*>(const_cast<void*>(ctx->cond)), ctx->condSize}, 0);
    case V::Converter:
        for (const COND_CONVERTER& c : kCondConverters) {
            if (std::strcmp(c.name, row.converter) == 0) {
                // The converter only reads the caller's condition, within the size the rule left.
                return c.fn(WireSpan{ctx->wire, ctx->wireSize},
                            ApiSpan{static_cast<uint8_t*>(const_cast<void*>(ctx->cond)), ctx->condSize});
            }
        }
        // Reached when no entry has the row's name; the start then fails as not supported instead
        // of sending an unfilled body.
        FLK_EXPORT_LOG(SDK_LOG_ERR, "remote config %u: %s is not available", row.apiCommand, row.converter);
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    case V::Recorder:
        // Found by API command rather than by name.
        if (StartCondConverter conv = FindStartCondConverter(row.apiCommand)) {
            return conv(WireSpan{ctx->wire, ctx->wireSize},
                        ApiSpan{static_cast<uint8_t*>(const_cast<void*>(ctx->cond)), ctx->condSize}, 0);
        }
        FLK_EXPORT_LOG(SDK_LOG_ERR, "remote config %u: %s is not available", row.apiCommand, row.converter);
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    case V::NoConverter:
        // Convert is called only for a non-empty condition, so a command without a converter
        // refuses it here.
        break;
    }
    return -1;
}

}  // namespace

// Checks the condition and builds the wire body before the engine is touched, so a bad condition
// takes no use count. On success the count stays held until the handle is closed through
// CloseLongCfg.
FLK_API int32_t FLK_StartRemoteConfig(int32_t lUserID, uint32_t dwCommand, void* lpInBuffer, uint32_t dwInBufferLen,
                                      FLK_REMOTE_CONFIG_CALLBACK cbStateCallback, void* pUserData)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    COMMAND_CONTEXT ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.apiCommand = dwCommand;
    ctx.cond = lpInBuffer;
    ctx.condSize = dwInBufferLen;
    const REMOTE_CONFIG_ROW* row = FindRow(dwCommand);
    if (row == nullptr || !ApplyRule(*row, &ctx)) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    ctx.deviceCommand = row->deviceCommand;
    if (ctx.cond != nullptr && ctx.condSize != 0) {
        // Computed in 64 bits because the addition could wrap: a condition size of 0xFFFFFFFC plus
        // 4 is 0x100000000, which the next test refuses, where 32 bits would have given 0.
        const uint64_t wireSize = row->wireSize == kCondPlus4 ? uint64_t(ctx.condSize) + 4 : row->wireSize;
        if (wireSize > 0xFFFFFFFFull) {
            return Fail(FLK_ERR_PARAMETER, -1);
        }
        ctx.wireSize = uint32_t(wireSize);
        // At least one byte is requested, since calloc may return null for size 0 and that would
        // look like a failed allocation. Bytes a converter does not write go out as zero.
        ctx.wire = static_cast<uint8_t*>(std::calloc(1, ctx.wireSize != 0 ? ctx.wireSize : 1));
        if (ctx.wire == nullptr) {
            return Fail(FLK_ERR_ALLOC_RESOURCE, -1);
        }
        if (Convert(*row, &ctx) != 0) {
            std::free(ctx.wire);
            return -1;
        }
    }
    if (Engine()->Init() != 0) {
        std::free(ctx.wire);
        return -1;
    }
    int32_t handle = -1;
    if (Engine()->StartRemoteConfig(lUserID, ctx.deviceCommand, ctx.wire, ctx.wireSize, cbStateCallback, pUserData,
                                    &handle) != 0) {
        // The failed start gives its use count back; without this the engine's count would stay
        // one too high.
        Engine()->Fini();
        std::free(ctx.wire);
        return -1;
    }
    // The body is freed as soon as the start returns, so the engine must not keep this pointer.
    // Without a condition it is null, which free accepts.
    std::free(ctx.wire);
    return Succeed(handle);
}

FLK_API int32_t FLK_GetNextRemoteConfig(int32_t lHandle, void* lpOutBuff, uint32_t dwOutBuffSize)
{
    if (!Started()) {
        return -1;
    }
    if (lpOutBuff == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The engine's status is the return value of a successful call; -1 stands for failure.
    int32_t status = 0;
    if (Engine()->GetNextRemoteConfig(lHandle, lpOutBuff, dwOutBuffSize, &status) != 0) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "[FLK_GetNext] GetNext FAILED, handle=%d", lHandle);
        return -1;
    }
    return Succeed(status);
}

FLK_API int32_t FLK_SendRemoteConfig(int32_t lHandle, uint32_t dwDataType, char* pSendBuf, uint32_t dwBufSize)
{
    if (!Started()) {
        return FALSE;
    }
    if (lHandle < 0 || pSendBuf == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (Engine()->SendRemoteConfig(lHandle, dwDataType, pSendBuf, dwBufSize) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

FLK_API int32_t FLK_GetRemoteConfigState(int32_t lHandle, uint32_t* pState)
{
    if (!Started()) {
        return FALSE;
    }
    if (lHandle < 0 || pState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The state goes through a local, so the caller's value stays unchanged when the engine
    // refuses the handle.
    uint32_t state = 0;
    if (Engine()->GetRemoteConfigState(lHandle, &state) != 0) {
        return FALSE;
    }
    *pState = state;
    return Succeed(TRUE);
}

namespace {

int32_t CloseLongCfg(int32_t handle)
{
    if (!Started()) {
        return FALSE;
    }
    // The use count is given back only after the engine has closed the handle. A wrong or already
    // closed handle that it refuses must not use up the count of another session.
    if (Engine()->CloseLongCfg(handle) != 0) {
        return FALSE;
    }
    Engine()->Fini();
    FLK_EXPORT_LOG(SDK_LOG_INF, "Close long config handle %d succ!", handle);
    return Succeed(TRUE);
}

}  // namespace

FLK_API int32_t FLK_StopRemoteConfig(int32_t lHandle) { return CloseLongCfg(lHandle); }
FLK_API int32_t FLK_CloseLongCfgHandle(int32_t lHandle) { return CloseLongCfg(lHandle); }

namespace {

// The same device commands as the table rows for 6203, 6204, 6202 and 8016. The functions below
// reach them with their own callback types and build the body themselves, so a change to a command
// or layout belongs in both places.
constexpr uint32_t kCmdPullDisk = 0x116015;
constexpr uint32_t kCmdScanRaid = 0x116016;
constexpr uint32_t kCmdAccessCamera = 0x116202;
constexpr uint32_t kAccessCameraSize = 68;
constexpr uint32_t kCmdVehicleGps = 0x1118A5;
constexpr uint32_t kGpsCondSize = 132;

// Writes the most significant byte first. The value is passed by copy, so p may be the place it
// was read from.
void PutNetWord(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The device tasks' starts: the body is built by the caller, which has
// checked the start and the user.
int32_t StartTask(int32_t userId, uint32_t command, const void* body, uint32_t length,
                  FLK_REMOTE_TASK_CALLBACK callback, void* userData, const char* text)
{
    // Takes the use count that CloseLongCfg gives back when the handle is closed; a failed start
    // returns it below.
    if (Engine()->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    if (Engine()->StartStateLongCfg(userId, command, body, length, callback, userData, &handle) != 0) {
        Engine()->Fini();
        return -1;
    }
    // text is the format string itself, so it must contain exactly one %d, for the handle.
    FLK_EXPORT_LOG(SDK_LOG_INF, text, handle);
    return Succeed(handle);
}

// The check that StartTask leaves to its callers. It comes first in each of them, so a missing
// start or login is reported before a bad argument.
bool TaskFrame(int32_t userId)
{
    if (!Started()) {
        SetLastErrorNumber(FLK_ERR_NOT_INIT);
        return false;
    }
    return UserLoggedIn(userId);
}

}  // namespace

FLK_API int32_t FLK_RaidPullDiskStart(int32_t lUserID, int32_t lDiskNum, FLK_REMOTE_TASK_CALLBACK cbStateCallback,
                                      void* pUserData)
{
    if (!TaskFrame(lUserID)) {
        return -1;
    }
    // The body is on this function's stack, so the engine can't use the pointer once the start has
    // returned. Disk 5 is sent as 00 00 00 05.
    uint8_t body[4];
    PutNetWord(body, uint32_t(lDiskNum));
    return StartTask(lUserID, kCmdPullDisk, body, sizeof body, cbStateCallback, pUserData, "Start pull disk %d succ!");
}

FLK_API int32_t FLK_ScanRaidStart(int32_t lUserID, FLK_REMOTE_TASK_CALLBACK cbStateCallback, void* pUserData)
{
    if (!TaskFrame(lUserID)) {
        return -1;
    }
    // This task has no parameters, so the body is null with length 0.
    return StartTask(lUserID, kCmdScanRaid, nullptr, 0, cbStateCallback, pUserData, "Start scan raid %d succ!");
}

FLK_API int32_t FLK_SetAccessCameraInfo(int32_t lUserID, int32_t lChannel, void* lpCameraInfo,
                                        FLK_REMOTE_TASK_CALLBACK cbStateCallback, void* pUserData)
{
    if (!TaskFrame(lUserID)) {
        return -1;
    }
    if (lpCameraInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The first word is converted in this copy; the caller's record stays as it is.
    uint8_t body[4 + kAccessCameraSize];
    // Bytes 0 to 3 carry the channel and bytes 4 to 71 the camera record, 72 bytes in all, which
    // is also the wire size in row 6202.
    PutNetWord(body, uint32_t(lChannel));
    std::memcpy(body + 4, lpCameraInfo, kAccessCameraSize);
    // Read back in host order and written over the same four bytes in network order; the other 64
    // bytes of the record go out unchanged.
    uint32_t first;
    std::memcpy(&first, body + 4, 4);
    PutNetWord(body + 4, first);
    return StartTask(lUserID, kCmdAccessCamera, body, sizeof body, cbStateCallback, pUserData,
                     "set access camera %d succ!");
}

FLK_API int32_t FLK_GetVehicleGpsInfo(int32_t lUserID, void* lpGpsCond, FLK_GPS_INFO_CALLBACK cbGpsCallback,
                                      void* pUserData)
{
    if (!TaskFrame(lUserID)) {
        return -1;
    }
    if (lpGpsCond == nullptr || cbGpsCallback == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The condition starts with a mode word, followed by one time at offset 4 and another at
    // offset 28. The fields are copied out because the caller's pointer has no type or alignment
    // to rely on.
    const uint8_t* cond = static_cast<const uint8_t*>(lpGpsCond);
    uint32_t mode;
    std::memcpy(&mode, cond, 4);
    FLK_DATETIME from;
    FLK_DATETIME to;
    std::memcpy(&from, cond + 4, sizeof from);
    std::memcpy(&to, cond + 28, sizeof to);
    // Mode 0 needs both times to form a valid range. Mode 1 checks the first time alone, and any
    // other mode is refused.
    const bool timesOk = mode == 0 ? CheckTimeRange(&from, &to) == 0 : mode == 1 ? CheckTimeValid(&from) == 0 : false;
    if (!timesOk) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    uint8_t body[kGpsCondSize] = {};
    // The converter works on a copy of all 132 bytes, so the caller must supply that many whatever
    // the mode.
    uint8_t api[kGpsCondSize];
    std::memcpy(api, lpGpsCond, sizeof api);
    if (ConvertVehicleGpsInfo(WireSpan{body, sizeof body}, ApiSpan{api, sizeof api}, 0) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (Engine()->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    // Does not go through StartTask, because the GPS callback has its own type and its own engine
    // call; the handling of the use count is the same.
    if (Engine()->StartGpsInfoConfig(lUserID, kCmdVehicleGps, body, sizeof body, cbGpsCallback, pUserData, &handle) !=
        0) {
        Engine()->Fini();
        return -1;
    }
    return Succeed(handle);
}
