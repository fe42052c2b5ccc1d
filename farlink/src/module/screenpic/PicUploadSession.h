// Picture upload and screen-picture preview (module 21). An upload sends a
// picture file to the device, one chunk per device request. A preview hands
// the pictures a device sends to a data callback, over a link the client opens
// or a socket a push-mode device opened; a lost link is reopened by a
// reconnect thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

const uint32_t kPicUploadCommand = 0x11131A;
const uint32_t kPicPreviewOldCommand = 0x1119B0;
const uint32_t kPicPreviewCommand = 0x1119D0;
const uint32_t kPicPreviewNewVersion = 0x040028C1;
const uint32_t kPicUploadRequestSize = 80;
const uint32_t kPicPreviewRequestSize = 56;
const uint32_t kPicChunk = 1024;

const uint32_t kPicPreviewReconnecting = 0x8019;
const uint32_t kPicPreviewReconnected = 0x8020;
const uint32_t kPicPreviewLost = 0x8021;

// There is no value for an upload that has not begun. m_state starts as PIC_UPLOAD_RUNNING, so a
// session polled before its first chunk already reads as running.
enum PIC_UPLOAD_STATE : int32_t {
    PIC_UPLOAD_FINISHED = 1,
    PIC_UPLOAD_RUNNING = 2,
    PIC_UPLOAD_FAILED = 3,
    PIC_UPLOAD_LOST = 4,
};

// (handle, data type, payload, payload length, user data).
typedef void (*PIC_VIEW_DATA_CALLBACK)(int32_t handle, uint32_t type, char* data, uint32_t length, void* user);

// One class serves both jobs, so each session carries the fields of an upload and of a preview,
// whichever it was started for. User, index, command index and the time-out pair are declared once
// for both. The static callbacks and thread entries get the session as a bare pointer, so the
// object must stay alive until its links and threads are done with it.
class CPicUploadSession : public CBaseSession<CPicUploadSession>, public CPooledSession<CPicUploadSession> {
public:
    ~CPicUploadSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    int InitUpload(int32_t index);
    int InitPreview(int32_t index);
    // The request comes as a bare pointer with no length. The caller must supply
    // kPicUploadRequestSize (80) readable bytes, and kPicPreviewRequestSize (56) for a preview.
    int StartUpload(int32_t user, const char* path, const uint8_t* request80);
    int StartPicPreview(int32_t user, const uint8_t* request56, PIC_VIEW_DATA_CALLBACK callback, void* userData);
    // Takes neither a request nor a callback, unlike StartPicPreview. Pictures from the device's
    // socket have no receiver until SetDataCallBack installs one.
    int PicViewStartForPush(int32_t user, int32_t socket);
    void SetDataCallBack(PIC_VIEW_DATA_CALLBACK callback, void* userData);
    // A plain atomic load, so a poll takes no session lock. Progress and state are two separate
    // atomics: a caller reading both can see the progress of one moment with the state of another.
    int32_t GetProgress() const { return m_progress.load(); }
    int32_t GetState() const { return m_state.load(); }

    // Static because the link layer takes a plain function pointer; self brings the session back.
    // The thread entries below have the same shape for the same reason.
    static int32_t PicUploadRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);
    static int32_t ScreenPicRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);

