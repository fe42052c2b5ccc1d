// The remote playback module (module 1): its engine's operations in slot
// order over the module's session table. The exports and the listen module
// reach it through GetNetVODEngineInstance.
#pragma once

#include <cstdint>

#include "module/vod/VodSession.h"

// The remote playback operations as pure virtual calls. Callers reach them by their place in the
// virtual table, so adding, removing or moving a method shifts those after it, and every user has
// to be rebuilt. Apart from the two starts, each playback operation names its playback by handle.
class CNetVODInterface {
public:
    // Virtual, so that deleting through an interface pointer would run the derived destructor.
    virtual ~CNetVODInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    // On success the handle names the playback in the calls below. A null handle pointer is
    // refused before any session is made.
    virtual int PlayBackStart(const VOD_REQUEST* request, int32_t* handle) = 0;
    // The same start for the other request record; the resulting handle is used in the same way.
    virtual int PlayBackStart_V40(const VOD_PASSIVE_REQUEST* request, int32_t* handle) = 0;
    // Ends the playback as a whole, after which the handle must not be used. No other call on the
    // handle may be running meanwhile.
    virtual int StopPlayBack(int32_t handle) = 0;
    // Works on a handle that one of the starts has returned; it does not create one.
    virtual int PlayStart(int32_t handle, uint32_t offset, uint32_t* fileSize) = 0;
    virtual int PlayStop(int32_t handle) = 0;
    // The record is passed as bare bytes with no length, so its size is a matter of agreement
    // between caller and session.
    virtual int VODCtrlPlayConvert(int32_t handle, const uint8_t* record28) = 0;
    virtual int PlayPause(int32_t handle) = 0;
    virtual int PlayRestart(int32_t handle) = 0;
    virtual int PlaySetPos(int32_t handle, uint32_t percent) = 0;
    // The position comes back through the pointer, and the return value tells only whether it can
    // be used.
    virtual int GetPlayPos(int32_t handle, uint32_t* percent) = 0;
    virtual int PlayFast(int32_t handle) = 0;
    virtual int PlaySlow(int32_t handle) = 0;
    virtual int PlayFrame(int32_t handle) = 0;
    virtual int PlayNormal(int32_t handle) = 0;
    virtual int PlaySound(int32_t handle) = 0;
    virtual int StopSound(int32_t handle) = 0;
    virtual int PlaySoundShare(int32_t handle) = 0;
    virtual int StopSoundShare(int32_t handle) = 0;
    virtual int SetVolume(int32_t handle, uint16_t volume) = 0;
    virtual int GetPlayedTime(int32_t handle, uint32_t* out) = 0;
    virtual int GetPlayedFrames(int32_t handle, uint32_t* out) = 0;
    virtual int GetStreamInfoA(int32_t handle, uint32_t* out) = 0;
    virtual int GetStreamInfoB(int32_t handle, uint32_t* out) = 0;
    virtual int ThrowBFrame(int32_t handle, uint32_t count) = 0;
    virtual int SetPlayControlValue(int32_t handle, uint32_t value) = 0;
    // Both trailing arguments are ignored but hold their place in the signature, so callers must
    // still pass them.
    virtual int ResetPlayerBuffers(int32_t handle, uint32_t ignored1, uint32_t ignored2) = 0;
    virtual int GetFileSize(int32_t handle, uint32_t* out) = 0;
    virtual int SetPlayTime(int32_t handle, const FLK_TIME* time) = 0;
    virtual int GetTotalLen(int32_t handle, uint32_t* out2) = 0;
    // The user value is an integer as wide as a pointer, while the V40 form below takes a real
    // pointer.
    virtual int SetPlayDataCallBack(int32_t handle, VOD_DATA_CALLBACK fn, uintptr_t user) = 0;
    virtual int SetPlayDataCallBack_V40(int32_t handle, VOD_DATA_CALLBACK_V40 fn, void* user) = 0;
    virtual int RigisterPlayBackDrawFun(int32_t handle, VOD_DRAW_CALLBACK fn, uintptr_t user) = 0;
    virtual int PlayBackCaptureFile(int32_t handle, const char* file) = 0;
    virtual int GetPlayBackPlayerIndex(int32_t handle, int32_t* port) = 0;
    virtual int RefreshPlay(int32_t handle) = 0;
    // Pairs with StopPlayBackSave, which closes the file while the playback itself can go on.
    virtual int PlayBackSaveData(int32_t handle, const char* file) = 0;
    virtual int StopPlayBackSave(int32_t handle) = 0;
    virtual int GetPlayBackOsdTime(int32_t handle, FLK_TIME* out) = 0;
    // The last argument is ignored by the engine.
    virtual int CapturePlaybackPictureBlock(int32_t handle, const char* file, uint32_t ignored) = 0;
    virtual int InsertRecordLabel(int32_t handle, const VOD_RECORD_LABEL* label, uint8_t* identifier64) = 0;
    // This and PlayReverse end in the same session method with a different direction number.
    virtual int PlayForward(int32_t handle, const FLK_TIME* time) = 0;
    virtual int PlayReverse(int32_t handle, const FLK_TIME* time) = 0;
    virtual int SetDecodeFrameType(int32_t handle, uint32_t type) = 0;
    // Takes 1 to 3 and has to come before playback control starts; anything else fails with -1.
    virtual int SetConvertType(int32_t handle, uint32_t type) = 0;
    virtual int StartDrawFrame(int32_t handle, const uint8_t* timeEx8) = 0;
    virtual int StopDrawFrame(int32_t handle, const uint8_t* timeEx8) = 0;
};

