// The instance, its defaults and the operations that only store or read a setting.
#include "base/globalcontrol/GlobalCtrlInstance.h"

#include <cstdio>
#include <cstring>

#include "base/DeviceProtocolValues.h"
#include "base/globalcontrol/DeviceTypeNames.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/SdkVersion.h"
#include "base/sdklog/LogModule.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtTimeScale.h"

namespace {

// Enough for settings that stand alone and publish no other data. It gives no order between two of
// them, so a value that must match another needs a lock, as the push mode has.
const std::memory_order kRelaxed = std::memory_order_relaxed;

// Milliseconds, like the other limits here.
const uint32_t kMinConnectTimeout = 300;
const uint32_t kMaxConnectTimeout = 75000;
const uint32_t kMinRecvTimeout = 1000;
// Both the default and the longest period SetKeepAlive accepts.
const uint32_t kDefaultKeepAlivePeriod = 120000;
const uint32_t kMinKeepAlivePeriod = 30000;

// Made at load, so that modules' static initialisers find it; the log module
// is made first so that it outlives the instance's last line.
GlobalCtrlInstance& Instance()
{
    // The language builds a local static once, on first use, even when several threads arrive
    // together. A static initialiser that runs before g_madeAtLoad therefore still gets a complete
    // instance.
    static GlobalCtrlInstance instance;
    return instance;
}

// The pointer itself does not matter; the call in its initialiser builds the instance.
GlobalCtrl* const g_madeAtLoad = GetGlobalCtrl();

}  // namespace

GlobalCtrl* GetGlobalCtrl()
{
    return &Instance();
}

GlobalCtrlInstance::GlobalCtrlInstance()
    : m_nInitCount(0),
      m_startLock(0),
      m_addrLock(0),
      m_pathLock(0),
      m_cfgLock(0),
      m_byUpgradeType(0),
      m_wTcpLow(0),
      m_wTcpHigh(0),
      m_wUdpLow(0),
      m_wUdpHigh(0),
      m_nLocalCfgValue(0),
      m_nPoolUnitSize(0x200000),
      m_nPoolGrowth(32),
      m_nPoolReleasePeriod(3600),
      m_nKeepAliveFailCount(1),
      m_nKeepAlivePeriod(kDefaultKeepAlivePeriod),
      m_nPreviewTimeout(0),
      m_nAlarmTimeout(0),
      m_nPlaybackTimeout(0),
      m_nOtherTimeout(0),
      m_byEntryCount(0),
      m_nLastRefreshUs(0),
      m_byRefreshed(0),
      m_byVersionLogged(0),
      m_tcpPortPool(CPortPool::kTcp),
      m_udpPortPool(CPortPool::kUdp)
{
    // Must stay inside the constructor: static objects are destroyed in the reverse of the order
    // in which their constructors finished, and the log module's finishes before this one does.
    GetLogModule();
    std::memset(m_struIPv4, 0, sizeof m_struIPv4);
    std::memset(m_struIPv6, 0, sizeof m_struIPv6);
    std::memset(m_szComponentPath, 0, sizeof m_szComponentPath);
    std::memset(&m_struPushMode, 0, sizeof m_struPushMode);
    m_struPushMode.byRecordMode = 2;
    std::memset(&m_struLocalConfig, 0, sizeof m_struLocalConfig);
    std::memset(m_byRtspBlock, 0, sizeof m_byRtspBlock);
    // Set here because ResetSettings puts back the show mode but not its colour key.
    m_nShowColourKey.store(0);
    // Gives the remaining switches and time-outs their first values, so those defaults are written
    // in one place. A new setting that ResetSettings does not cover needs its own value in this
    // constructor.
    ResetSettings();
}

// The pools are emptied while the log can still take lines, and the closing line is written last.
GlobalCtrlInstance::~GlobalCtrlInstance()
{
    LastErrorSlotDestroy();
    m_tcpPortPool.Destroy();
    m_udpPortPool.Destroy();
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "~GlobalCtrlInstance");
}

// Stores one value after another without a lock, so a thread reading meanwhile can see new values
// beside old ones.
int GlobalCtrlInstance::ResetSettings()
{
    m_nIPv4Index.store(0, kRelaxed);
    m_nIPv6Index.store(0, kRelaxed);
    m_nBindLocalIP.store(0, kRelaxed);
    // Clears the switch only; the pool object keeps its ports until it is destroyed.
    m_nTcpPoolOn.store(0, kRelaxed);
    m_nUdpPoolOn.store(0, kRelaxed);
    // Back to IPv4, so GetLocalMAC reads the first IPv4 entry again.
    m_nIPv6Chosen.store(0, kRelaxed);
    m_nReconnect.store(1, kRelaxed);
    m_nReconnectInterval.store(5000, kRelaxed);
    m_nConnectTimeout.store(3000, kRelaxed);
    m_nConnectTries.store(3, kRelaxed);
    m_nRecvTimeout.store(5000, kRelaxed);
    m_nCapturePictureMode.store(0, kRelaxed);
    m_nNetworkEnvironment.store(0, kRelaxed);
    m_nRelogon.store(1, kRelaxed);
    m_nShowMode.store(0, kRelaxed);
    m_nAudioShareMode.store(0, kRelaxed);
    return 0;
}

