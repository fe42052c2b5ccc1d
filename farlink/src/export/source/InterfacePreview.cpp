// Live views: their start and stop over the live-view engine, the steering of a
// running view, the process-wide show, audio and capture modes, and the
// key-frame and zero-channel commands, which go to the device as one-shots.
#include "ExportFrame.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/preview/PreviewEngine.h"

using namespace flkexport;

namespace {

// The first three codes go out through KeyFrame with a 4-byte body holding one channel word. The
// turn-over code is sent with two words, 8 bytes, so it calls ChannelCommand directly.
const uint32_t kKeyFrameCommand = 0x90100;
const uint32_t kKeyFrameSubCommand = 0x90101;
const uint32_t kZeroKeyFrameCommand = 0x1110CA;
const uint32_t kZeroTurnOverCommand = 0x1110C6;

// Link mode 5 is for devices that announce it in this bit of the capability
// byte at offset 60 of their login information.
const uint8_t kLinkMode5Bit = 0x20;

// The public callbacks carry the user value as a pointer, the engine's as a
// pointer-sized word: the same argument in the same register on this platform.
template <typename To, typename From>
To EngineFunction(From fn)
{
    // The cast goes through a plain void (*)() and changes only the type: the address stays the
    // same and a null callback stays null. The compiler does not compare the two signatures, so
    // whoever names To must make sure that they match in arguments and calling convention.
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(fn));
}

PREVIEW_DATA_CALLBACK EngineCallback(FLK_REAL_DATA_CALLBACK fn)
{
    return EngineFunction<PREVIEW_DATA_CALLBACK>(fn);
}

uintptr_t UserWord(void* user) { return reinterpret_cast<uintptr_t>(user); }

CNetPreviewEngine* Engine() { return GetNetPreviewEngineInstance(); }

