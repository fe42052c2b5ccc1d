// The one GlobalCtrl. The settings words are written without a lock by any
// thread, so they are relaxed atomics: a reader sees the old or the new value.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/QueuePort/PortPool.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "xrt/XrtBase.h"

// One entry of the IPv4 table: the 8-byte hardware head (byte 6 cleared,
// byte 7 = 1 marks a valid entry), the address as a host-order number, its text.
struct LOCAL_IPV4_ENTRY {
    uint8_t byHead[8];
    uint32_t dwAddr;
    char szAddr[16];
};
// 8 + 4 + 16 bytes without padding: the number starts at offset 8, which already suits its 4-byte
// alignment.
static_assert(sizeof(LOCAL_IPV4_ENTRY) == 28, "IPv4 entry size");

// The IPv6 counterpart keeps the address as 16 raw bytes only, with neither a number nor a text
// form.
struct LOCAL_IPV6_ENTRY {
    uint8_t byHead[8];
    uint8_t byAddr[16];
};
static_assert(sizeof(LOCAL_IPV6_ENTRY) == 24, "IPv6 entry size");

// Keeps its state in three forms: single words as atomics, records and paths as plain memory under
// a mutex, and two port pools held by value. An atomic is consistent only by itself. Settings that
// belong together, such as a low and a high port, are separate stores, so a reader can meet one
// new half and one old half.
class GlobalCtrlInstance : public GlobalCtrl {
public:
    static const uint32_t kTableSize = 16;
    static const uint32_t kPathSize = 260;
    // Smaller than kPathSize, so a path of this length still has room for its terminating zero:
    // 256 + 1 fits in 260.
    static const uint32_t kMaxSetPath = 256;

    GlobalCtrlInstance();
    ~GlobalCtrlInstance() override;

