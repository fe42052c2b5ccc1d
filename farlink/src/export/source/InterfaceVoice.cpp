// Voice talk and broadcast: each export checks, builds the talk's start record
// and calls one operation of the talk or the broadcast engine. The audio
// encoding query is a one-shot command.
#include "ExportFrame.h"
#include "FlkVoice.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/voice/VoiceAudioType.h"
#include "module/voice/VoiceCastSession.h"
#include "module/voice/VoiceTalkSession.h"

using namespace flkexport;

namespace {

// The talk starts and the broadcast add that take no channel send this fixed command with channel
// 0. The V30 calls pass kCommandByVersion and a channel instead.
const uint32_t kOldTalkCommand = 0x30500;
const uint32_t kCommandByVersion = 0;
const uint32_t kMaxVoiceChannel = 0xFFFF;

// The public callbacks differ from the engines' only in the constness of the data.
template <typename To, typename From>
To EngineFunction(From fn)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(fn));
}

// Packs a start's arguments into the one record the talk engine reads. FLK_SetVoiceDataCallBack
// builds the same record but fills only the callback, its user pointer and the unencoded flag.
VOICE_TALK_PARAM TalkParam(int32_t userId, uint32_t localAudio, uint32_t command, uint32_t channel,
                           uint32_t unencoded, FLK_VOICE_DATA_CALLBACK fn, void* user)
{
    VOICE_TALK_PARAM p;
    // Clears padding and any field not assigned below, so the engine never reads stack leftovers.
    std::memset(&p, 0, sizeof p);
    p.lUserID = userId;
    p.bLocalAudio = localAudio;
    p.dwCommand = command;
    p.dwChannel = channel;
    p.bUnencoded = unencoded;
    p.fnCallback = EngineFunction<VOICE_DATA_CALLBACK>(fn);
    p.pUser = user;
    return p;
}

// The engine's start on a record already built; the engine is taken first.
int32_t StartTalk(const VOICE_TALK_PARAM& p)
{
    // The caller must have run VoiceTalkEngineInit already. A failed start gives that hold back
    // here, while a successful one keeps it until FLK_StopVoiceCom, so callers must not call
    // VoiceTalkEngineFini themselves after this returns -1.
    int32_t handle = -1;
    if (StartVoiceCom(&p, &handle) != 0) {
        VoiceTalkEngineFini();
        return -1;
    }
    return Succeed(handle);
}

// The two starts without a channel.
int32_t StartOldTalk(int32_t userId, uint32_t localAudio, FLK_VOICE_DATA_CALLBACK fn, void* user)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(userId)) {
        return -1;
    }
    // Taken only after both checks have passed, so the early returns above have nothing to give
    // back.
    VoiceTalkEngineInit();
    return StartTalk(TalkParam(userId, localAudio, kOldTalkCommand, 0, 0, fn, user));
}

// Turns an engine result, where 0 means success, into the exports' TRUE or FALSE. No error is set
// on failure, so whatever last error the engine left is what the caller finds.
int32_t Done(int rc) { return rc == 0 ? Succeed(TRUE) : FALSE; }

}  // namespace

