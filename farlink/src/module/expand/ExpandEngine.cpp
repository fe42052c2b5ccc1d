/*
 * Runs disk expansion jobs and lets the application poll them. ExpandDisk checks the record and
 * passes two steps to the session start, ExpandInit for the slot index and ExpandStart for the
 * request. The session leaves the link and the status to m_job, so Stop, Fini and Progress only
 * forward to it.
 */
#include "module/expand/ExpandEngine.h"


#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

namespace {

const uint32_t kExpandCommand = 0x111115;

using ExpandModule = CBaseModule<CExpandSession, ModuleParams::Expand.id, CExpandSession, ModuleParams::Expand.cap>;

const STATUS_WORD_RULES kExpandRules = {"WaitForExpandFiniThread", nullptr, nullptr, 0};

const CModuleLoad<ExpandModule, CExpandSession> g_initExpandModule(ModuleParams::Expand);

} // namespace

CExpandSession::CExpandSession() : m_job(kExpandRules) {}

int CExpandSession::ExpandInit(int32_t index)
{
    m_index = index;
    return m_job.Init(index);
}

int CExpandSession::ExpandStart(const EXPAND_START* record)
{
    m_value = record->dwValue;
    // The value must be in the buffer before Start, which is given the buffer with a length of 4.
    // A value of 5 is stored as 00 00 00 05.
    wire::PutBe32(m_job.Buffer(), m_value);
    return m_job.Start(ModuleParams::Expand.id, record->lUserID, kExpandCommand, m_job.Buffer(), 4);
}

int CExpandSession::Stop()
{
    return m_job.Stop(ModuleParams::Expand.id);
}

int CExpandSession::Fini()
{
    m_job.Fini();
    return 0;
}

int CExpandEngine::Init() { return EngineInit(); }

int CExpandEngine::Fini() { return 0; }

int CExpandEngine::ExpandDisk(const EXPAND_START* record, uint32_t length, int32_t* handle)
{
    // A record longer than 8 bytes passes, a shorter one is refused before its fields are read.
    if (handle == nullptr || record == nullptr || length < sizeof(EXPAND_START)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartInitialisedSession(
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
    return ReadSession(handle, [progress](CExpandSession* s) { *progress = s->Progress(); });
}

CExpandEngine* GetExpandEngineInstance()
{
    static CExpandEngine s_engine;
    return &s_engine;
}
