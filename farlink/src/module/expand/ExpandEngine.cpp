#include "module/expand/ExpandEngine.h"

#include <cstdlib>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"

namespace {

const uint32_t kExpandCommand = 0x111115;
const uint32_t kExpandBufferSize = 4096;

using ExpandModule = CBaseModule<CExpandSession, ModuleParams::Expand.id, CExpandSession, ModuleParams::Expand.cap>;

const STATUS_WORD_RULES kExpandRules = {"WaitForExpandFiniThread", nullptr, nullptr, 0};

struct InitExpandModule {
    InitExpandModule()
    {
        ExpandModule::InitModule();
        CExpandSession::CreatePool(ModuleParams::Expand.chunk, ModuleParams::Expand.poolMax);
    }
    ~InitExpandModule()
    {
        CExpandSession::DestroyPool();
        ExpandModule::FiniModule();
    }
} g_initExpandModule;

} // namespace

CExpandSession::CExpandSession() : m_job(kExpandRules) {}

CExpandSession::~CExpandSession()
{
    std::free(m_buffer);
}

int CExpandSession::ExpandInit(int32_t index)
{
    m_index = index;
    if (m_job.Init(index) != 0) {
        return -1;
    }
    m_buffer = static_cast<uint8_t*>(std::calloc(1, kExpandBufferSize));
    if (m_buffer == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ExpandInit alloc memory failed!");
        m_job.Fini();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

int CExpandSession::ExpandStart(const EXPAND_START* record)
{
    m_value = record->dwValue;
    wire::PutBe32(m_buffer, m_value);
    return m_job.Start(ModuleParams::Expand.id, record->lUserID, kExpandCommand, m_buffer, 4);
}

int CExpandSession::Stop()
{
    return m_job.Stop(ModuleParams::Expand.id);
}

int CExpandSession::Fini()
{
    m_job.Fini();
    std::free(m_buffer);
    m_buffer = nullptr;
    return 0;
}

int CExpandEngine::Init() { return EngineInit(); }

int CExpandEngine::Fini() { return 0; }

int CExpandEngine::ExpandDisk(const EXPAND_START* record, uint32_t length, int32_t* handle)
{
    if (handle == nullptr || record == nullptr || length < sizeof(EXPAND_START)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckEngineInitState() != 0) {
        return -1;
    }
    return StartSession(
        record->lUserID, handle, [](CExpandSession* s, int32_t index) { return s->ExpandInit(index); },
        [record](CExpandSession* s, int32_t) { return s->ExpandStart(record); });
}

int CExpandEngine::CloseExpandHandle(int32_t handle) { return ModuleStop(handle); }

int CExpandEngine::GetExpandProgress(int32_t handle, uint32_t* progress)
{
    if (progress == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    XRT_MutexLock(SlotLock(handle));
    CExpandSession* s = GetSession(handle);
    if (s != nullptr) {
        *progress = s->Progress();
    } else {
        SetLastErrorNumber(FLK_ERR_ORDER);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return s != nullptr ? 0 : -1;
}

CExpandEngine* GetExpandEngineInstance()
{
    static CExpandEngine s_engine;
    return &s_engine;
}
