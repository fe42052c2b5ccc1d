// The face and snapshot database searches (module 23): one request on a link
// of its own, then the device's progress words and hits, each hit handed to
// the caller's callback on the receive thread with its data behind it.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/JobCloseThread.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"

// (handle, 0, the last status-160 value, record, record length, user value).
typedef void (*FACE_SEARCH_CALLBACK)(int32_t handle, uint32_t type, uint32_t value, void* record, uint32_t length,
                                     void* user);

// The state: a progress value from the device, 100 complete, 400 failed.
const uint32_t kFaceSearchComplete = 100;
const uint32_t kFaceSearchFailed = 400;

class CFaceSearchSession : public CBaseSession<CFaceSearchSession>, public CPooledSession<CFaceSearchSession> {
public:
    int32_t GetUserID() override { return m_user.load(); }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int FaceSearchStart(const uint8_t* record, uint32_t type, FACE_SEARCH_CALLBACK callback, void* user);
    uint32_t State() const { return m_state.load(); }

    int32_t OnReceive(const uint8_t* data, uint32_t length, uint32_t event);

private:
    static int32_t FaceSearchRecvCallBack(void* self, void* data, uint32_t length, uint32_t event);
    void ProcessFaceSearchData(const uint8_t* msg, uint32_t length);

    int32_t m_index = -1;
    std::atomic<int32_t> m_link{-1};
    CJobCloseThread m_closer;
    std::atomic<uint32_t> m_timeoutLimit{0};
    std::atomic<uint32_t> m_timeouts{0};
    std::atomic<uint32_t> m_state{0};
    std::atomic<uint32_t> m_value160{0};
    std::atomic<int32_t> m_user{-1};
    uint32_t m_command = 0;
    uint32_t m_type = 0;
    FACE_SEARCH_CALLBACK m_callback = nullptr;
    void* m_userData = nullptr;
};

class CFaceSearchInterface {
public:
    virtual ~CFaceSearchInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    // The record's first word is the user ID; its length is the type's.
    virtual int FaceSearchStart(const void* record, uint32_t length, uint32_t type, FACE_SEARCH_CALLBACK callback,
                                void* user, int32_t* handle) = 0;
    virtual int FaceSearchStop(int32_t handle) = 0;
    virtual int GetFaceSearchState(int32_t handle, uint32_t* state) = 0;
};

class CFaceSearchEngine
    : public CFaceSearchInterface,
      public CBaseModule<CFaceSearchSession, ModuleParams::FaceSearch.id, CFaceSearchSession,
                         ModuleParams::FaceSearch.cap> {
public:
    int Init() override;
    int Fini() override;
    int FaceSearchStart(const void* record, uint32_t length, uint32_t type, FACE_SEARCH_CALLBACK callback, void* user,
                        int32_t* handle) override;
    int FaceSearchStop(int32_t handle) override;
    int GetFaceSearchState(int32_t handle, uint32_t* state) override;
};

CFaceSearchEngine* GetFaceSearchEngineInstance();