// Joins the operations of the interface to the session table of CNetVODModule. The class declares
// no data of its own: each call finds its session anew from the handle, so what a playback
// remembers lives in the session and the table. It adds no locking either, except in
// StopPlayBackSave.
class CNetVODEngine : public CNetVODInterface, public CNetVODModule {
public:
    int Init() override { return EngineInit(); }
    // Nothing to undo here, because the table and the pool are taken down by the static loader in
    // VodEngine.cpp.
    int Fini() override { return 0; }
    int PlayBackStart(const VOD_REQUEST* request, int32_t* handle) override;
    int PlayBackStart_V40(const VOD_PASSIVE_REQUEST* request, int32_t* handle) override;
    // Left to the module, since it owns the slot that has to be emptied. Unlike PlayStop, this
    // does not go through the session lookup in VodEngine.cpp.
    int StopPlayBack(int32_t handle) override { return ModuleStop(handle); }
    int PlayStart(int32_t handle, uint32_t offset, uint32_t* fileSize) override;
    int PlayStop(int32_t handle) override;
    int VODCtrlPlayConvert(int32_t handle, const uint8_t* record28) override;
    int PlayPause(int32_t handle) override;
    int PlayRestart(int32_t handle) override;
    int PlaySetPos(int32_t handle, uint32_t percent) override;
    int GetPlayPos(int32_t handle, uint32_t* percent) override;
    int PlayFast(int32_t handle) override;
    int PlaySlow(int32_t handle) override;
    int PlayFrame(int32_t handle) override;
    int PlayNormal(int32_t handle) override;
    int PlaySound(int32_t handle) override;
    int StopSound(int32_t handle) override;
    int PlaySoundShare(int32_t handle) override;
    int StopSoundShare(int32_t handle) override;
    int SetVolume(int32_t handle, uint16_t volume) override;
    int GetPlayedTime(int32_t handle, uint32_t* out) override;
    int GetPlayedFrames(int32_t handle, uint32_t* out) override;
    int GetStreamInfoA(int32_t handle, uint32_t* out) override;
    int GetStreamInfoB(int32_t handle, uint32_t* out) override;
    int ThrowBFrame(int32_t handle, uint32_t count) override;
    int SetPlayControlValue(int32_t handle, uint32_t value) override;
    int ResetPlayerBuffers(int32_t handle, uint32_t ignored1, uint32_t ignored2) override;
    int GetFileSize(int32_t handle, uint32_t* out) override;
    int SetPlayTime(int32_t handle, const FLK_TIME* time) override;
    int GetTotalLen(int32_t handle, uint32_t* out2) override;
    int SetPlayDataCallBack(int32_t handle, VOD_DATA_CALLBACK fn, uintptr_t user) override;
    int SetPlayDataCallBack_V40(int32_t handle, VOD_DATA_CALLBACK_V40 fn, void* user) override;
    int RigisterPlayBackDrawFun(int32_t handle, VOD_DRAW_CALLBACK fn, uintptr_t user) override;
    int PlayBackCaptureFile(int32_t handle, const char* file) override;
    int GetPlayBackPlayerIndex(int32_t handle, int32_t* port) override;
    int RefreshPlay(int32_t handle) override;
    int PlayBackSaveData(int32_t handle, const char* file) override;
    int StopPlayBackSave(int32_t handle) override;
    int GetPlayBackOsdTime(int32_t handle, FLK_TIME* out) override;
    int CapturePlaybackPictureBlock(int32_t handle, const char* file, uint32_t ignored) override;
    int InsertRecordLabel(int32_t handle, const VOD_RECORD_LABEL* label, uint8_t* identifier64) override;
    int PlayForward(int32_t handle, const FLK_TIME* time) override;
    int PlayReverse(int32_t handle, const FLK_TIME* time) override;
    int SetDecodeFrameType(int32_t handle, uint32_t type) override;
    int SetConvertType(int32_t handle, uint32_t type) override;
    int StartDrawFrame(int32_t handle, const uint8_t* timeEx8) override;
    int StopDrawFrame(int32_t handle, const uint8_t* timeEx8) override;
};

// Returns the address of a static object, which is not null and is not the caller's to delete.
CNetVODEngine* GetNetVODEngineInstance();
// Closes by user instead of by handle, so the handles of that user's playbacks must not be used
// afterwards.
int ForceCloseVODSessions(int32_t user);