// ---- last error ----

int GlobalCtrlInstance::SetLastError(uint32_t code)
{
    SetLastErrorNumber(code);
    return 0;
}

int GlobalCtrlInstance::GetLastError(uint32_t* code)
{
    if (code != nullptr) {
        *code = GetLastErrorNumber();
    }
    return 0;
}

const char* GlobalCtrlInstance::GetErrorMsg(uint32_t* code)
{
    // The leading :: reaches the free function. Without it the name would find this method, which
    // would call itself without end.
    return ::GetErrorMsg(code);
}

// Does nothing, but it holds a place in the virtual table: taking it out would shift every later
// method for callers built against the old layout.
int GlobalCtrlInstance::ReservedSlot7()
{
    return 0;
}

// Records an error only on failure, so a passed check leaves an earlier error number readable.
int GlobalCtrlInstance::CheckInit()
{
    if (m_nInitCount.load() != 0) {
        return 0;
    }
    SetLastErrorNumber(FLK_ERR_NOT_INIT);
    return -1;
}

int32_t GlobalCtrlInstance::GetInitCount()
{
    return m_nInitCount.load();
}

// ---- reconnection, time-outs and switches ----

int GlobalCtrlInstance::SetReconnect(uint32_t on, uint32_t intervalMs)
{
    m_nReconnect.store(on, kRelaxed);
    m_nReconnectInterval.store(intervalMs, kRelaxed);
    return 0;
}

// Either pointer may be null when the caller wants only the other value; the paired getters below
// work the same way.
int GlobalCtrlInstance::GetReconnect(uint32_t* on, uint32_t* intervalMs)
{
    if (on != nullptr) {
        *on = m_nReconnect.load(kRelaxed);
    }
    if (intervalMs != nullptr) {
        *intervalMs = m_nReconnectInterval.load(kRelaxed);
    }
    return 0;
}

int GlobalCtrlInstance::SetConnectTime(uint32_t timeoutMs, uint32_t tries)
{
    // Out-of-range times are moved to the nearest limit and not refused: 100 becomes 300 and 90000
    // becomes 75000. The number of tries is stored as given, 0 included.
    if (timeoutMs < kMinConnectTimeout) {
        timeoutMs = kMinConnectTimeout;
    } else if (timeoutMs > kMaxConnectTimeout) {
        timeoutMs = kMaxConnectTimeout;
    }
    m_nConnectTimeout.store(timeoutMs, kRelaxed);
    m_nConnectTries.store(tries, kRelaxed);
    return 0;
}

int GlobalCtrlInstance::GetConnectTime(uint32_t* timeoutMs, uint32_t* tries)
{
    if (timeoutMs != nullptr) {
        *timeoutMs = m_nConnectTimeout.load(kRelaxed);
    }
    if (tries != nullptr) {
        *tries = m_nConnectTries.load(kRelaxed);
    }
    return 0;
}

int GlobalCtrlInstance::SetPushModeParam(PUSH_MODE_PARAM param)
{
    // The record is not atomic; the lock keeps the two bytes of one call together for
    // GetPushModeParam.
    CXrtMutexGuard guard(&m_cfgLock);
    m_struPushMode.byRecordMode = param.byRecordMode;
    m_struPushMode.byAlarmMode = param.byAlarmMode;
    return 0;
}

int GlobalCtrlInstance::GetPushModeParam(PUSH_MODE_PARAM* param)
{
    if (param != nullptr) {
        CXrtMutexGuard guard(&m_cfgLock);
        *param = m_struPushMode;
    }
    return 0;
}

uint32_t GlobalCtrlInstance::GetTickCount()
{
    return XRT_GetTickCount();
}

int GlobalCtrlInstance::SetRecvTimeOut(uint32_t ms)
{
    // A time of 500 is stored as 1000, and 0 as well, so 0 does not mean waiting for ever. There
    // is no upper limit here.
    m_nRecvTimeout.store(ms < kMinRecvTimeout ? kMinRecvTimeout : ms, kRelaxed);
    return 0;
}

uint32_t GlobalCtrlInstance::GetRecvTimeOut()
{
    return m_nRecvTimeout.load(kRelaxed);
}

int GlobalCtrlInstance::SetCapturePictureMode(uint32_t mode)
{
    m_nCapturePictureMode.store(mode, kRelaxed);
    return 0;
}

