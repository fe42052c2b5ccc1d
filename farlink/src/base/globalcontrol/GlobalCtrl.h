// Farlink's process-wide state: the counted start and stop, every setting and
// time-out, the local addresses, the component paths, the SDK local
// configuration and the port pools. Everything reaches it through GetGlobalCtrl.
#pragma once

#include <cstdint>

#include "FarlinkApi.h"

// The push-mode record; only its first two bytes are ever set.
struct PUSH_MODE_PARAM {
    // Starts as 2 in GlobalCtrlInstance, with the rest of the record zero. The setter copies the
    // two mode bytes alone, so whatever a caller leaves in byRes is dropped.
    uint8_t byRecordMode;
    uint8_t byAlarmMode;
    uint8_t byRes[18];
};
// Pins two mode bytes plus 18 spare ones, so a new field must be taken out of byRes.
static_assert(sizeof(PUSH_MODE_PARAM) == 20, "push-mode record size");

// SDK_LOCAL_CONFIG, the local configuration types and their records are
// records of the public header.

// Component numbers of LoadComponentLib and the path setters.
enum {
    // These numbers index the default names and the stored paths, so they must run from 0 without
    // gaps and in the order of the name table.
    COMPONENT_VIDCORE = 0,
    COMPONENT_BOXLINK = 1,
    COMPONENT_REMUXLIB = 2,
    COMPONENT_RELAYTAP = 3,
    COMPONENT_FLOWGUARD = 4,
    COMPONENT_INTERVOX = 5,
    COMPONENT_COUNT = 6,
};

