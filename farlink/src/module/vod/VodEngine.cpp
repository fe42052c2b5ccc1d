/*
 * Turns calls on a playback handle into calls on the session behind it. The two starts create a
 * session through StartSession and give its handle back; most other operations look the session up
 * with Session, forward their arguments and return its result, or -1 when there is none.
 * StopPlayBackSave instead does its lookup and its work under the slot's lock. The table and the
 * session pool belong to a static loader, so they are set up when the program or library loads and
 * taken down when it unloads.
 */
#include "module/vod/VodEngine.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

// The module's static initialisers: its table and its session pool.
struct VODModuleLoader {
    VODModuleLoader()
    {
        // The table is set up before the pool, and the destructor goes the other way round, so the
        // pool is gone before the table is.
        CNetVODModule::InitModule();
        CNetVODSession::CreatePool(ModuleParams::VOD.chunk, ModuleParams::VOD.poolMax);
    }
    ~VODModuleLoader()
    {
        CNetVODSession::DestroyPool();
        CNetVODModule::FiniModule();
    }
} g_loader;

// The one engine of the process. GetNetVODEngineInstance gives out its address, so callers must
// not delete it.
CNetVODEngine g_engine;

// Every slot from 6 on: the checks, then the session. The session is not
// destroyed under a call: only a stop destroys it, and the application does
// not stop a playback while it calls on it.
CNetVODSession* Session(int32_t handle)
{
    // A handle that fails the check gives null, as does a slot without a session, so callers need
    // only the one test.
    if (CNetVODModule::CheckInitAndIndex(handle) != 0) {
        return nullptr;
    }
    return CNetVODModule::GetSession(handle);
}

} // namespace

CNetVODEngine* GetNetVODEngineInstance() { return &g_engine; }

// Closes through the module's table and needs no engine object, which lets other code call it with
// just the user's number.
int ForceCloseVODSessions(int32_t user) { return CNetVODModule::ForceCloseSessions(user); }

int CNetVODEngine::PlayBackStart(const VOD_REQUEST* request, int32_t* handle)
{
    // Checked before anything is started, because without this place the caller could never learn
    // the handle and stop the session.
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckEngineInitState() != 0) {
        return -1;
    }
    // A null request is not refused here. It goes on as user -1, and the null pointer itself
    // reaches VODStart if StartSession gets that far.
    const int32_t user = request != nullptr ? request->lUserID : -1;
    // The first function prepares the session and the second starts it with its index. The second
    // holds the request's pointer, not a copy, so the request must stay valid until it has run.
    return StartSession(
        user, handle, [](CNetVODSession* s, int32_t) { return s->InitSync(); },
        [request](CNetVODSession* s, int32_t index) { return s->VODStart(index, request); });
}

// Differs from PlayBackStart only in the request type and in the session method that takes it;
// keep the checks of the two alike.
int CNetVODEngine::PlayBackStart_V40(const VOD_PASSIVE_REQUEST* request, int32_t* handle)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckEngineInitState() != 0) {
        return -1;
    }
    const int32_t user = request != nullptr ? request->lUserID : -1;
    return StartSession(
        user, handle, [](CNetVODSession* s, int32_t) { return s->InitSync(); },
        [request](CNetVODSession* s, int32_t index) { return s->VODStart_V40(index, request); });
}

// The last two arguments are accepted for the interface's sake and have no effect.
int CNetVODEngine::ResetPlayerBuffers(int32_t handle, uint32_t, uint32_t)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->ResetPlayerBuffers() : -1;
}

int CNetVODEngine::StopPlayBackSave(int32_t handle)
{
    if (CNetVODModule::CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    // The lookup and the close happen under one hold of the slot's lock, so the slot cannot change
    // hands between them for anyone who takes the same lock.
    XRT_MutexLock(CNetVODModule::SlotLock(handle));
    CNetVODSession* s = CNetVODModule::GetSession(handle);
    int rc = -1;
    // An empty slot is reported as an order error. The function does not return from here, because
    // the lock still has to be released below.
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = s->CloseSaveFile();
    }
    XRT_MutexUnlock(CNetVODModule::SlotLock(handle));
    return rc;
}

// Writes through CapturePictureToFile straight from this call; the last argument has no effect.
int CNetVODEngine::CapturePlaybackPictureBlock(int32_t handle, const char* file, uint32_t)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->CapturePictureToFile(file) : -1;
}

// The session accepts types 1 to 3, and only before playback control has started, so this has to
// come ahead of PlayStart.
int CNetVODEngine::SetConvertType(int32_t handle, uint32_t type)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->SetConvertType(type) : -1;
}

int CNetVODEngine::PlayStart(int32_t handle, uint32_t offset, uint32_t* fileSize)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlayStart(offset, fileSize) : -1;
}

// Calls the session and does not touch its slot here. Giving up the handle is the task of
// StopPlayBack, which goes through ModuleStop.
int CNetVODEngine::PlayStop(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlayStop() : -1;
}

int CNetVODEngine::VODCtrlPlayConvert(int32_t handle, const uint8_t* record28)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->VODCtrlPlayConvert(record28) : -1;
}

int CNetVODEngine::PlayPause(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlayPause() : -1;
}

int CNetVODEngine::PlayRestart(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlayRestart() : -1;
}

// The position is passed on as given, with no range check at this level.
int CNetVODEngine::PlaySetPos(int32_t handle, uint32_t percent)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlaySetPos(percent) : -1;
}