int GlobalCtrlInstance::GetCapturePictureMode(uint32_t* mode)
{
    if (mode != nullptr) {
        *mode = m_nCapturePictureMode.load(kRelaxed);
    }
    return 0;
}

int GlobalCtrlInstance::SetNetworkEnvironment(uint32_t environment)
{
    m_nNetworkEnvironment.store(environment, kRelaxed);
    return 0;
}

int GlobalCtrlInstance::GetNetworkEnvironment(uint32_t* environment)
{
    if (environment != nullptr) {
        *environment = m_nNetworkEnvironment.load(kRelaxed);
    }
    return 0;
}

uint32_t GlobalCtrlInstance::GetNetworkWaitFactor()
{
    // Environment 1 waits three times as long as any other value.
    return m_nNetworkEnvironment.load(kRelaxed) == 1 ? 18 : 6;
}

uint32_t GlobalCtrlInstance::GetNetworkWaitTime()
{
    // Worked out on each call, so a change of either setting counts at once: the default 5000 ms
    // gives 30000, or 90000 in environment 1.
    return GetRecvTimeOut() * GetNetworkWaitFactor();
}

int GlobalCtrlInstance::EnableRelogon(uint32_t on)
{
    m_nRelogon.store(on, kRelaxed);
    return 0;
}

int GlobalCtrlInstance::IsRelogonEnabled()
{
    return m_nRelogon.load(kRelaxed) != 0 ? 0 : -1;
}

int GlobalCtrlInstance::SetShowMode(uint32_t mode, uint32_t colourKey)
{
    m_nShowMode.store(mode, kRelaxed);
    m_nShowColourKey.store(colourKey, kRelaxed);
    return 0;
}

int GlobalCtrlInstance::GetShowMode(uint32_t* mode, uint32_t* colourKey)
{
    if (mode != nullptr) {
        *mode = m_nShowMode.load(kRelaxed);
    }
    if (colourKey != nullptr) {
        *colourKey = m_nShowColourKey.load(kRelaxed);
    }
    return 0;
}

int GlobalCtrlInstance::SetAudioShareMode(uint32_t mode)
{
    m_nAudioShareMode.store(mode, kRelaxed);
    return 0;
}

int GlobalCtrlInstance::CheckAudioShareMode()
{
    // Only mode 1 counts as sharing; SetAudioShareMode stores other numbers too, but they give -1
    // here.
    return m_nAudioShareMode.load(kRelaxed) == 1 ? 0 : -1;
}

int GlobalCtrlInstance::SetUpgradeType(uint32_t type)
{
    // Checked before the store because the field is one byte wide: 256 would otherwise be kept as
    // 0.
    if (type > 2) {
        return -1;
    }
    m_byUpgradeType.store(static_cast<uint8_t>(type), kRelaxed);
    return 0;
}

uint32_t GlobalCtrlInstance::GetUpgradeType()
{
    return m_byUpgradeType.load(kRelaxed);
}

uint32_t GlobalCtrlInstance::GetKeepAlivePeriod()
{
    return m_nKeepAlivePeriod.load(kRelaxed);
}

uint32_t GlobalCtrlInstance::GetKeepAliveFailCount()
{
    return m_nKeepAliveFailCount.load(kRelaxed);
}

int GlobalCtrlInstance::SetKeepAlive(uint32_t periodMs, uint32_t failCount)
{
    // 0 asks for the default. Otherwise 10000 becomes 30000, 60000 stays as it is and 200000
    // becomes 120000.
    if (periodMs == 0 || periodMs >= kDefaultKeepAlivePeriod) {
        periodMs = kDefaultKeepAlivePeriod;
    } else if (periodMs <= kMinKeepAlivePeriod) {
        periodMs = kMinKeepAlivePeriod;
    }
    m_nKeepAlivePeriod.store(periodMs, kRelaxed);
    // At least one failure is needed, so 0 is stored as 1.
    m_nKeepAliveFailCount.store(failCount == 0 ? 1 : failCount, kRelaxed);
    return 0;
}

uint32_t GlobalCtrlInstance::GetMemPoolUnitSize()
{
    return m_nPoolUnitSize.load(kRelaxed);
}

uint32_t GlobalCtrlInstance::GetMemPoolGrowth()
{
    return m_nPoolGrowth.load(kRelaxed);
}

uint32_t GlobalCtrlInstance::GetMemReleasePeriod()
{
    return m_nPoolReleasePeriod.load(kRelaxed);
}

// ---- version, names and the unnamed XOR ----