    int InitSDK() override;
    int FiniSDK() override;
    int SetLastError(uint32_t code) override;
    int GetLastError(uint32_t* code) override;
    const char* GetErrorMsg(uint32_t* code) override;
    int GetLocalIP() override;
    int ReservedSlot7() override;
    int GetValidIPv4Addr(uint32_t* addr) override;
    int GetValidIPString(char* text16) override;
    int GetLocalMAC(uint8_t* mac6) override;
    int GetValidIPv6Addr(uint8_t* addr16) override;
    int IsBindLocalIP() override;
    int IsTcpPortPoolEnabled() override;
    int IsUdpPortPoolEnabled() override;
    int GetLocalIPList(char (*list)[16], uint32_t* count, uint32_t* bind) override;
    int SetValidIP(uint32_t index, uint32_t bind) override;
    int GetLocalIPv6List(uint8_t (*list)[16], uint32_t* count, uint32_t* bind) override;
    int SetValidIPv6(uint32_t index, uint32_t bind) override;
    int SetReconnect(uint32_t on, uint32_t intervalMs) override;
    int GetReconnect(uint32_t* on, uint32_t* intervalMs) override;
    int SetSDKLocalConfig(const SDK_LOCAL_CONFIG* config) override;
    int GetSDKLocalConfig(SDK_LOCAL_CONFIG* config) override;
    // The record carries no length, so the type alone decides how many bytes are read; the
    // caller's buffer must be at least as large as the record of that type.
    int SetSDKLocalCfg(uint32_t type, const void* record) override;
    // The same rule in the other direction: the type decides how many bytes are written into the
    // caller's buffer.
    int GetSDKLocalCfg(uint32_t type, void* record) override;
    uint32_t GetLocalCfgValue() override;
    uint32_t GetMemPoolUnitSize() override;
    uint32_t GetMemPoolGrowth() override;
    uint32_t GetMemReleasePeriod() override;
    uint32_t GetCfgEntryCount() override;
    int SetConnectTime(uint32_t timeoutMs, uint32_t tries) override;
    int GetConnectTime(uint32_t* timeoutMs, uint32_t* tries) override;
    int SetPushModeParam(PUSH_MODE_PARAM param) override;
    int GetPushModeParam(PUSH_MODE_PARAM* param) override;
    uint32_t GetTickCount() override;
    int SetRecvTimeOut(uint32_t ms) override;
    uint32_t GetRecvTimeOut() override;
    int SetCapturePictureMode(uint32_t mode) override;
    int GetCapturePictureMode(uint32_t* mode) override;
    int SetNetworkEnvironment(uint32_t environment) override;
    int GetNetworkEnvironment(uint32_t* environment) override;
    uint32_t GetNetworkWaitTime() override;
    int EnableRelogon(uint32_t on) override;
    int IsRelogonEnabled() override;
    int SetShowMode(uint32_t mode, uint32_t colourKey) override;
    int GetShowMode(uint32_t* mode, uint32_t* colourKey) override;
    int SetAudioShareMode(uint32_t mode) override;
    int CheckAudioShareMode() override;
    int SetVidcorePath(const char* path) override;
    const char* GetVidcorePath() override;
    int SetBoxlinkPath(const char* path) override;
    const char* GetBoxlinkPath() override;
    int SetRemuxlibPath(const char* path) override;
    const char* GetRemuxlibPath() override;
    int SetRelaytapPath(const char* path) override;
    const char* GetRelaytapPath() override;
    int SetFlowguardPath(const char* path) override;
    const char* GetFlowguardPath() override;
    void* LoadComponentLib(uint32_t component) override;
    uint32_t GetSDKVersion() override;
    int CheckInit() override;
    int XorWithRuntimeKey(const uint8_t* in, uint8_t* out, uint32_t length) override;
    const char* GetDeviceTypeName(uint32_t type) override;
    int32_t GetInitCount() override;
    int SetUpgradeType(uint32_t type) override;
    uint32_t GetUpgradeType() override;
    int ResetSettings() override;
    uint8_t GetTalkAudioTypeSwitch() override;
    int SetTcpPortRange(uint16_t low, uint16_t high) override;
    int GetTcpPortRange(uint16_t* low, uint16_t* high) override;
    int SetUdpPortRange(uint16_t low, uint16_t high) override;
    int GetUdpPortRange(uint16_t* low, uint16_t* high) override;
    int CreateTcpPortPool() override;
    int DestroyTcpPortPool() override;
    uint16_t GetTcpPort(int family) override;
    int ReleaseTcpPort(uint32_t port) override;
    int CreateUdpPortPool() override;
    int DestroyUdpPortPool() override;
    uint16_t GetUdpPort(int family) override;
    int ReleaseUdpPort(uint32_t port) override;
    uint32_t GetCommandTimeout(uint32_t command) override;
    uint32_t GetNetworkWaitFactor() override;
    uint32_t GetKeepAlivePeriod() override;
    uint32_t GetKeepAliveFailCount() override;
    int SetKeepAlive(uint32_t periodMs, uint32_t failCount) override;

    // The default file name of a component ("libRemuxlib.so").
    static const char* DefaultComponentName(uint32_t component);

private:
    // A copy would split the settings, the start count and the port pools between two objects, so
    // copying is ruled out.
    GlobalCtrlInstance(const GlobalCtrlInstance&) = delete;
    GlobalCtrlInstance& operator=(const GlobalCtrlInstance&) = delete;

    int SetComponentPath(uint32_t component, const char* path);
    const char* GetComponentPath(uint32_t component);
    void SetDefaultComponentPaths();
    void* LoadFromOwnFolder(const char* name);
    int SetPortRangeCfg(bool tcp, const LOCAL_CFG_PORT_RANGE* range);
    void UndoFailedStart();
    // Static so that its address is a plain function pointer, which InitSDK can hand to
    // StartLogTimeThread without an object.
    static uint32_t ReleasePeriodForLog();

