// Download (module 25): one object of five kinds fetched from a logged-in
// device into a local file. The device announces the length, then sends the
// content as messages on the same link, ended by message 21.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "module/download/DownloadCondition.h"
#include "xrt/XrtFile.h"

enum DOWNLOAD_STATE : uint32_t {
    DOWNLOAD_NOT_STARTED = 0,
    DOWNLOAD_FINISHED = 1,
    DOWNLOAD_RUNNING = 2,
    DOWNLOAD_FAILED = 3,
    DOWNLOAD_UNKNOWN_MESSAGE = 4,
};

// (total - remaining) * 100 / total with a 64-bit intermediate; 0 while the
// total is 0, never above 100 when the device sent more than it announced.
uint32_t DownloadPercent(uint32_t total, uint64_t written);

class CDownloadSession : public CBaseSession<CDownloadSession>, public CPooledSession<CDownloadSession> {
public:
    CDownloadSession() = default;
    ~CDownloadSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override { return 0; }

    int DownloadStart(int32_t index, int32_t user, uint32_t type, const void* condition, uint32_t conditionLength,
                      const char* path);
    int GetProgress(uint32_t* percent) const;
    int GetState(uint32_t* state) const;

private:
    int LinkToDvr(const uint8_t* body, uint32_t bodyLength);
    void CloseLink();
    void CloseFile();
    int ProcessMessage(const uint8_t* message, uint32_t length);
    int End();
    static int32_t RecvDataCallBack(void* user, void* data, uint32_t length, uint32_t status);

    uint32_t m_command = 0;
    int32_t m_index = -1;
    std::atomic<int32_t> m_link{-1};
    int32_t m_user = -1;
    char m_path[260] = {};
    std::mutex m_fileLock;
    XRT_FILE_T m_file = XRT_INVALID_FILE;
    bool m_fileCreated = false;
    std::atomic<uint32_t> m_state{DOWNLOAD_NOT_STARTED};
    uint32_t m_timeouts = 0;
    uint32_t m_timeoutLimit = 6;
    uint32_t m_type = 0;
    std::atomic<uint32_t> m_total{0};
    // Bytes written; the remaining count of the device's announcement is the
    // total minus these, read as 0 once the device sent more.
    std::atomic<uint64_t> m_written{0};
    bool m_moduleLinkAdded = false;
};

using CDownloadModule =
    CBaseModule<CDownloadSession, ModuleParams::Download.id, CDownloadSession, ModuleParams::Download.cap>;

// The engine's operations (slots 3 to 6); 0 or -1 with the last error.
int DownloadEngineInit();
int DownloadEngineFini();
int StartDownload(int32_t user, uint32_t type, const void* condition, uint32_t conditionLength, const char* path,
                  int32_t* indexOut);
int StopDownload(int32_t index);
int GetDownloadProgress(int32_t index, uint32_t* percent);
int GetDownloadState(int32_t index, uint32_t* state);
