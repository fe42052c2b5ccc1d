// Audio upload and download (module 22): one numbered audio file of a device
// per session. An upload sends a WAVE file or memory image, one chunk per
// device request; a download receives the device's data packets into a file
// or a data callback until the device reports the end.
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

const uint32_t kAudioUploadCommand = 0x111249;
const uint32_t kAudioDownloadCommand = 0x11124A;
const uint32_t kAudioUploadRequestSize = 36;
const uint32_t kAudioChunk = 1024;
const uint32_t kWaveHeadSize = 44;

enum AUDIO_STATE : int32_t {
    AUDIO_NOT_BEGUN = -1,
    AUDIO_FINISHED = 1,
    AUDIO_RUNNING = 2,
    AUDIO_FAILED = 3,
};

// Download data callback: (user index, 0, payload, payload length, user data).
typedef void (*AUDIO_DOWNLOAD_DATA_CALLBACK)(int32_t user, uint32_t type, char* data, uint32_t length, void* userData);

// Application records (in memory only); the public header declares the same
// two under the same guard.
#ifndef FLK_AUDIO_TRANSFER_RECORDS
#define FLK_AUDIO_TRANSFER_RECORDS
struct FLK_AUDIO_UPLOAD_PARAM {
    uint32_t dwSize;
    uint8_t bySource;  // 1 file, 2 memory
    uint8_t byOne;     // must be 1
    uint8_t byAudioIndex;
    uint8_t byType;
    char szFilePath[260];
    void* pMemory;
    uint32_t dwMemoryLength;
};
struct FLK_AUDIO_DOWNLOAD_PARAM {
    uint32_t dwSize;
    uint8_t byTarget;  // 1 file, 2 data callback
    uint8_t byOne;     // must be 1
    uint8_t byAudioIndex;
    uint8_t byRes;
    char szFilePath[260];
    AUDIO_DOWNLOAD_DATA_CALLBACK fnDataCallBack;
    void* pUserData;
};
#endif

// The 36-byte upload request from the image's first 44 bytes (a canonical WAVE head).
void BuildAudioUploadRequest(uint32_t audioIndex, uint8_t type, const uint8_t* waveHead44, uint32_t total,
                             uint8_t* out36);

class CAudioUploadDownloadSession : public CBaseSession<CAudioUploadDownloadSession>,
                                    public CPooledSession<CAudioUploadDownloadSession> {
public:
    ~CAudioUploadDownloadSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int StartUploadAudio(int32_t user, uint32_t audioIndex, uint32_t type, const char* path);
    int StartUploadFile(int32_t user, const FLK_AUDIO_UPLOAD_PARAM* record);
    int StartDownloadAudio(int32_t user, uint32_t audioIndex, const char* path);
    int StartDownloadFile(int32_t user, const FLK_AUDIO_DOWNLOAD_PARAM* record);
    int32_t GetProgress() const;
    int32_t GetState() const { return m_state.load(); }

    static int32_t AudioUploadRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);
    static int32_t AudioDownloadRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);

private:
    int OpenUploadFile(const char* path);
    int OpenDownloadFile(const char* path);
    int StartUpload();
    int StartDownload();
    void FailStart();
    void CloseFile();
    static uint32_t AudioUploadSendThread(void* self);
    void RunUpload();
    int32_t OnUpload(const uint8_t* m, uint32_t length, uint32_t code);
    int32_t OnDownload(const uint8_t* m, uint32_t length, uint32_t code);
    bool CountTimeout();
    // The device's last message: nothing counts after it, the link delivers no more. 0.
    int32_t EndByMessage();
    // A receive time-out (10) or failure of the link: a time-out within the limit
    // is borne (0); else the transfer fails (-1). what names it in the log line.
    int32_t EndByLinkEvent(uint32_t code, const char* what);

    uint32_t m_command = 0;
    int32_t m_index = -1;
    std::atomic<int32_t> m_link{-1};
    int32_t m_user = -1;
    char m_path[260] = {};
    XRT_FILE_T m_file = XRT_INVALID_FILE;
    bool m_fileCreated = false;
    XRT_THREAD_T m_thread = nullptr;
    XRT_SEM_T m_exitSem = nullptr;
    XRT_SEM_T m_sendSem = nullptr;
    std::atomic<uint32_t> m_ticks{0};
    uint32_t m_tickLimit = 6;
    uint32_t m_audioIndex = 0;
    uint8_t m_type = 0;
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint32_t> m_remaining{0};
    std::atomic<uint32_t> m_packets{0};
    uint8_t m_kind = 1;  // 1 file, 2 memory or callback
    const uint8_t* m_memory = nullptr;
    const uint8_t* m_cursor = nullptr;
    AUDIO_DOWNLOAD_DATA_CALLBACK m_dataCallBack = nullptr;
    void* m_dataUser = nullptr;
    std::atomic<int32_t> m_state{AUDIO_NOT_BEGUN};
    std::atomic<int32_t> m_ended{0};
    bool m_moduleLinkAdded = false;
};

class CAudioUpDownInterface {
public:
    virtual ~CAudioUpDownInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartUploadAudio(int32_t user, uint32_t audioIndex, uint32_t type, const char* path, int32_t* h) = 0;
    virtual int StartUploadFile(int32_t user, const FLK_AUDIO_UPLOAD_PARAM* record, int32_t* h) = 0;
    virtual int StartDownloadAudio(int32_t user, uint32_t audioIndex, const char* path, int32_t* h) = 0;
    virtual int StartDownloadFile(int32_t user, const FLK_AUDIO_DOWNLOAD_PARAM* record, int32_t* h) = 0;
    virtual int StopAudioOperate(int32_t h) = 0;
    virtual int GetAudioProgress(int32_t h, int32_t* progress) = 0;
    virtual int GetAudioState(int32_t h, int32_t* state) = 0;
};

using CAudioUploadDownloadModule =
    CBaseModule<CAudioUploadDownloadSession, ModuleParams::AudioUploadDownload.id, CAudioUploadDownloadSession,
                ModuleParams::AudioUploadDownload.cap>;

class CAudioUploadDownloadEngine : public CAudioUpDownInterface, public CAudioUploadDownloadModule {
public:
    int Init() override;
    int Fini() override;
    int StartUploadAudio(int32_t user, uint32_t audioIndex, uint32_t type, const char* path, int32_t* h) override;
    int StartUploadFile(int32_t user, const FLK_AUDIO_UPLOAD_PARAM* record, int32_t* h) override;
    int StartDownloadAudio(int32_t user, uint32_t audioIndex, const char* path, int32_t* h) override;
    int StartDownloadFile(int32_t user, const FLK_AUDIO_DOWNLOAD_PARAM* record, int32_t* h) override;
    int StopAudioOperate(int32_t h) override;
    int GetAudioProgress(int32_t h, int32_t* progress) override;
    int GetAudioState(int32_t h, int32_t* state) override;
};

CAudioUploadDownloadEngine* GetAudioUploadDownloadEngineInstance();