    // Starts not yet matched by a stop. InitSDK adds one and FiniSDK takes one away, both under
    // m_startLock. At 0 the next start builds the shared parts; at 1 the next stop tears them
    // down.
    std::atomic<int32_t> m_nInitCount;
    std::atomic<uint32_t> m_nIPv4Index;
    std::atomic<uint32_t> m_nIPv6Index;
    std::atomic<uint32_t> m_nBindLocalIP;
    // SetPortRangeCfg stores 1 here after the pool was created and 0 before it is destroyed; the
    // UDP flag below works the same way.
    std::atomic<uint32_t> m_nTcpPoolOn;
    std::atomic<uint32_t> m_nUdpPoolOn;
    std::atomic<uint32_t> m_nIPv6Chosen;
    LOCAL_IPV4_ENTRY m_struIPv4[kTableSize];
    LOCAL_IPV6_ENTRY m_struIPv6[kTableSize];
    std::atomic<uint32_t> m_nReconnect;
    std::atomic<uint32_t> m_nReconnectInterval;
    std::atomic<uint32_t> m_nConnectTimeout;
    std::atomic<uint32_t> m_nConnectTries;
    std::atomic<uint32_t> m_nRecvTimeout;
    std::atomic<uint32_t> m_nCapturePictureMode;
    std::atomic<uint32_t> m_nNetworkEnvironment;
    std::atomic<uint32_t> m_nRelogon;
    std::atomic<uint32_t> m_nShowMode;
    std::atomic<uint32_t> m_nShowColourKey;
    std::atomic<uint32_t> m_nAudioShareMode;
    // One row per component, indexed by the component number; the terminating zero counts towards
    // the row's 260 bytes.
    char m_szComponentPath[COMPONENT_COUNT][kPathSize];
    // Held by InitSDK and FiniSDK over the whole build-up or tear-down, so a second caller waits
    // until the first has finished and then sees the final count.
    CXrtMutex m_startLock;
    CXrtMutex m_addrLock;
    CXrtMutex m_pathLock;  // the six component paths
    CXrtMutex m_cfgLock;   // the records below that are copied whole
    PUSH_MODE_PARAM m_struPushMode;
    std::atomic<uint8_t> m_byUpgradeType;
    // The typed records for ability parse, talk mode, ability version and login key are parts of
    // this one record. A typed set therefore shows in the next whole get, and a whole set
    // overwrites all four parts.
    SDK_LOCAL_CONFIG m_struLocalConfig;
    // Raw bytes, copied in and out with the size of LOCAL_CFG_RTSP, so that struct must not grow
    // beyond 128 bytes.
    uint8_t m_byRtspBlock[128];
    std::atomic<uint16_t> m_wTcpLow;
    std::atomic<uint16_t> m_wTcpHigh;
    std::atomic<uint16_t> m_wUdpLow;
    std::atomic<uint16_t> m_wUdpHigh;
    std::atomic<uint32_t> m_nLocalCfgValue;
    std::atomic<uint32_t> m_nPoolUnitSize;
    std::atomic<uint32_t> m_nPoolGrowth;
    std::atomic<uint32_t> m_nPoolReleasePeriod;
    std::atomic<uint32_t> m_nKeepAliveFailCount;
    std::atomic<uint32_t> m_nKeepAlivePeriod;
    // The four time-outs arrive together in one record, each at most 3000000, with 0 allowed.
    // GetCommandTimeout picks one of them by command number.
    std::atomic<uint32_t> m_nPreviewTimeout;
    std::atomic<uint32_t> m_nAlarmTimeout;
    std::atomic<uint32_t> m_nPlaybackTimeout;
    std::atomic<uint32_t> m_nOtherTimeout;
    // One byte wide, and a set raises smaller values to 100, so a configured count lies between
    // 100 and 255.
    std::atomic<uint8_t> m_byEntryCount;
    std::atomic<int64_t> m_nLastRefreshUs;
    std::atomic<uint8_t> m_byRefreshed;
    std::atomic<uint8_t> m_byVersionLogged;
    CPortPool m_tcpPortPool;
    CPortPool m_udpPortPool;
};
