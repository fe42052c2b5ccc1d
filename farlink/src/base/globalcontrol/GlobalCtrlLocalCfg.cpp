// The SDK local configuration: the whole 512-byte record and the typed records
// 0..10, with the per-command time-outs of type 3.
#include "base/globalcontrol/GlobalCtrlInstance.h"

#include <cstring>

#include "base/crypto/LoginKey.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/PendingServices.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Inclusive limit: the check is for greater than, so 3000000 itself passes and 3000001 is refused.
const uint32_t kMaxCommandTimeout = 3000000;
const uint8_t kMinEntryCount = 100;
// The length given to SetLoginKeyRecord, so whoever passes a key record must supply at least this
// many bytes.
const uint32_t kLoginKeyRecordSize = 128;

// Records the error number and yields -1 in one step, so a refusal can be a single return
// statement.
int BadArgument()
{
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// Copied bytewise because the caller's record need not be aligned for a 4-byte read. The callers
// only compare the result with 0, so byte order does not matter.
uint32_t FirstWord(const uint8_t* record)
{
    uint32_t w;
    std::memcpy(&w, record, sizeof w);
    return w;
}

// A refused key record leaves the key in force; the caller hears of it as a bad argument.
int ApplyLoginKeyRecord(const uint8_t* record)
{
    if (SetLoginKeyRecord(record, kLoginKeyRecordSize) != 0) {
        return BadArgument();
    }
    return 0;
}

}  // namespace

// Stores the whole record first and then applies the key part. A null pointer gives -1 and leaves
// the last error number as it was.
int GlobalCtrlInstance::SetSDKLocalConfig(const SDK_LOCAL_CONFIG* config)
{
    if (config == nullptr) {
        return -1;
    }
    {
        // The inner block releases the lock before the key record is applied, so SetLoginKeyRecord
        // does not run under m_cfgLock. The key is then read from the caller's record, not from
        // the shared copy.
        CXrtMutexGuard guard(&m_cfgLock);
        m_struLocalConfig = *config;
    }
    // The copy stays even when the key record is refused.
    if (FirstWord(config->byLoginKeyRecord) != 0) {
        // Reached only when the first word of the key record is not 0; otherwise the key in force
        // stays and the call succeeds.
        return ApplyLoginKeyRecord(config->byLoginKeyRecord);
    }
    return 0;
}

// A null pointer is tolerated: nothing is written and the result is still 0.
int GlobalCtrlInstance::GetSDKLocalConfig(SDK_LOCAL_CONFIG* config)
{
    if (config != nullptr) {
        CXrtMutexGuard guard(&m_cfgLock);
        *config = m_struLocalConfig;
    }
    return 0;
}

// Turns a port range into a running pool or into no pool: check the range, store it, then create
// or destroy the pool and set the flag to match. The tcp argument selects the flag, the range and
// the pool together.
int GlobalCtrlInstance::SetPortRangeCfg(bool tcp, const LOCAL_CFG_PORT_RANGE* range)
{
    uint16_t low = range->wLowPort;
    uint16_t high = range->wHighPort;
    // Checked before anything is stored, so a refused range leaves the old one in place. 5000 to
    // 4000 and 0 to 4000 are refused; 5000 to 5000 passes as a single port, and 0 to 0 passes as
    // the request to switch the pool off.
    if (high < low || (low == 0 && high != 0)) {
        return BadArgument();
    }
    std::atomic<uint32_t>& on = tcp ? m_nTcpPoolOn : m_nUdpPoolOn;
    if (tcp) {
        // The range has to be stored first, because the create functions take no arguments and
        // cannot be given it directly.
        SetTcpPortRange(low, high);
    } else {
        SetUdpPortRange(low, high);
    }
    if (low == 0 && high == 0) {
        // Cleared before the pool goes, so a thread that reads the flag from here on no longer
        // takes the pool for enabled.
        on.store(0);
        if (tcp) {
            DestroyTcpPortPool();
        } else {
            DestroyUdpPortPool();
        }
        return 0;
    }
    if ((tcp ? CreateTcpPortPool() : CreateUdpPortPool()) != 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, tcp ? "CreateTcpPortPool failed" : "CreateUdpPortPool failed");
        return -1;
    }
    // Set only after creation succeeded, so a first-time setup does not announce a pool that is
    // still being built.
    on.store(1);
    return 0;
}