uint32_t GlobalCtrlInstance::GetSDKVersion()
{
    const uint32_t version = (FLK_SDK_VERSION_MAJOR << 24) | (FLK_SDK_VERSION_MINOR << 16) |
                             (FLK_SDK_VERSION_REVISION << 8) | FLK_SDK_VERSION_BUILD;
    if (m_byVersionLogged.load() == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "libfarlink.so V%d.%d.%d.%d built %s", FLK_SDK_VERSION_MAJOR,
                      FLK_SDK_VERSION_MINOR, FLK_SDK_VERSION_REVISION, FLK_SDK_VERSION_BUILD, __DATE__);
        // Logged again later only when this line did not get into the log.
        if (WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "version:%s", text) == 0) {
            m_byVersionLogged.store(1);
        }
    }
    return version;
}

// Each byte is read before its place is written, so in and out may be the same buffer. A length of
// 0 writes nothing and still succeeds.
int GlobalCtrlInstance::XorWithRuntimeKey(const uint8_t* in, uint8_t* out, uint32_t length)
{
    if (in == nullptr || out == nullptr) {
        return -1;
    }
    uint8_t key[16];
    devproto::BuildRuntimeKey(key);
    for (uint32_t i = 0; i < length; ++i) {
        // The key moves on by one byte for each block of 16: byte 15 uses key[15], byte 16 uses
        // key[1] and byte 31 uses key[0]. The other end needs this same rule, not a plain repeat
        // of the key.
        out[i] = in[i] ^ key[((i % 16) + (i / 16)) % 16];
    }
    // A plain memset of a buffer about to go out of scope may be optimised away; this call is not.
    explicit_bzero(key, sizeof key);
    return 0;
}

const char* GlobalCtrlInstance::GetDeviceTypeName(uint32_t type)
{
    return DeviceTypeName(type);
}

// ---- port ranges and pools ----

int GlobalCtrlInstance::SetTcpPortRange(uint16_t low, uint16_t high)
{
    // Only stores the range. CreateTcpPortPool reads it later, so a change does nothing until a
    // pool is created with it.
    m_wTcpLow.store(low, kRelaxed);
    m_wTcpHigh.store(high, kRelaxed);
    return 0;
}

int GlobalCtrlInstance::GetTcpPortRange(uint16_t* low, uint16_t* high)
{
    if (low != nullptr) {
        *low = m_wTcpLow.load(kRelaxed);
    }
    if (high != nullptr) {
        *high = m_wTcpHigh.load(kRelaxed);
    }
    return 0;
}

int GlobalCtrlInstance::SetUdpPortRange(uint16_t low, uint16_t high)
{
    m_wUdpLow.store(low, kRelaxed);
    m_wUdpHigh.store(high, kRelaxed);
    return 0;
}

int GlobalCtrlInstance::GetUdpPortRange(uint16_t* low, uint16_t* high)
{
    if (low != nullptr) {
        *low = m_wUdpLow.load(kRelaxed);
    }
    if (high != nullptr) {
        *high = m_wUdpHigh.load(kRelaxed);
    }
    return 0;
}

int GlobalCtrlInstance::CreateTcpPortPool()
{
    uint16_t low = m_wTcpLow.load(kRelaxed);
    uint16_t high = m_wTcpHigh.load(kRelaxed);
    // 0 stands for an end that was never set, as after construction. The order of the two ends is
    // not checked here; they go to the pool as they are.
    if (low == 0 || high == 0) {
        return -1;
    }
    return m_tcpPortPool.Create(low, high);
}

int GlobalCtrlInstance::DestroyTcpPortPool()
{
    // Leaves the stored range alone, so the pool can be created again without setting it.
    m_tcpPortPool.Destroy();
    return 0;
}

int GlobalCtrlInstance::CreateUdpPortPool()
{
    uint16_t low = m_wUdpLow.load(kRelaxed);
    uint16_t high = m_wUdpHigh.load(kRelaxed);
    // The same rule as for TCP, on a range of its own: setting one protocol's ports does not allow
    // the other's pool.
    if (low == 0 || high == 0) {
        return -1;
    }
    return m_udpPortPool.Create(low, high);
}

int GlobalCtrlInstance::DestroyUdpPortPool()
{
    m_udpPortPool.Destroy();
    return 0;
}

// Answers 0 for any number, so the result does not tell whether the port belonged to the pool.
int GlobalCtrlInstance::ReleaseTcpPort(uint32_t port)
{
    m_tcpPortPool.Release(port);
    return 0;
}

int GlobalCtrlInstance::ReleaseUdpPort(uint32_t port)
{
    m_udpPortPool.Release(port);
    return 0;
}

int GlobalCtrlInstance::IsTcpPortPoolEnabled()
{
    // Reports the switch and not whether a pool exists: creating or destroying the pool through
    // the methods above does not change it.
    return m_nTcpPoolOn.load(kRelaxed) != 0 ? 1 : 0;
}

int GlobalCtrlInstance::IsUdpPortPoolEnabled()
{
    return m_nUdpPoolOn.load(kRelaxed) != 0 ? 1 : 0;
}
