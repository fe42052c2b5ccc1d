/*
 * Runs each disk-array job as a session wrapped around a status-word job. The engine checks the
 * caller's record, then takes a session through InitSession and Start; the job holds the request
 * buffer and the latest status word. Nothing is pushed to the application: FastConfigProcess reads
 * the word when asked, and CloseFastConfig stops the session by the handle the start gave.
 */
#include "module/FastConfig/FastConfigEngine.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"

namespace {

const uint32_t kFastConfigCommand = 0x111106;

using FastConfigModule = CBaseModule<CFastConfigSession, ModuleParams::FastConfig.id, CFastConfigSession,
                                     ModuleParams::FastConfig.cap>;

void OnFastConfigState(uint32_t state)
{
    // Both ends count: a status word of 400 or 600 sets the last error, 399 or 601 leaves it
    // alone.
    if (state >= 400 && state <= 600) {
        SetLastErrorNumber(FLK_ERR_NO_PLAYBACK_FILE);
    }
}

const STATUS_WORD_RULES kFastConfigRules = {"WaitForFastConfigFiniThread", nullptr, &OnFastConfigState, 0};

const CModuleLoad<FastConfigModule, CFastConfigSession> g_initFastConfigModule(ModuleParams::FastConfig);

} // namespace

FAST_CONFIG_START MakeFastConfigStart(int32_t user, const char* name)
{
    FAST_CONFIG_START r;
    std::memset(&r, 0, sizeof r);
    r.lUserID = user;
    if (name != nullptr) {
        // Pads a shorter name with zeros but writes no terminator after 16 characters, so sName
        // must be read by its length and not as a C string.
        std::strncpy(r.sName, name, sizeof r.sName);
    }
    return r;
}

CFastConfigSession::CFastConfigSession() : m_job(kFastConfigRules) {}

int CFastConfigSession::InitSession(int32_t index)
{
    m_index = index;
    return m_job.Init(index);
}

int CFastConfigSession::Start(const FAST_CONFIG_START* record)
{
    // Only the name goes into the request; the user id is passed beside it. The request is sent
    // from the job's own buffer, so it does not depend on the caller's record.
    std::memcpy(m_job.Buffer(), record->sName, kFastConfigNameLength);
    m_requestLength = kFastConfigNameLength;
    return m_job.Start(ModuleParams::FastConfig.id, record->lUserID, kFastConfigCommand, m_job.Buffer(),
                       m_requestLength);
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
    return 0;
}

int CFastConfigEngine::Init() { return EngineInit(); }

int CFastConfigEngine::Fini() { return 0; }

int CFastConfigEngine::RaidFastConfig(const FAST_CONFIG_START* record, uint32_t length, int32_t* handle)
{
    // A length above 20 passes and the excess is ignored.
    if (handle == nullptr || record == nullptr || length < sizeof(FAST_CONFIG_START)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartInitialisedSession(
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
    return ReadSession(handle, [state](CFastConfigSession* s) { *state = s->State(); });
}

CFastConfigEngine* GetFastConfigEngineInstance()
{
    static CFastConfigEngine s_engine;
    return &s_engine;
}