extern "C" {

int32_t FLK_StartVoiceCom(int32_t lUserID, FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser)
{
    FLK_EXPORT_LOG(SDK_LOG_DBG, "StartVoiceCom");
    return StartOldTalk(lUserID, 1, fVoiceDataCallBack, pUser);
}

// Same road as FLK_StartVoiceCom, but the record's local audio flag is 0 instead of 1.
int32_t FLK_StartVoiceCom_MR(int32_t lUserID, FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser)
{
    FLK_EXPORT_LOG(SDK_LOG_DBG, "StartVoiceCom_MR");
    return StartOldTalk(lUserID, 0, fVoiceDataCallBack, pUser);
}

int32_t FLK_StartVoiceCom_V30(int32_t lUserID, uint32_t dwVoiceChan, int32_t bNeedCBNoEncData,
                              FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser)
{
    FLK_EXPORT_LOG(SDK_LOG_DBG, "StartVoiceCom_V30");
    if (!Started()) {
        return -1;
    }
    // This start reports any failed user check as 17.
    if (!UserLoggedIn(lUserID)) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    VoiceTalkEngineInit();
    // 65535 is the highest number let through and reaches the engine as 65534; 65536 is refused
    // with the parameter error.
    if (dwVoiceChan > kMaxVoiceChannel) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // Callers count voice channels from 1 and the engine from 0, so channel 1 goes down as 0 and
    // channel 2 as 1.
    return StartTalk(TalkParam(lUserID, 1, kCommandByVersion, dwVoiceChan - 1,
                               static_cast<uint32_t>(bNeedCBNoEncData), fVoiceDataCallBack, pUser));
}

// Unlike FLK_StartVoiceCom_V30, local audio is 0, the unencoded flag is fixed at 0, and a failed
// user check returns -1 with the error that check left rather than the parameter error.
int32_t FLK_StartVoiceCom_MR_V30(int32_t lUserID, uint32_t dwVoiceChan, FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack,
                                 void* pUser)
{
    FLK_EXPORT_LOG(SDK_LOG_DBG, "StartVoiceCom_MR_V30 lUserID=%d, dwVoiceChan=%d", lUserID,
                   static_cast<int>(dwVoiceChan));
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    VoiceTalkEngineInit();
    return StartTalk(TalkParam(lUserID, 0, kCommandByVersion, dwVoiceChan - 1, 0, fVoiceDataCallBack, pUser));
}

int32_t FLK_StopVoiceCom(int32_t lVoiceComHandle)
{
    if (!Started()) {
        return FALSE;
    }
    // A refused handle returns before VoiceTalkEngineFini. That call answers the init of a start
    // that succeeded, so running it for a wrong handle would undo the hold of some other talk.
    if (StopVoiceCom(lVoiceComHandle) != 0) {
        return FALSE;
    }
    VoiceTalkEngineFini();
    return Succeed(TRUE);
}

int32_t FLK_SetVoiceComClientVolume(int32_t lVoiceComHandle, uint16_t wVolume)
{
    if (!Started()) {
        return FALSE;
    }
    return Done(SetVoiceComClientVolume(lVoiceComHandle, wVolume));
}

int32_t FLK_VoiceComSendData(int32_t lVoiceComHandle, char* pSendBuf, uint32_t dwBufSize)
{
    if (!Started()) {
        return FALSE;
    }
    // Only the pointer is checked here; the size goes down as given and the engine's result
    // decides the answer.
    if (pSendBuf == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return Done(VoiceComSendData(lVoiceComHandle, pSendBuf, dwBufSize));
}

int32_t FLK_SetVoiceDataCallBack(int32_t lVoiceComHandle, int32_t bNeedCBNoEncData,
                                 FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    FLK_EXPORT_LOG(SDK_LOG_DBG, "FLK_SetVoiceDataCallBack");
    // The talk is named by its handle, so user, local audio, command and channel stay 0 in this
    // record.
    VOICE_TALK_PARAM p =
        TalkParam(0, 0, 0, 0, static_cast<uint32_t>(bNeedCBNoEncData), fVoiceDataCallBack, pUser);
    return Done(SetVoiceDataCallBack(lVoiceComHandle, &p));
}

// Any failure of the command answers type 0, the old devices' codec.
int32_t FLK_GetCurrentAudioCompress(int32_t lUserID, void* lpCompressAudio)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpCompressAudio == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    FLK_EXPORT_LOG(SDK_LOG_DBG, "GetCurrentAudioCompress");
    uint8_t reply[8] = {0};
    uint32_t actual = 0;
    uint8_t type = 0;
    // Only the reply path can change the type. A failed command leaves it at 0, and the export
    // still returns TRUE, so a caller cannot tell a failure from a device that reports 0.
    if (SimpleCommandToDvr(lUserID, kVoiceCmdAudioType, nullptr, 0, 0, reply, sizeof reply, &actual, 0, 0) == 0) {
        const uint8_t reported = actual >= 1 ? reply[0] : 0;
        // Only 1, 2, 5 and 6 pass through. A reply byte of 5 gives 5, a byte of 3 gives 0, and an
        // empty reply also gives 0 because actual is then 0.
        type = reported == 1 || reported == 2 || reported == 5 || reported == 6 ? reported : 0;
        FLK_EXPORT_LOG(SDK_LOG_DBG, "out GetCurrentAudioCompress %d %d", lUserID, type);
    } else {
        FLK_EXPORT_LOG(SDK_LOG_DBG, "out GetCurrentAudioCompress fail %d %d", lUserID, 0);
    }
    *static_cast<uint8_t*>(lpCompressAudio) = type;
    return Succeed(TRUE);
}

int32_t FLK_ClientAudioStart(void)
{
    if (!Started()) {
        return FALSE;
    }
    VoiceCastEngineInit();
    // The same engine start as the V30 call, with neither callback nor user pointer.
    return Done(ClientAudioStart(nullptr, nullptr));
}

int32_t FLK_ClientAudioStart_V30(FLK_VOICE_CAST_CALLBACK fVoiceDataCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    VoiceCastEngineInit();
    return Done(ClientAudioStart(EngineFunction<VOICE_CAST_CALLBACK>(fVoiceDataCallBack), pUser));
}

int32_t FLK_ClientAudioStop(void)
{
    if (!Started()) {
        return FALSE;
    }
    return Done(ClientAudioStop());
}

int32_t FLK_AddDVR(int32_t lUserID)
{
    if (!Started()) {
        return FALSE;
    }
    VoiceCastEngineInit();
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // No handle is asked for, so a device added this way is taken out by user ID through
    // FLK_DelDVR.
    return Done(AddDVR(lUserID, kOldTalkCommand, 0, nullptr));
}

// Returns the handle that FLK_DelDVR_V30 takes. Because the result is a handle and not a truth
// value, failures here are -1 and not FALSE.
int32_t FLK_AddDVR_V30(int32_t lUserID, uint32_t dwVoiceChan)
{
    if (!Started()) {
        return -1;
    }
    VoiceCastEngineInit();
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    int32_t handle = -1;
    // The channel moves from counting from 1 to counting from 0, as in the V30 talk starts.
    if (AddDVR(lUserID, kCommandByVersion, dwVoiceChan - 1, &handle) != 0) {
        return -1;
    }
    return Succeed(handle);
}

int32_t FLK_DelDVR(int32_t lUserID)
{
    if (!Started()) {
        return FALSE;
    }
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    return Done(DelDVR(lUserID));
}

// Works from the handle alone, so there is no user ID to check first.
int32_t FLK_DelDVR_V30(int32_t lVoiceHandle)
{
    if (!Started()) {
        return FALSE;
    }
    return Done(DelDVR_V30(lVoiceHandle));
}

}  // extern "C"