// The path every start takes: checks, the engine's parameters, and the engine
// use bracket (Init on every attempt, Fini after a failed one).
int32_t StartPreview(int32_t userId, const FLK_LIVE_REQUEST* request, FLK_REAL_DATA_CALLBACK fn, void* user,
                     uint32_t sourceKind)
{
    // RealPlayV40 has already made these three checks, but FLK_ZeroStartPlay comes here directly
    // and depends on them.
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(userId)) {
        return -1;
    }
    if (request == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // A negative channel is accepted only when a stream ID is given, and the first byte decides
    // that. Channel -1 with an empty ID is refused, channel -1 with a filled ID passes, and
    // channel 0 passes without an ID. Requests built by RequestOfClient have no ID, so for them a
    // negative channel fails here.
    if (request->lChannel < 0 && request->byStreamID[0] == 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    PREVIEW_PARA para;
    // Fields that are not assigned below, such as the rest of struDisplay, reach the engine as
    // zero and not as stack contents.
    std::memset(&para, 0, sizeof para);
    para.lUserID = userId;
    para.lChannel = request->lChannel;
    para.bBlocked = static_cast<int32_t>(request->bBlocked);
    para.nPreviewMode = static_cast<int32_t>(request->dwLinkMode);
    para.dwStreamType = request->dwStreamType;
    para.struDisplay.hPlayWnd = request->hPlayWnd;
    para.fnDataCallBack = EngineCallback(fn);
    para.dwUser = UserWord(user);
    para.dwSourceKind = sourceKind;
    para.byPreviewMode = request->byPreviewMode;
    para.bRecordStream = static_cast<int32_t>(request->bRecordStream);
    para.byProtoType = request->byProtoType;
    static_assert(sizeof para.sStreamID == sizeof request->byStreamID, "32-byte stream ID");
    // The whole array is copied, not a string, so an ID that fills all 32 bytes without a
    // terminator arrives intact. The assertion above keeps this copy from reading past the request
    // if either size changes.
    std::memcpy(para.sStreamID, request->byStreamID, sizeof para.sStreamID);
    para.dwDisplayBufNum = request->dwDisplayBufNum;
    int32_t handle = -1;
    CNetPreviewEngine* engine = Engine();
    // Each successful start keeps its Init outstanding until StopPreview calls the matching Fini.
    // A new return between here and the end must keep that balance: Fini on failure, none on
    // success.
    engine->Init();
    if (engine->PreviewStart(&para, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    return Succeed(handle);
}

// Adds the link-mode rule and the choice of source kind to the common start path. The null test
// comes first, so a null request gives FLK_ERR_PARAMETER even before the SDK is started.
int32_t RealPlayV40(int32_t userId, FLK_LIVE_REQUEST* request, FLK_REAL_DATA_CALLBACK fn, void* user)
{
    if (request == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(userId)) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_RealPlay_V40 CheckUserIndex failed[%d]!", userId);
        return -1;
    }
    // The login check has to come before this line, because the capability byte is looked up by
    // user index. With mode 5, a byte of 0x20 or 0x3F passes and 0x1F is refused; other modes skip
    // the lookup.
    if (request->dwLinkMode == 5 && (GetUserCtrl()->GetCapabilityBByIndex(userId) & kLinkMode5Bit) == 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The stream ID counts only when the channel is exactly -1. Channel 3 with a filled ID is
    // still a channel view. Channel -1 with an empty ID is also marked as a channel here, and
    // StartPreview then refuses it.
    const uint32_t kind = request->byStreamID[0] != 0 && request->lChannel == -1 ? PREVIEW_SOURCE_STREAM_ID
                                                                                  : PREVIEW_SOURCE_CHANNEL;
    return StartPreview(userId, request, fn, user, kind);
}

// The older request: bit 31 of the link word is the stream, the rest the link mode.
FLK_LIVE_REQUEST RequestOfClient(const FLK_LIVE_CLIENT* client, int32_t blocked)
{
    // The stream ID, byProtoType and the other fields not set here stay zero. A caller that needs
    // one of them has to fill it in afterwards, as FLK_ZeroStartPlay does with byProtoType.
    FLK_LIVE_REQUEST r;
    std::memset(&r, 0, sizeof r);
    r.lChannel = client->lChannel;
    int32_t linkMode = 0;
    SplitLinkModeWord(client->lLinkMode, &linkMode, &r.dwStreamType);
    r.dwLinkMode = static_cast<uint32_t>(linkMode);
    r.hPlayWnd = client->hPlayWnd;
    r.bBlocked = static_cast<uint32_t>(blocked);
    return r;
}

// Converts the older request and joins the V40 path, so the mode 5 capability rule applies here
// too. As the converted request has no stream ID, the source kind is always the channel one.
int32_t RealPlayV30(int32_t userId, FLK_LIVE_CLIENT* client, FLK_REAL_DATA_CALLBACK fn, void* user, int32_t blocked)
{
    if (!Started()) {
        return -1;
    }
    if (client == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // This request lives only for the call. StartPreview copies its fields into the engine's
    // parameters, so no pointer to it is passed on.
    FLK_LIVE_REQUEST request = RequestOfClient(client, blocked);
    return RealPlayV40(userId, &request, fn, user);
}

int32_t StopPreview(int32_t handle)
{
    if (!Started()) {
        return FALSE;
    }
    CNetPreviewEngine* engine = Engine();
    if (engine->PreviewStop(handle) == 0) {
        // Gives back the Init of the start that opened this view. A failed stop must not reach
        // this line: with two views open, a stop on a bad handle would otherwise give up a use
        // that a running view still needs.
        engine->Fini();
        return Succeed(TRUE);
    }
    FLK_EXPORT_LOG(SDK_LOG_ERR, "[%d]FLK_StopRealPlay failed, error[%d]", handle,
                   static_cast<int>(GetLastErrorNumber()));
    return FALSE;
}

// An engine operation on a running view: TRUE when it gave 0; its error stays.
template <typename Op>
int32_t Steer(Op op)
{
    // When the SDK is not started, op is never run and the engine is not fetched. The callers'
    // lambdas capture their parameters by reference, which holds because op runs before Steer
    // returns; it must not be stored for later.
    if (!Started()) {
        return FALSE;
    }
    return op(Engine()) == 0 ? Succeed(TRUE) : FALSE;
}

// A one-shot command whose body is the given words in network byte order.
int32_t ChannelCommand(int32_t userId, uint32_t command, const int32_t* words, size_t count)
{
    // Room for two words, so count must not exceed 2; the callers pass 1 or 2.
    uint8_t body[8];
    for (size_t i = 0; i < count; ++i) {
        // The shifts work on the unsigned value, which gives the same bytes for negative input.
        // Channel 258 (0x102) becomes 00 00 01 02, and -1 becomes FF FF FF FF.
        const uint32_t w = static_cast<uint32_t>(words[i]);
        body[4 * i] = static_cast<uint8_t>(w >> 24);
        body[4 * i + 1] = static_cast<uint8_t>(w >> 16);
        body[4 * i + 2] = static_cast<uint8_t>(w >> 8);
        body[4 * i + 3] = static_cast<uint8_t>(w);
    }
    uint32_t got = 0;
    // The length follows count: 4 bytes for a key frame, 8 for the turn-over. The value left in
    // got is not read.
    if (SimpleCommandToDvr(userId, command, body, static_cast<uint32_t>(4 * count), 0, nullptr, 0, &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t KeyFrame(int32_t userId, uint32_t command, int32_t channel)
{
    if (!Started()) {
        return FALSE;
    }
    // The address of the parameter serves as an array of one word.
    return ChannelCommand(userId, command, &channel, 1);
}

}  // namespace

extern "C" {

int32_t FLK_RealPlay(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo)
{
    return RealPlayV30(lUserID, lpClientInfo, nullptr, nullptr, 0);
}

int32_t FLK_RealPlay_V30(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo, FLK_REAL_DATA_CALLBACK fRealDataCallBack,
                         void* pUser, int32_t bBlocked)
{
    return RealPlayV30(lUserID, lpClientInfo, fRealDataCallBack, pUser, bBlocked);
}

int32_t FLK_RealPlay_V40(int32_t lUserID, FLK_LIVE_REQUEST* lpPreviewInfo, FLK_REAL_DATA_CALLBACK fRealDataCallBack,
                         void* pUser)
{
    return RealPlayV40(lUserID, lpPreviewInfo, fRealDataCallBack, pUser);
}

// No link-mode or stream-ID rule: the zero channel has neither.
int32_t FLK_ZeroStartPlay(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo, FLK_REAL_DATA_CALLBACK fRealDataCallBack,
                          void* pUser, int32_t bBlocked)
{
    // Tested before anything else because RequestOfClient reads through the pointer.
    if (lpClientInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    FLK_LIVE_REQUEST request = RequestOfClient(lpClientInfo, bBlocked);
    request.byProtoType = lpClientInfo->byProtoType;
    // Skips RealPlayV40 and names the source kind itself, but the started, login and
    // negative-channel checks in StartPreview still apply.
    return StartPreview(lUserID, &request, fRealDataCallBack, pUser, PREVIEW_SOURCE_ZERO_CHANNEL);
}

// Returns once the engine has ended the view: no callback of it runs after.
int32_t FLK_StopRealPlay(int32_t lRealHandle) { return StopPreview(lRealHandle); }

int32_t FLK_ZeroStopPlay(int32_t lRealHandle) { return StopPreview(lRealHandle); }

// Opens nothing and leaves the last error alone once started.
int32_t FLK_StartRealStream(int32_t, void*, void*, void*)
{
    // Called only for the error it leaves when the SDK is not started; the return value is -1
    // either way.
    Started();
    return -1;
}

int32_t FLK_SetRealDataCallBack(int32_t lRealHandle, FLK_REAL_DATA_CALLBACK fRealDataCallBack, void* pUser)
{
    return Steer([&](CNetPreviewEngine* e) {
        return e->SetRealDataCallBack(lRealHandle, EngineCallback(fRealDataCallBack), UserWord(pUser));
    });
}

int32_t FLK_SetStandardDataCallBack(int32_t lRealHandle, FLK_REAL_DATA_CALLBACK fStdDataCallBack, void* pUser)
{
    return Steer([&](CNetPreviewEngine* e) {
        return e->SetStandardDataCallBack(lRealHandle, EngineCallback(fStdDataCallBack), UserWord(pUser));
    });
}

int32_t FLK_SaveRealData(int32_t lRealHandle, const char* sFileName)
{
    // Same as FLK_SaveRealData_V30 with a dwTransType of 1.
    return Steer([&](CNetPreviewEngine* e) { return e->SaveRealData(lRealHandle, sFileName, 1); });
}

int32_t FLK_SaveRealData_V30(int32_t lRealHandle, uint32_t dwTransType, const char* sFileName)
{
    return Steer([&](CNetPreviewEngine* e) { return e->SaveRealData(lRealHandle, sFileName, dwTransType); });
}

int32_t FLK_StopSaveRealData(int32_t lRealHandle)
{
    return Steer([&](CNetPreviewEngine* e) { return e->StopSaveRealData(lRealHandle); });
}

int32_t FLK_GetRealPlayOsdTime(int32_t lRealHandle, FLK_DATETIME* lpOsdTime)
{
    return Steer([&](CNetPreviewEngine* e) {
        // The engine takes the address of the year field, not of the structure. Null is passed on
        // explicitly, since a member's address must not be formed from a null pointer.
        return e->GetRealPlayOsdTime(lRealHandle, lpOsdTime == nullptr ? nullptr : &lpOsdTime->dwYear);
    });
}

int32_t FLK_RealPlayPause(int32_t lRealHandle)
{
    return Steer([&](CNetPreviewEngine* e) { return e->RealPlayPause(lRealHandle); });
}

int32_t FLK_RealPlayRestart(int32_t lRealHandle, uintptr_t hPlayWnd)
{
    PREVIEW_DISPLAY display;
    // Only the window is given; the other display fields go to the engine as zero.
    std::memset(&display, 0, sizeof display);
    display.hPlayWnd = hPlayWnd;
    return Steer([&](CNetPreviewEngine* e) { return e->RealPlayRestart(lRealHandle, &display); });
}

int32_t FLK_RigisterDrawFun(int32_t lRealHandle, FLK_DRAW_CALLBACK fDrawFun, void* pUser)
{
    return Steer([&](CNetPreviewEngine* e) {
        return e->RigisterDrawFun(lRealHandle, EngineFunction<PREVIEW_DRAW_CALLBACK>(fDrawFun), UserWord(pUser));
    });
}

int32_t FLK_SetPlayerBufNumber(int32_t lRealHandle, uint32_t dwBufNum)
{
    return Steer([&](CNetPreviewEngine* e) { return e->SetPlayerBufNumber(lRealHandle, dwBufNum); });
}

int32_t FLK_ThrowBFrame(int32_t lRealHandle, uint32_t dNum)
{
    return Steer([&](CNetPreviewEngine* e) { return e->ThrowBFrame(lRealHandle, dNum); });
}

int32_t FLK_OpenSound(int32_t lRealHandle)
{
    return Steer([&](CNetPreviewEngine* e) { return e->OpenSound(lRealHandle); });
}

int32_t FLK_OpenSoundShare(int32_t lRealHandle)
{
    return Steer([&](CNetPreviewEngine* e) { return e->OpenSoundShare(lRealHandle); });
}

int32_t FLK_CloseSoundShare(int32_t lRealHandle)
{
    return Steer([&](CNetPreviewEngine* e) { return e->CloseSoundShare(lRealHandle); });
}

int32_t FLK_Volume(int32_t lRealHandle, uint16_t wVolume)
{
    return Steer([&](CNetPreviewEngine* e) { return e->Volume(lRealHandle, wVolume); });
}

int32_t FLK_CapturePicture(int32_t lRealHandle, const char* sPicFileName)
{
    return Steer([&](CNetPreviewEngine* e) { return e->CapturePicture(lRealHandle, sPicFileName); });
}

// The third value is not used: the engine's snapshot waits as long as it needs.
int32_t FLK_CapturePictureBlock(int32_t lRealHandle, const char* sPicFileName, uint32_t)
{
    return Steer([&](CNetPreviewEngine* e) { return e->CapturePictureBlock(lRealHandle, sPicFileName); });
}

int32_t FLK_GetRealPlayerIndex(int32_t lRealHandle)
{
    if (!Started()) {
        return -1;
    }
    // Steer is not used because the result is a port number, with -1 for failure, and not TRUE or
    // FALSE.
    int32_t port = -1;
    if (Engine()->GetRealPlayerIndex(lRealHandle, &port) != 0) {
        return -1;
    }
    return Succeed(port);
}

// Exclusive sound is the soft player's, not one view's: no handle.
int32_t FLK_CloseSound(void)
{
    if (!Started()) {
        return FALSE;
    }
    if (GetGlobalCtrl()->CheckAudioShareMode() == 0) {
        return Fail(FLK_ERR_AUDIO_MODE, FALSE);
    }
    return StopSound() == 0 ? Succeed(TRUE) : FALSE;
}

int32_t FLK_SetAudioMode(uint32_t dwMode)
{
    if (!Started()) {
        return FALSE;
    }
    if (dwMode != 1 && dwMode != 2) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The public modes 1 and 2 become share flags 0 and 1; values such as 0 or 3 were refused
    // above.
    GetGlobalCtrl()->SetAudioShareMode(dwMode == 2 ? 1 : 0);
    return Succeed(TRUE);
}

int32_t FLK_SetShowMode(uint32_t dwShowType, uint32_t colorKey)
{
    if (!Started()) {
        return FALSE;
    }
    // The colour key must fit in 24 bits: 0xFFFFFF passes and 0x1000000 is refused. One bad value
    // rejects the call, so neither setting changes.
    if (dwShowType >= 2 || colorKey >= 0x1000000u) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    GetGlobalCtrl()->SetShowMode(dwShowType, colorKey);
    return Succeed(TRUE);
}

int32_t FLK_SetCapturePictureMode(uint32_t dwCaptureMode)
{
    if (!Started()) {
        return FALSE;
    }
    if (dwCaptureMode > 1) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    GetGlobalCtrl()->SetCapturePictureMode(dwCaptureMode);
    return Succeed(TRUE);
}

int32_t FLK_MakeKeyFrame(int32_t lUserID, int32_t lChannel)
{
    return KeyFrame(lUserID, kKeyFrameCommand, lChannel);
}

int32_t FLK_MakeKeyFrameSub(int32_t lUserID, int32_t lChannel)
{
    return KeyFrame(lUserID, kKeyFrameSubCommand, lChannel);
}

int32_t FLK_ZeroMakeKeyFrame(int32_t lUserID, int32_t lZeroChan)
{
    return KeyFrame(lUserID, kZeroKeyFrameCommand, lZeroChan);
}

int32_t FLK_ZeroTurnOver(int32_t lUserID, int32_t lChannel, int32_t bNextPreview)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, FALSE);
    }
    // The order is that of the body: channel first, then the flag. Channel 1 with bNextPreview 1
    // is sent as 00 00 00 01 00 00 00 01.
    const int32_t words[2] = {lChannel, bNextPreview};
    return ChannelCommand(lUserID, kZeroTurnOverCommand, words, 2);
}

}  // extern "C"
