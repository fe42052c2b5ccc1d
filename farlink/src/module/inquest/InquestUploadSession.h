// Inquest upload (module 14): a local file goes to an interrogation-room
// recorder (or, through the general upload, to other devices) over a link of
// its own: the name and length in the start command, then the file in blocks
// behind a length word, while the device reports waiting, progress, the result
// and its error codes.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

const uint32_t kInquestUploadCommand = 0x30D09;
const uint32_t kInquestUploadRoomCommand = 0x30D20;
const uint32_t kUploadCondCommand = 0x113014;
const uint32_t kUploadPlainCommand = 0x111961;
const uint32_t kUploadLongCfgCommand = 0x116146;

const uint32_t kUploadHeadSize = 40;
const uint32_t kUploadNameMax = 36;
const uint32_t kUploadBareNameMax = 32;
const uint32_t kUploadPathMax = 128;
const uint32_t kUploadBlock = 0x9000;
const uint32_t kUploadBlockLong = 1452;

enum INQUEST_UPLOAD_STATE : int32_t {
    INQUEST_UPLOAD_NOT_BEGUN = -1,
    INQUEST_UPLOAD_FINISHED = 1,
    INQUEST_UPLOAD_RUNNING = 2,
    INQUEST_UPLOAD_FAILED = 3,
    INQUEST_UPLOAD_NETWORK = 4,
    INQUEST_UPLOAD_WAITING = 5,
    // 6 to 10: device errors 501 to 505
};

// The name sent for a path: backslashes become slashes; after the last slash
// at most 36 characters; a path without one must have at most 32. 0, or -1
// with last error 17.
int MakeUploadName(const char* path, char* name37);
// UPLOAD_FILE_HEAD: the name NUL-padded to 36 bytes, the length in network order.
void BuildUploadHead(const char* name, uint32_t fileLength, uint8_t* out40);
// The progress after a block that began with `remainingBefore` bytes left.
int32_t UploadBlockProgress(uint32_t remainingBefore, uint32_t fileLength);

class CInquestUploadSession : public CBaseSession<CInquestUploadSession>,
                              public CPooledSession<CInquestUploadSession> {
public:
    ~CInquestUploadSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int UploadFile(int32_t user, const char* path, uint8_t room, uint32_t command, const void* input,
                   uint32_t inputSize, void* output, uint32_t outputSize);
    int32_t GetState() const { return m_state.load(); }
    int32_t GetProgress() const { return m_progress.load(); }

    static int32_t UploadRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);

private:
    int OpenUploadLink(uint8_t room, const void* input, uint32_t inputSize, void* output, uint32_t outputSize);
    void CloseFile();
    static uint32_t UploadSendThread(void* self);
    void UploadSend();
    bool SendBlock(const uint8_t* p, uint32_t n);
    int32_t OnMessage(const uint8_t* m, uint32_t length, uint32_t code);

    int32_t m_index = -1;
    std::atomic<int32_t> m_link{-1};
    int32_t m_user = -1;
    char m_name[kUploadNameMax + 1] = {};
    XRT_FILE_T m_file = XRT_INVALID_FILE;
    uint32_t m_fileLength = 0;
    XRT_THREAD_T m_thread = nullptr;
    std::atomic<int32_t> m_state{INQUEST_UPLOAD_NOT_BEGUN};
    std::atomic<int32_t> m_progress{0};
    XRT_SEM_T m_stopSem = nullptr;
    XRT_SEM_T m_pacingSem = nullptr;
    std::atomic<uint32_t> m_ticks{0};
    uint32_t m_tickLimit = 6;
    uint32_t m_command = 0;
    std::atomic<int32_t> m_ended{0};
    bool m_moduleLinkAdded = false;
};

using CInquestUploadModule = CBaseModule<CInquestUploadSession, ModuleParams::InquestUpload.id, CInquestUploadSession,
                                         ModuleParams::InquestUpload.cap>;

class CInquestUplaodInterface {
public:
    virtual ~CInquestUplaodInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int UploadFile(int32_t user, const char* path, int32_t* handle, uint8_t room, uint32_t command,
                           const void* input, uint32_t inputSize, void* output, uint32_t outputSize) = 0;
    virtual int UploadClose(int32_t handle) = 0;
    virtual int GetUploadState(int32_t handle, int32_t* state) = 0;
    virtual int GetUploadProgress(int32_t handle, int32_t* progress) = 0;
};

class CInquestUploadEngine : public CInquestUplaodInterface, public CInquestUploadModule {
public:
    int Init() override;
    int Fini() override;
    int UploadFile(int32_t user, const char* path, int32_t* handle, uint8_t room, uint32_t command,
                   const void* input, uint32_t inputSize, void* output, uint32_t outputSize) override;
    int UploadClose(int32_t handle) override;
    int GetUploadState(int32_t handle, int32_t* state) override;
    // 100 reads as 99 until the device reported the end.
    int GetUploadProgress(int32_t handle, int32_t* progress) override;
};

CInquestUploadEngine* GetInquestUploadEngineInstance();