// Multi-field records are copied into a local struct before use, so the caller's buffer needs no
// particular alignment.
int GlobalCtrlInstance::SetSDKLocalCfg(uint32_t type, const void* record)
{
    if (record == nullptr) {
        return BadArgument();
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    switch (type) {
    case LOCAL_CFG_TYPE_TCP_PORT_RANGE:
    case LOCAL_CFG_TYPE_UDP_PORT_RANGE: {
        LOCAL_CFG_PORT_RANGE range;
        std::memcpy(&range, record, sizeof range);
        return SetPortRangeCfg(type == LOCAL_CFG_TYPE_TCP_PORT_RANGE, &range);
    }
    case LOCAL_CFG_TYPE_MEM_POOL: {
        LOCAL_CFG_MEM_POOL pool;
        std::memcpy(&pool, record, sizeof pool);
        m_nLocalCfgValue.store(pool.dwValue, std::memory_order_relaxed);
        m_nPoolReleasePeriod.store(pool.dwReleasePeriod, std::memory_order_relaxed);
        return 0;
    }
    case LOCAL_CFG_TYPE_TIMEOUTS: {
        LOCAL_CFG_TIMEOUTS t;
        std::memcpy(&t, record, sizeof t);
        // All four values are checked before the first store, so one bad value refuses the whole
        // record: 5000, 5000, 5000, 3000001 changes nothing.
        if (t.dwPreview > kMaxCommandTimeout || t.dwAlarm > kMaxCommandTimeout || t.dwPlayback > kMaxCommandTimeout ||
            t.dwOther > kMaxCommandTimeout) {
            return BadArgument();
        }
        m_nPreviewTimeout.store(t.dwPreview, std::memory_order_relaxed);
        m_nAlarmTimeout.store(t.dwAlarm, std::memory_order_relaxed);
        m_nPlaybackTimeout.store(t.dwPlayback, std::memory_order_relaxed);
        m_nOtherTimeout.store(t.dwOther, std::memory_order_relaxed);
        if (t.dwPreview != 0) {
            // A preview time-out of 0 is stored above but not passed on, so it does not touch the
            // receive time-out of the transport.
            CTransUnitMgr::SetRecvTimeout(t.dwPreview, false);
        }
        return 0;
    }
    case LOCAL_CFG_TYPE_ABILITY_PARSE:
    case LOCAL_CFG_TYPE_TALK_MODE:
    case LOCAL_CFG_TYPE_ABILITY_VERSION: {
        // Only the first byte of the record counts, and only 0 and 1 are accepted.
        if (bytes[0] > 1) {
            return BadArgument();
        }
        // These bytes lie inside the record that SetSDKLocalConfig replaces as a whole, hence the
        // same lock.
        CXrtMutexGuard guard(&m_cfgLock);
        if (type == LOCAL_CFG_TYPE_ABILITY_PARSE) {
            m_struLocalConfig.byEnableAbilityParse = bytes[0];
        } else if (type == LOCAL_CFG_TYPE_TALK_MODE) {
            m_struLocalConfig.byVoiceComMode = bytes[0];
        } else {
            m_struLocalConfig.byEnableAbilityVersion = bytes[0];
        }
        return 0;
    }
    case LOCAL_CFG_TYPE_LOGIN_KEY: {
        // An empty first word is an error here, whereas SetSDKLocalConfig takes it to mean that no
        // key came with the record.
        if (FirstWord(bytes) == 0) {
            return -1;
        }
        // The key is applied before it is copied, so a refused record does not reach
        // m_struLocalConfig by this path; SetSDKLocalConfig works in the opposite order.
        if (ApplyLoginKeyRecord(bytes) != 0) {
            return -1;
        }
        CXrtMutexGuard guard(&m_cfgLock);
        std::memcpy(m_struLocalConfig.byLoginKeyRecord, bytes, sizeof m_struLocalConfig.byLoginKeyRecord);
        return 0;
    }
    case LOCAL_CFG_TYPE_ENTRY_COUNT:
        // Small values are raised rather than refused: 50 becomes 100, while 180 stays 180.
        m_byEntryCount.store(bytes[0] < kMinEntryCount ? kMinEntryCount : bytes[0], std::memory_order_relaxed);
        return 0;
    case LOCAL_CFG_TYPE_RTSP: {
        CXrtMutexGuard guard(&m_cfgLock);
        std::memcpy(m_byRtspBlock, record, sizeof(LOCAL_CFG_RTSP));
        return 0;
    }
    case LOCAL_CFG_TYPE_KEEP_ALIVE: {
        LOCAL_CFG_KEEP_ALIVE k;
        std::memcpy(&k, record, sizeof k);
        SetKeepAlive(k.dwPeriod, k.dwFailCount);
        return 0;
    }
    default:
        return BadArgument();
    }
}

// Mirrors the set form: values are gathered in a local struct and copied out bytewise, so the
// caller's buffer may be unaligned.
int GlobalCtrlInstance::GetSDKLocalCfg(uint32_t type, void* record)
{
    if (record == nullptr) {
        return BadArgument();
    }
    uint8_t* bytes = static_cast<uint8_t*>(record);
    switch (type) {
    case LOCAL_CFG_TYPE_TCP_PORT_RANGE:
    case LOCAL_CFG_TYPE_UDP_PORT_RANGE: {
        LOCAL_CFG_PORT_RANGE range;
        if (type == LOCAL_CFG_TYPE_TCP_PORT_RANGE) {
            GetTcpPortRange(&range.wLowPort, &range.wHighPort);
        } else {
            GetUdpPortRange(&range.wLowPort, &range.wHighPort);
        }
        std::memcpy(record, &range, sizeof range);
        return 0;
    }
    case LOCAL_CFG_TYPE_MEM_POOL: {
        // The two words are loaded one after the other, so a set running at the same time can
        // produce one old and one new value.
        LOCAL_CFG_MEM_POOL pool = {m_nLocalCfgValue.load(std::memory_order_relaxed),
                                   m_nPoolReleasePeriod.load(std::memory_order_relaxed)};
        std::memcpy(record, &pool, sizeof pool);
        return 0;
    }
    case LOCAL_CFG_TYPE_TIMEOUTS: {
        LOCAL_CFG_TIMEOUTS t = {m_nPreviewTimeout.load(std::memory_order_relaxed),
                                m_nAlarmTimeout.load(std::memory_order_relaxed),
                                m_nPlaybackTimeout.load(std::memory_order_relaxed),
                                m_nOtherTimeout.load(std::memory_order_relaxed)};
        std::memcpy(record, &t, sizeof t);
        return 0;
    }
    case LOCAL_CFG_TYPE_ABILITY_PARSE:
    case LOCAL_CFG_TYPE_TALK_MODE:
    case LOCAL_CFG_TYPE_ABILITY_VERSION: {
        CXrtMutexGuard guard(&m_cfgLock);
        // Writes a single byte; the rest of the caller's record keeps its content.
        bytes[0] = type == LOCAL_CFG_TYPE_ABILITY_PARSE ? m_struLocalConfig.byEnableAbilityParse
                   : type == LOCAL_CFG_TYPE_TALK_MODE   ? m_struLocalConfig.byVoiceComMode
                                                   : m_struLocalConfig.byEnableAbilityVersion;
        return 0;
    }
    case LOCAL_CFG_TYPE_LOGIN_KEY: {
        CXrtMutexGuard guard(&m_cfgLock);
        // Returns the stored copy, which after SetSDKLocalConfig can be a record that was refused
        // as a key.
        std::memcpy(record, m_struLocalConfig.byLoginKeyRecord, sizeof m_struLocalConfig.byLoginKeyRecord);
        return 0;
    }
    case LOCAL_CFG_TYPE_RTSP: {
        CXrtMutexGuard guard(&m_cfgLock);
        std::memcpy(record, m_byRtspBlock, sizeof(LOCAL_CFG_RTSP));
        return 0;
    }
    case LOCAL_CFG_TYPE_KEEP_ALIVE: {
        LOCAL_CFG_KEEP_ALIVE k = {GetKeepAlivePeriod(), GetKeepAliveFailCount()};
        std::memcpy(record, &k, sizeof k);
        return 0;
    }
    default:  // type 7 has no get form
        return BadArgument();
    }
}

uint32_t GlobalCtrlInstance::GetLocalCfgValue()
{
    return m_nLocalCfgValue.load(std::memory_order_relaxed);
}

uint32_t GlobalCtrlInstance::GetCfgEntryCount()
{
    return m_byEntryCount.load(std::memory_order_relaxed);
}

// Reads the same byte that the talk mode record sets.
uint8_t GlobalCtrlInstance::GetTalkAudioTypeSwitch()
{
    CXrtMutexGuard guard(&m_cfgLock);
    return m_struLocalConfig.byVoiceComMode;
}

// Commands are matched one by one, not by range: 0x30101 gets the playback time-out, but 0x30100
// falls through to the general one. A new command uses the general time-out until it is listed
// here.
uint32_t GlobalCtrlInstance::GetCommandTimeout(uint32_t command)
{
    switch (command) {
    case 0x30000:
    case 0x30001:
    case 0x30002:
    case 0x30003:
    case 0x130000:
    case 0x130001:
    case 0x130002:
    case 0x130003:
    case 0x111273:
        return m_nPreviewTimeout.load(std::memory_order_relaxed);
    case 0x30400:
    case 0x111020:
        return m_nAlarmTimeout.load(std::memory_order_relaxed);
    case 0x30101:
    case 0x30102:
    case 0x30123:
    case 0x30124:
    case 0x11610A:
        return m_nPlaybackTimeout.load(std::memory_order_relaxed);
    default:
        return m_nOtherTimeout.load(std::memory_order_relaxed);
    }
}
