#include "module/FastConfig/FastConfigEngine.h"

#include <cstdlib>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

const uint32_t kFastConfigCommand = 0x111106;
const uint32_t kFastConfigBufferSize = 4096;

using FastConfigModule = CBaseModule<CFastConfigSession, ModuleParams::FastConfig.id, CFastConfigSession,
                                     ModuleParams::FastConfig.cap>;

void OnFastConfigState(uint32_t state)
{
    if (state >= 400 && state <= 600) {
        SetLastErrorNumber(FLK_ERR_NO_PLAYBACK_FILE);
    }
}

const STATUS_WORD_RULES kFastConfigRules = {"WaitForFastConfigFiniThread", nullptr, &OnFastConfigState, 0};

struct InitFastConfigModule {
    InitFastConfigModule()
    {
        FastConfigModule::InitModule();
        CFastConfigSession::CreatePool(ModuleParams::FastConfig.chunk, ModuleParams::FastConfig.poolMax);
    }
    ~InitFastConfigModule()
    {
        CFastConfigSession::DestroyPool();
        FastConfigModule::FiniModule();
    }
} g_initFastConfigModule;

} // namespace

FAST_CONFIG_START MakeFastConfigStart(int32_t user, const char* name)
{
    FAST_CONFIG_START r;
    std::memset(&r, 0, sizeof r);
    r.lUserID = user;
    if (name != nullptr) {
        std::strncpy(r.sName, name, sizeof r.sName);
    }
    return r;
}

CFastConfigSession::CFastConfigSession() : m_job(kFastConfigRules) {}

CFastConfigSession::~CFastConfigSession()
{
    std::free(m_buffer);
}

int CFastConfigSession::InitSession(int32_t index)
{
    m_index = index;
    if (m_job.Init(index) != 0) {
        return -1;
    }
    m_buffer = static_cast<uint8_t*>(std::calloc(1, kFastConfigBufferSize));
    if (m_buffer == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ExpandInit alloc memory failed!");
        m_job.Fini();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

int CFastConfigSession::Start(const FAST_CONFIG_START* record)
{
    std::memcpy(m_buffer, record->sName, kFastConfigNameLength);
    m_requestLength = kFastConfigNameLength;
    return m_job.Start(ModuleParams::FastConfig.id, record->lUserID, kFastConfigCommand, m_buffer, m_requestLength);
}

int32_t CFastConfigSession::StatusCallBack(void* session, void* data, uint32_t length, uint32_t status)
{
    return static_cast<CFastConfigSession*>(session)->m_job.OnReceive(data, length, status);
}

int CFastConfigSession::Stop()
{
    return m_job.Stop(ModuleParams::FastConfig.id);
}

int CFastConfigSession::Fini()
{
    m_job.Fini();
    std::free(m_buffer);
    m_buffer = nullptr;
    return 0;
}

int CFastConfigEngine::Init() { return EngineInit(); }

int CFastConfigEngine::Fini() { return 0; }

int CFastConfigEngine::RaidFastConfig(const FAST_CONFIG_START* record, uint32_t length, int32_t* handle)
{
    if (handle == nullptr || record == nullptr || length < sizeof(FAST_CONFIG_START)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckEngineInitState() != 0) {
        return -1;
    }
    return StartSession(
        record->lUserID, handle, [](CFastConfigSession* s, int32_t index) { return s->InitSession(index); },
        [record](CFastConfigSession* s, int32_t) { return s->Start(record); });
}

int CFastConfigEngine::CloseFastConfig(int32_t handle) { return ModuleStop(handle); }

int CFastConfigEngine::FastConfigProcess(int32_t handle, uint32_t* state)
{
    if (state == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    XRT_MutexLock(SlotLock(handle));
    CFastConfigSession* s = GetSession(handle);
    const int rc = s != nullptr ? 0 : -1;
    if (s != nullptr) {
        *state = s->State();
    } else {
        SetLastErrorNumber(FLK_ERR_ORDER);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return rc;
}

CFastConfigEngine* GetFastConfigEngineInstance()
{
    static CFastConfigEngine s_engine;
    return &s_engine;
}
