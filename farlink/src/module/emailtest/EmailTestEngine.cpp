/*
 * Runs the device's mail test as a module session. The engine checks the caller's pointers and
 * hands over to the module framework, which finds the session; the session passes nearly
 * everything to its CStatusWordJob. That job works by kEmailTestRules, and the progress a caller
 * reads is simply its latest status word.
 */
#include "module/emailtest/EmailTestEngine.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

const uint32_t kEmailTestCommand = 0x111081;
const uint32_t kEmailTestLost = 0x8013;
const uint32_t kEmailTestFailed = 500;

using EmailTestModule = CBaseModule<CEmailTestSession, ModuleParams::EmailTest.id, CEmailTestSession,
                                    ModuleParams::EmailTest.cap>;

// Tells the job which status words are final; other words leave the test going.
bool EmailTestEnds(uint32_t status)
{
    return status == 100 || status == 500;
}

const STATUS_WORD_RULES kEmailTestRules = {"WaitForEmailTestFiniThread", &EmailTestEnds, nullptr, kEmailTestLost};

// Static, so the module is set up when the library loads, before the engine can be used.
const CModuleLoad<EmailTestModule, CEmailTestSession> g_initEmailTestModule(ModuleParams::EmailTest);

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
        // Makes a failed start read as 500, the same final word as a failed test, instead of
        // whatever status the job had.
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
    // Two steps: the first prepares the job with its index, the second sends the command for the
    // user.
    return StartInitialisedSession(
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
    // The read goes through the framework by handle, so progress is written only from a session it
    // supplies.
    return ReadSession(handle, [progress](CEmailTestSession* s) { *progress = s->Progress(); });
}

// Created on the first call and shared by all callers, who must not delete it.
CEmailTestEngine* GetEmailTestEngineInstance()
{
    static CEmailTestEngine s_engine;
    return &s_engine;
}