// Results are 0 for success and -1 for failure unless an operation says otherwise.
class GlobalCtrl {
public:
    virtual ~GlobalCtrl() {}
    virtual int InitSDK() = 0;
    virtual int FiniSDK() = 0;
    virtual int SetLastError(uint32_t code) = 0;
    virtual int GetLastError(uint32_t* code) = 0;
    virtual const char* GetErrorMsg(uint32_t* code) = 0;
    // Refreshes the address tables rather than returning an address; the getters below read what
    // it stored.
    virtual int GetLocalIP() = 0;
    virtual int ReservedSlot7() = 0;
    // The first part of the address is the top byte, whatever the machine's byte order.
    virtual int GetValidIPv4Addr(uint32_t* addr) = 0;
    virtual int GetValidIPString(char* text16) = 0;
    virtual int GetLocalMAC(uint8_t* mac6) = 0;
    virtual int GetValidIPv6Addr(uint8_t* addr16) = 0;
    // Answers 0 for on and -1 for off, whereas the two pool questions below answer 1 or 0; do not
    // test them alike.
    virtual int IsBindLocalIP() = 0;
    virtual int IsTcpPortPoolEnabled() = 0;
    virtual int IsUdpPortPoolEnabled() = 0;
    // The list needs a row for every table entry, not just for the addresses expected. count and
    // bind may be null.
    virtual int GetLocalIPList(char (*list)[16], uint32_t* count, uint32_t* bind) = 0;
    // The index is a row of GetLocalIPList. A refresh may put another address in that row, so list
    // and choose close together.
    virtual int SetValidIP(uint32_t index, uint32_t bind) = 0;
    virtual int GetLocalIPv6List(uint8_t (*list)[16], uint32_t* count, uint32_t* bind) = 0;
    virtual int SetValidIPv6(uint32_t index, uint32_t bind) = 0;
    virtual int SetReconnect(uint32_t on, uint32_t intervalMs) = 0;
    virtual int GetReconnect(uint32_t* on, uint32_t* intervalMs) = 0;
    virtual int SetSDKLocalConfig(const SDK_LOCAL_CONFIG* config) = 0;
    virtual int GetSDKLocalConfig(SDK_LOCAL_CONFIG* config) = 0;
    virtual int SetSDKLocalCfg(uint32_t type, const void* record) = 0;
    virtual int GetSDKLocalCfg(uint32_t type, void* record) = 0;
    virtual uint32_t GetLocalCfgValue() = 0;
    virtual uint32_t GetMemPoolUnitSize() = 0;
    virtual uint32_t GetMemPoolGrowth() = 0;
    virtual uint32_t GetMemReleasePeriod() = 0;
    virtual uint32_t GetCfgEntryCount() = 0;
    virtual int SetConnectTime(uint32_t timeoutMs, uint32_t tries) = 0;
    virtual int GetConnectTime(uint32_t* timeoutMs, uint32_t* tries) = 0;
    virtual int SetPushModeParam(PUSH_MODE_PARAM param) = 0;
    virtual int GetPushModeParam(PUSH_MODE_PARAM* param) = 0;
    virtual uint32_t GetTickCount() = 0;
    virtual int SetRecvTimeOut(uint32_t ms) = 0;
    virtual uint32_t GetRecvTimeOut() = 0;
    virtual int SetCapturePictureMode(uint32_t mode) = 0;
    virtual int GetCapturePictureMode(uint32_t* mode) = 0;
    virtual int SetNetworkEnvironment(uint32_t environment) = 0;
    virtual int GetNetworkEnvironment(uint32_t* environment) = 0;
    virtual uint32_t GetNetworkWaitTime() = 0;
    virtual int EnableRelogon(uint32_t on) = 0;
    // Also 0 for on and -1 for off, so a plain truth test reads it backwards.
    virtual int IsRelogonEnabled() = 0;
    virtual int SetShowMode(uint32_t mode, uint32_t colourKey) = 0;
    virtual int GetShowMode(uint32_t* mode, uint32_t* colourKey) = 0;
    virtual int SetAudioShareMode(uint32_t mode) = 0;
    virtual int CheckAudioShareMode() = 0;
    virtual int SetVidcorePath(const char* path) = 0;
    // The text lies in storage of the calling thread, and that thread's next call for the same
    // path overwrites it. Another thread must be given a copy.
    virtual const char* GetVidcorePath() = 0;
    virtual int SetBoxlinkPath(const char* path) = 0;
    virtual const char* GetBoxlinkPath() = 0;
    virtual int SetRemuxlibPath(const char* path) = 0;
    virtual const char* GetRemuxlibPath() = 0;
    virtual int SetRelaytapPath(const char* path) = 0;
    virtual const char* GetRelaytapPath() = 0;
    virtual int SetFlowguardPath(const char* path) = 0;
    virtual const char* GetFlowguardPath() = 0;
    virtual void* LoadComponentLib(uint32_t component) = 0;
    virtual uint32_t GetSDKVersion() = 0;
    virtual int CheckInit() = 0;
    virtual int XorWithRuntimeKey(const uint8_t* in, uint8_t* out, uint32_t length) = 0;
    virtual const char* GetDeviceTypeName(uint32_t type) = 0;
    virtual int32_t GetInitCount() = 0;
    // Takes 0 to 2. A larger type gives -1 and leaves the last error number as it was.
    virtual int SetUpgradeType(uint32_t type) = 0;
    virtual uint32_t GetUpgradeType() = 0;
    // Restores the address choice, switches and time-outs, but not the port ranges, component
    // paths, keep-alive values, upgrade type or push mode.
    virtual int ResetSettings() = 0;
    virtual uint8_t GetTalkAudioTypeSwitch() = 0;
    virtual int SetTcpPortRange(uint16_t low, uint16_t high) = 0;
    virtual int GetTcpPortRange(uint16_t* low, uint16_t* high) = 0;
    virtual int SetUdpPortRange(uint16_t low, uint16_t high) = 0;
    virtual int GetUdpPortRange(uint16_t* low, uint16_t* high) = 0;
    // Fails while either end of the port range is 0, so the range has to be set first.
    virtual int CreateTcpPortPool() = 0;
    virtual int DestroyTcpPortPool() = 0;
    virtual uint16_t GetTcpPort(int family) = 0;
    virtual int ReleaseTcpPort(uint32_t port) = 0;
    virtual int CreateUdpPortPool() = 0;
    virtual int DestroyUdpPortPool() = 0;
    virtual uint16_t GetUdpPort(int family) = 0;
    virtual int ReleaseUdpPort(uint32_t port) = 0;
    virtual uint32_t GetCommandTimeout(uint32_t command) = 0;
    virtual uint32_t GetNetworkWaitFactor() = 0;
    virtual uint32_t GetKeepAlivePeriod() = 0;
    virtual uint32_t GetKeepAliveFailCount() = 0;
    virtual int SetKeepAlive(uint32_t periodMs, uint32_t failCount) = 0;
};

// Never null: the one instance is built on first use and belongs to the process, so callers must
// not delete it.
GlobalCtrl* GetGlobalCtrl();
