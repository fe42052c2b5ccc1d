// Package upgrade (module 28): the parts of a multi-part firmware package that
// fit the device go one after the other, each over an upgrade link of its own
// and behind its own length prefix, in place from the package file.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "module/transfer/UnpackUpgradeFile.h"
#include "module/transfer/UpgradeSessionBase.h"
#include "module/transfer/UpgradeState.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

const int kPartLinkAttempts = 3;

// The overall progress of c parts with e ended and the current one at p percent.
int32_t PackageProgress(int32_t c, int32_t e, int32_t p);

class CUnPackUpgradeSession : public CBaseSession<CUnPackUpgradeSession>,
                              public CPooledSession<CUnPackUpgradeSession>,
                              private CUpgradeSessionBase {
public:
    CUnPackUpgradeSession() = default;
    ~CUnPackUpgradeSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int StartUpgrade(int32_t user, const char* path);
    int GetUpgradeState(int32_t* state) const;
    int GetUpgradeProgress(int32_t* progress);
    int GetUpgradeStep(int32_t* step, int32_t* subProgress) const;

private:
    int StartUpgradeSendThread();
    int OpenUpgradeLink();
    void GetBlockParams(uint32_t* block, uint32_t* pacingMs);
    void SendPackParts();
    // 0 part sent, 1 stop seen, -1 the part failed here.
    int SendPart(int32_t part, uint8_t* buffer, uint32_t block, uint32_t pacingMs);
    static uint32_t UpgradeSendThread(void* param);
    static int32_t UnpackUpgradeRecvCallBack(void* user, void* data, uint32_t length, uint32_t code);
    int32_t OnMessage(const uint8_t* m, uint32_t length);
    int32_t EndPart(int32_t state);

    int32_t m_user = -1;
    XRT_SEM_T m_partSem = nullptr;
    XRT_SEM_T m_pacingSem = nullptr;
    std::atomic<int32_t> m_partsEnded{0};
    int32_t m_partsEndedAtLastEnd = 0;
    std::atomic<uint32_t> m_partLength{0};
    uint32_t m_tickLimit = 0;
    std::atomic<int32_t> m_partProgress{0};
    uint32_t m_ticks = 0;
    std::atomic<uint32_t> m_partBytesSent{0};
    std::atomic<int32_t> m_step{0};
    std::atomic<int32_t> m_subProgress{0};
    int32_t m_partCount = 0;
    uint32_t m_partOffsets[kPackMaxParts] = {};
    uint32_t m_partLengths[kPackMaxParts] = {};
};

using CUnpackUpgradeModule = CBaseModule<CUnPackUpgradeSession, ModuleParams::UnpackUpgrade.id, CUnPackUpgradeSession,
                                         ModuleParams::UnpackUpgrade.cap>;

class CUnpackUpgradeEngine {
public:
    static int Init();
    static int Fini();
    static int Upgrade(int32_t user, const char* path, int32_t* handleOut);
    static int CloseUpgradeHandle(int32_t handle);
    static int GetUpgradeState(int32_t handle, int32_t* state);
    static int GetUpgradeProgress(int32_t handle, int32_t* progress);
    static int GetUpgradeStep(int32_t handle, int32_t* step, int32_t* subProgress);
};
