#include "module/emailtest/EmailTestEngine.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

const uint32_t kEmailTestCommand = 0x111081;
const uint32_t kEmailTestLost = 0x8013;
const uint32_t kEmailTestFailed = 500;

using EmailTestModule = CBaseModule<CEmailTestSession, ModuleParams::EmailTest.id, CEmailTestSession,
                                    ModuleParams::EmailTest.cap>;

bool EmailTestEnds(uint32_t status)
{
    return status == 100 || status == 500;
}

const STATUS_WORD_RULES kEmailTestRules = {"WaitForEmailTestFiniThread", &EmailTestEnds, nullptr, kEmailTestLost};

struct InitEmailTestModule {
    InitEmailTestModule()
    {
        EmailTestModule::InitModule();
        CEmailTestSession::CreatePool(ModuleParams::EmailTest.chunk, ModuleParams::EmailTest.poolMax);
    }
    ~InitEmailTestModule()
    {
        CEmailTestSession::DestroyPool();
        EmailTestModule::FiniModule();
    }
} g_initEmailTestModule;

} // namespace

CEmailTestSession::CEmailTestSession() : m_job(kEmailTestRules) {}

int CEmailTestSession::EmailTestInit(int32_t index)
{
    m_index = index;
    return m_job.Init(index);
}

int CEmailTestSession::EmailTestStart(int32_t user)
{
    if (m_job.Start(ModuleParams::EmailTest.id, user, kEmailTestCommand, nullptr, 0) != 0) {
        m_job.SetStatus(kEmailTestFailed);
        return -1;
    }
    return 0;
}

int CEmailTestSession::Stop()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "StopEmailTest  m_hWaitThread = %d", m_index);
    return m_job.Stop(ModuleParams::EmailTest.id);
}

int CEmailTestSession::Fini()
{
    m_job.Fini();
    return 0;
}

int CEmailTestEngine::Init() { return EngineInit(); }

int CEmailTestEngine::Fini() { return 0; }

int CEmailTestEngine::StartEmailTest(int32_t user, int32_t* handle)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckEngineInitState() != 0) {
        return -1;
    }
    return StartSession(
        user, handle, [](CEmailTestSession* s, int32_t index) { return s->EmailTestInit(index); },
        [user](CEmailTestSession* s, int32_t) { return s->EmailTestStart(user); });
}

int CEmailTestEngine::StopEmailTest(int32_t handle) { return ModuleStop(handle); }

int CEmailTestEngine::GetEmailTestProgress(int32_t handle, uint32_t* progress)
{
    if (progress == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    XRT_MutexLock(SlotLock(handle));
    CEmailTestSession* s = GetSession(handle);
    if (s != nullptr) {
        *progress = s->Progress();
    } else {
        SetLastErrorNumber(FLK_ERR_ORDER);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return s != nullptr ? 0 : -1;
}

CEmailTestEngine* GetEmailTestEngineInstance()
{
    static CEmailTestEngine s_engine;
    return &s_engine;
}