// If no session is found, *percent keeps its old value, so the caller must look at the result
// first. The other getters here behave the same way.
int CNetVODEngine::GetPlayPos(int32_t handle, uint32_t* percent)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetPlayPos(percent) : -1;
}

int CNetVODEngine::PlayFast(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlayFast() : -1;
}

int CNetVODEngine::PlaySlow(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlaySlow() : -1;
}

int CNetVODEngine::PlayFrame(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlayFrame() : -1;
}

int CNetVODEngine::PlayNormal(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlayNormal() : -1;
}

int CNetVODEngine::PlaySound(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlaySound() : -1;
}

int CNetVODEngine::StopSound(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->StopSound() : -1;
}

int CNetVODEngine::PlaySoundShare(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->PlaySoundShare() : -1;
}

int CNetVODEngine::StopSoundShare(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->StopSoundShare() : -1;
}

// The 16-bit volume is passed on unchanged, with no scaling or clamping at this level.
int CNetVODEngine::SetVolume(int32_t handle, uint16_t volume)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->SetVolume(volume) : -1;
}

int CNetVODEngine::GetPlayedTime(int32_t handle, uint32_t* out)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetPlayedTime(out) : -1;
}

int CNetVODEngine::GetPlayedFrames(int32_t handle, uint32_t* out)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetPlayedFrames(out) : -1;
}

int CNetVODEngine::GetStreamInfoA(int32_t handle, uint32_t* out)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetStreamInfoA(out) : -1;
}

int CNetVODEngine::GetStreamInfoB(int32_t handle, uint32_t* out)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetStreamInfoB(out) : -1;
}

// The count goes to the session as it is, with no limit applied here.
int CNetVODEngine::ThrowBFrame(int32_t handle, uint32_t count)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->ThrowBFrame(count) : -1;
}

int CNetVODEngine::SetPlayControlValue(int32_t handle, uint32_t value)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->SetPlayControlValue(value) : -1;
}

int CNetVODEngine::GetFileSize(int32_t handle, uint32_t* out)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetFileSize(out) : -1;
}

int CNetVODEngine::SetPlayTime(int32_t handle, const FLK_TIME* time)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->SetPlayTime(time) : -1;
}

int CNetVODEngine::GetTotalLen(int32_t handle, uint32_t* out2)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetTotalLen(out2) : -1;
}

// Takes the user value as an integer, where the V40 form takes a pointer. Each goes to a session
// method of its own.
int CNetVODEngine::SetPlayDataCallBack(int32_t handle, VOD_DATA_CALLBACK fn, uintptr_t user)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->SetPlayDataCallBack(fn, user) : -1;
}

int CNetVODEngine::SetPlayDataCallBack_V40(int32_t handle, VOD_DATA_CALLBACK_V40 fn, void* user)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->SetPlayDataCallBack_V40(fn, user) : -1;
}

int CNetVODEngine::RigisterPlayBackDrawFun(int32_t handle, VOD_DRAW_CALLBACK fn, uintptr_t user)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->RigisterPlayBackDrawFun(fn, user) : -1;
}

// Goes to SetCaptureFile, not to the CapturePictureToFile that CapturePlaybackPictureBlock uses.
int CNetVODEngine::PlayBackCaptureFile(int32_t handle, const char* file)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->SetCaptureFile(file) : -1;
}

int CNetVODEngine::GetPlayBackPlayerIndex(int32_t handle, int32_t* port)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetPlayBackPlayerIndex(port) : -1;
}

int CNetVODEngine::RefreshPlay(int32_t handle)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->RefreshPlay() : -1;
}

// Opens the file that StopPlayBackSave later closes. While a conversion is set, the converter's
// output is what gets written to it, from the header on.
int CNetVODEngine::PlayBackSaveData(int32_t handle, const char* file)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->OpenSaveFile(file) : -1;
}

int CNetVODEngine::GetPlayBackOsdTime(int32_t handle, FLK_TIME* out)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->GetOsdTime(out) : -1;
}

// The label goes in and identifier64 is the place for what comes back; it stays untouched if the
// handle is refused.
int CNetVODEngine::InsertRecordLabel(int32_t handle, const VOD_RECORD_LABEL* label, uint8_t* identifier64)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->InsertRecordLabel(label, identifier64) : -1;
}

// Forward and reverse share ChangeDirection, told apart by its first argument: 1 here and 2 in
// PlayReverse.
int CNetVODEngine::PlayForward(int32_t handle, const FLK_TIME* time)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->ChangeDirection(1, time) : -1;
}

// Direction 2; the time is handed on just as in PlayForward.
int CNetVODEngine::PlayReverse(int32_t handle, const FLK_TIME* time)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->ChangeDirection(2, time) : -1;
}

int CNetVODEngine::SetDecodeFrameType(int32_t handle, uint32_t type)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->SetDecodeFrameType(type) : -1;
}

// The time arrives as raw bytes without a length, so this level cannot check how many there are.
// StopDrawFrame takes the same form.
int CNetVODEngine::StartDrawFrame(int32_t handle, const uint8_t* timeEx8)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->StartDrawFrame(timeEx8) : -1;
}

int CNetVODEngine::StopDrawFrame(int32_t handle, const uint8_t* timeEx8)
{
    CNetVODSession* s = Session(handle);
    return s != nullptr ? s->StopDrawFrame(timeEx8) : -1;
}
