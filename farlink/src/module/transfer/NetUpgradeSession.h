// Firmware upgrade (module 5): a file goes to a logged-in device over an
// upgrade link of its own in paced blocks, while the device reports progress
// and the result on the same link. Types 0 to 3 differ in the start command
// and its body. A push-mode device connects back for the data and may resume.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "module/transfer/UpgradeSessionBase.h"
#include "module/transfer/UpgradeState.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

const uint32_t kUpgradeBlock = 0x9000;
const uint32_t kUpgradeBlockLong = 1452;
const uint32_t kUpgradePacingMs = 50;
const uint32_t kUpgradePacingLongMs = 35;
const uint32_t kUpgradeDeviceHeadMax = 2048;
const uint32_t kSinglePackMaxHead = 0x100000;

// bytes * 100 / total in whole percent without overflow; 100 for an empty total.
uint32_t UpgradeSubProgress(uint32_t bytes, uint32_t total);

class CNetUpgradeSession : public CBaseSession<CNetUpgradeSession>,
                           public CPooledSession<CNetUpgradeSession>,
                           private CUpgradeSessionBase {
public:
    CNetUpgradeSession() = default;
    ~CNetUpgradeSession() override;
    int32_t GetUserID() override { return m_nUserIndex; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int StartUpgrade(int32_t user, uint32_t type, const char* path, const void* extra, uint32_t extraSize);
    int Upgrade3GStart(int32_t user, int32_t socket, uint32_t* continueOut);
    int AllowSend();
    int GetUpgradeState(int32_t* state) const;
    int GetUpgradeProgress(int32_t* progress) const;
    int GetUpgradeStep(int32_t* step, int32_t* subProgress) const;

    // Among single-part packages laid end to end in the file, the one whose
    // identifiers are the device's; the whole file when the file is not such
    // a row or none matches. 0, or -1 with last error 35 or 39.
    static int SelectUpgradePackage(XRT_FILE_T file, uint32_t fileLength, const uint32_t ids[3], uint32_t* offset,
                                    uint32_t* length);
    // The resume rule: the offset the device continues from, kept only when
    // the head it holds is the file's own first bytes. 0 or -1 with the last error.
    static int ResumeOffset(XRT_FILE_T file, const uint8_t* reply, uint32_t replyLength, uint32_t* continueOut);

private:
    int PrepareUpgradeFile();
    int StartUpgradeSendThread();
    int OpenUpgradeLink();
    void QueryPackageIds();
    void SendUpgradeData();
    enum { kBlockSent, kBlockLinkDead, kBlockStopped };
    int SendBlock(const uint8_t* p, uint32_t n, uint32_t packet);
    static uint32_t UpgradeSendThread(void* param);
    static int32_t UpgradeRecvCallBack(void* user, void* data, uint32_t length, uint32_t code);
    int32_t OnMessage(const uint8_t* m, uint32_t length);
    int32_t End(int32_t state);
    void FailLocally();

    uint32_t m_command = 0;
    int32_t m_nUserIndex = -1;
    std::atomic<int32_t> m_progress{0};
    XRT_SEM_T m_pacingSem = nullptr;
    uint32_t m_ticks = 0;
    uint32_t m_tickLimit = 6;
    uint32_t m_calibration = 0xFFFFFFFFu;
    uint32_t m_fileLength = 0;
    std::atomic<uint32_t> m_bytesSent{0};
    int32_t m_pushSocket = -1;
    uint8_t m_pushMode = 0;
    uint32_t m_nContinueNums = 0;
    std::atomic<int32_t> m_go{0};
    uint32_t m_packageIds[3] = {};
    uint32_t m_packageOffset = 0;
    std::atomic<uint32_t> m_packageLength{0};
    std::atomic<int32_t> m_step{0};
    std::atomic<int32_t> m_subProgress{0};
    uint8_t m_optical[24] = {};
};

using CNetUpgradeModule =
    CBaseModule<CNetUpgradeSession, ModuleParams::Upgrade.id, CNetUpgradeSession, ModuleParams::Upgrade.cap>;

// The engine's slots: 0 or -1 with the last error.
class CNetUpgradeEngine {
public:
    static int Init();
    static int Fini();
    static int Upgrade(int32_t user, uint32_t type, const char* path, int32_t* handleOut, const void* extra,
                       uint32_t extraSize);
    static int CloseUpgradeHandle(int32_t handle);
    static int Upgrade3GStart(int32_t user, int32_t handle, int32_t socket, uint32_t* continueOut);
    static int AllowUpgradeSend(int32_t handle);
    static int GetUpgradeState(int32_t handle, int32_t* state);
    static int GetUpgradeProgress(int32_t handle, int32_t* progress);
    static int GetUpgradeStep(int32_t handle, int32_t* step, int32_t* subProgress);
};
