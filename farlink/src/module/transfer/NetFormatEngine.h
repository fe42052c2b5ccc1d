// Disk format (module 6): the recorder formats one disk (or all) and reports
// its progress on the format link; the receive callback keeps three words for
// the application to poll. A push-mode device is asked with a one-shot request
// and connects back on its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"

enum FORMAT_STATE : int32_t {
    FORMAT_NOT_BEGUN = -1,  // a push-mode device has not connected back yet
    FORMAT_RUNNING = 0,
    FORMAT_FINISHED = 1,
    FORMAT_FAILED = 2,
};

const uint32_t kFormatPushRequestSize = 8;
// The request to a push-mode device: the disk, the session index (low 16 bits), two zero bytes.
void BuildFormatPushRequest(int32_t disk, int32_t index, uint8_t* out8);

class CNetFormatSession : public CBaseSession<CNetFormatSession>, public CPooledSession<CNetFormatSession> {
public:
    ~CNetFormatSession() override;
    int32_t GetUserID() override { return m_user.load(); }
    int Stop() override;
    int Fini() override { return 0; }

    int InitSession(int32_t index);
    int FormatDisk(int32_t user, int32_t disk);
    int FormatDiskForPush(int32_t user, int32_t socket);
    void GetProgress(int32_t* currentDisk, int32_t* progress, int32_t* state) const;

    static int32_t FormatRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);

private:
    int StartFormat();
    int OpenFormatLink();
    void Fail();

    std::atomic<int32_t> m_index{-1};
    std::atomic<int32_t> m_link{-1};
    std::atomic<int32_t> m_user{-1};
    int32_t m_disk = -1;
    std::atomic<int32_t> m_currentDisk{-1};
    std::atomic<int32_t> m_progress{0};
    std::atomic<int32_t> m_state{FORMAT_NOT_BEGUN};
    std::atomic<uint32_t> m_ticks{0};
    std::atomic<uint32_t> m_tickLimit{6};
    int32_t m_pushSocket = -1;
    uint8_t m_pushMode = 0;
    bool m_moduleLinkAdded = false;
    // The one report of a failure; the link delivers nothing after it.
    std::atomic<int32_t> m_failed{0};
};

class CNetFormatInterface {
public:
    virtual ~CNetFormatInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int FormatDisk(int32_t user, int32_t disk, int32_t* handle) = 0;
    virtual int CloseFormatHandle(int32_t handle) = 0;
    virtual int GetFormatProgress(int32_t handle, int32_t* currentDisk, int32_t* progress, int32_t* state) = 0;
    virtual int FormatDiskForPush(int32_t user, int32_t handle, int32_t socket) = 0;
};

class CNetFormatEngine
    : public CNetFormatInterface,
      public CBaseModule<CNetFormatSession, ModuleParams::Format.id, CNetFormatSession, ModuleParams::Format.cap> {
public:
    int Init() override;
    int Fini() override;
    int FormatDisk(int32_t user, int32_t disk, int32_t* handle) override;
    int CloseFormatHandle(int32_t handle) override;
    int GetFormatProgress(int32_t handle, int32_t* currentDisk, int32_t* progress, int32_t* state) override;
    // On failure the session is ended and destroyed (its link closed when it had one).
    int FormatDiskForPush(int32_t user, int32_t handle, int32_t socket) override;
};

CNetFormatEngine* GetNetFormatEngineInstance();