private:
    int InitSems(int32_t index);
    void CloseFile();
    int UploadLinkToDvr();
    static uint32_t PicUploadSendThread(void* self);
    void RunUpload();
    int32_t OnUpload(const uint8_t* m, uint32_t length, uint32_t code);
    int PreviewLinkToDVR();
    int StartPicThread();
    static uint32_t PicStartThread(void* self);
    int32_t OnPicture(const uint8_t* m, uint32_t length, uint32_t code);
    void RelinkToDVR();
    static uint32_t PicReconnectThread(void* self);
    void RunReconnect();
    void Raise(uint32_t type);
    void SetUploadProgress();

    uint32_t m_command = 0;
    int32_t m_index = -1;
    // Starts at -1 because 0 could be a real index; the same goes for m_index, m_user and
    // m_pushSocket.
    std::atomic<int32_t> m_nCommandIndex{-1};
    int32_t m_user = -1;
    // Holds at most 259 characters and the terminating zero.
    char m_path[260] = {};
    XRT_FILE_T m_file = XRT_INVALID_FILE;
    XRT_THREAD_T m_uploadThread = nullptr;
    // Atomic because a caller may poll it through GetState while another thread changes it.
    std::atomic<int32_t> m_state{PIC_UPLOAD_RUNNING};
    std::atomic<int32_t> m_progress{0};
    XRT_SEM_T m_exitSem = nullptr;
    XRT_SEM_T m_sendSem = nullptr;
    std::atomic<uint32_t> m_nTimeOutCounter{0};
    std::atomic<uint32_t> m_timeoutLimit{4};
    uint32_t m_fileLength = 0;
    std::atomic<uint32_t> m_remaining{0};
    uint8_t m_uploadRequest[kPicUploadRequestSize] = {};
    XRT_THREAD_T m_reconnectThread = nullptr;
    XRT_THREAD_T m_startThread = nullptr;
    std::atomic<int32_t> m_stop{0};
    std::atomic<int32_t> m_bReConnecting{0};
    std::atomic<int32_t> m_reconnectStopped{0};
    std::atomic<int32_t> m_ended{0};
    // The callback and its user pointer form one value. They must be changed and read together, or
    // a new function could be called with the old function's user data.
    std::mutex m_callbackLock;
    PIC_VIEW_DATA_CALLBACK m_callback = nullptr;
    void* m_callbackUser = nullptr;
    uint8_t m_previewRequest[kPicPreviewRequestSize] = {};
    uint8_t m_nLogonType = 0;
    int32_t m_pushSocket = -1;
    bool m_moduleLinkAdded = false;
    std::mutex m_threadLock;  // the reconnect thread's handle
};

using CPicUploadModule =
    CBaseModule<CPicUploadSession, ModuleParams::PicUpload.id, CPicUploadSession, ModuleParams::PicUpload.cap>;

// Handles and results come back through the pointer arguments, which leaves the int return free
// for success or failure.
class CPicUploadInterface {
public:
    virtual ~CPicUploadInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int PicUpload(int32_t user, const char* path, const uint8_t* request80, int32_t* handle) = 0;
    virtual int CloseUploadHandle(int32_t handle) = 0;
    virtual int GetPicUploadProgress(int32_t handle, int32_t* progress) = 0;
    virtual int GetPicUploadState(int32_t handle, int32_t* state) = 0;
    virtual int StartPicPreview(int32_t user, const uint8_t* request56, PIC_VIEW_DATA_CALLBACK callback,
                                void* userData, int32_t* handle) = 0;
    virtual int StopPicPreview(int32_t handle) = 0;
    virtual int SetPicViewDataCallBack(int32_t handle, PIC_VIEW_DATA_CALLBACK callback, void* userData) = 0;
    virtual int PicViewStartForPush(int32_t user, int32_t* handle, int32_t socket) = 0;
};

// Uploads and previews live in the same module, so they share one handle range and one capacity,
// ModuleParams::PicUpload.cap. A handle's number does not tell which kind it is; the caller has to
// remember that and use the matching close call.
class CPicUploadEngine : public CPicUploadInterface, public CPicUploadModule {
public:
    int Init() override;
    int Fini() override;
    int PicUpload(int32_t user, const char* path, const uint8_t* request80, int32_t* handle) override;
    int CloseUploadHandle(int32_t handle) override;
    int GetPicUploadProgress(int32_t handle, int32_t* progress) override;
    int GetPicUploadState(int32_t handle, int32_t* state) override;
    int StartPicPreview(int32_t user, const uint8_t* request56, PIC_VIEW_DATA_CALLBACK callback, void* userData,
                        int32_t* handle) override;
    int StopPicPreview(int32_t handle) override;
    int SetPicViewDataCallBack(int32_t handle, PIC_VIEW_DATA_CALLBACK callback, void* userData) override;
    int PicViewStartForPush(int32_t user, int32_t* handle, int32_t socket) override;
};

CPicUploadEngine* GetPicUploadEngineInstance();
