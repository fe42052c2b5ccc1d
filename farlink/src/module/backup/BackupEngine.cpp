/*
 * Sends the device one backup condition as a command and lets the caller poll the status word that
 * comes back. A record is checked for type, size and time range before a session is started; the
 * session then converts it into a wire body and hands that to a CStatusWordJob, through which
 * Stop, Progress and Fini also work. BackupInit must come before BackupStart and Fini last, since
 * the first allocates the body buffer, the second fills it and the last frees it.
 */
#include "module/backup/BackupEngine.h"

#include <cstdlib>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/TimeCheck.h"
#include "base/sdklog/SdkLog.h"
#include "module/backup/BackupCondition.h"

namespace {

// Allocated in BackupInit, before the type is known, so this one size has to hold the wire body of
// every type.
const uint32_t kBackupBodySize = 10240;
const uint32_t kBackupLost = 0x8014;

using BackupModule = CBaseModule<CBackupSession, ModuleParams::Backup.id, CBackupSession, ModuleParams::Backup.cap>;

bool BackupEnds(uint32_t status)
{
    return status == 100 || status == 101 || (status >= 400 && status <= 600);
}

const STATUS_WORD_RULES kBackupRules = {"WaitForBackupFiniThread", &BackupEnds, nullptr, kBackupLost};

const CModuleLoad<BackupModule, CBackupSession> g_initBackupModule(ModuleParams::Backup);

// The checks made before anything is allocated: the size of the type, and the
// time range of a backup by time.
int CheckBackupRecord(const uint8_t* record, uint32_t size, uint32_t type)
{
    const BACKUP_TYPE_INFO* info = GetBackupTypeInfo(type);
    // The null test on info stands before info->apiSize is read. The size must match exactly,
    // because the copy below and the later conversion read the condition without a length of their
    // own.
    if (record == nullptr || info == nullptr || size != kBackupRecordHead + info->apiSize) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "backup condition refused, type[%u] size[%u]", type, size);
        return -1;
    }
    if (type == 2) {
        // Copied out because a byte pointer promises no alignment for the struct.
        FLK_BACKUP_BYTIME_COND c;
        std::memcpy(&c, record + kBackupRecordHead, sizeof c);
        if (CheckTimeRange(&c.struStartTime, &c.struStopTime) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "backup by time: bad time range");
            return -1;
        }
    }
    return 0;
}

} // namespace

CBackupSession::CBackupSession() : m_job(kBackupRules) {}

CBackupSession::~CBackupSession()
{
    std::free(m_body);
}

int CBackupSession::BackupInit(int32_t index)
{
    m_index = index;
    if (m_job.Init(index) != 0) {
        return -1;
    }
    m_body = static_cast<uint8_t*>(std::calloc(1, kBackupBodySize));
    if (m_body == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "BackupInit alloc memory failed!");
        // The job is already initialised at this point, so it is undone before the failure is
        // returned.
        m_job.Fini();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

// Needs a type that GetBackupTypeInfo knows and a record of at least four bytes, since both are
// used before the size test; Backup ensures this through CheckBackupRecord.
int CBackupSession::BackupStart(const uint8_t* record, uint32_t size, uint32_t type)
{
    const BACKUP_TYPE_INFO* info = GetBackupTypeInfo(type);
    int32_t user = -1;
    std::memcpy(&user, record, 4);
    m_type = type;
    m_command = info->command;
    m_bodyLength = info->wireSize;
    if (size != kBackupRecordHead + info->apiSize ||
        ConvertBackupCondition(type, record + kBackupRecordHead, m_body) != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return m_job.Start(ModuleParams::Backup.id, user, m_command, m_body, m_bodyLength);
}

int CBackupSession::Stop()
{
    return m_job.Stop(ModuleParams::Backup.id);
}

int CBackupSession::Fini()
{
    // The job ends first because it was started with a pointer to the body. Setting the pointer to
    // null keeps the destructor from freeing the buffer a second time.
    m_job.Fini();
    std::free(m_body);
    m_body = nullptr;
    return 0;
}

int CBackupEngine::Init() { return EngineInit(); }

int CBackupEngine::Fini() { return 0; }

int CBackupEngine::Backup(const void* record, uint32_t size, uint32_t type, int32_t* handle)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckEngineInitState() != 0) {
        return -1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    if (CheckBackupRecord(bytes, size, type) != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        *handle = -1;
        return -1;
    }
    int32_t user = -1;
    std::memcpy(&user, bytes, 4);
    return StartSession(
        user, handle, [](CBackupSession* s, int32_t index) { return s->BackupInit(index); },
        [=](CBackupSession* s, int32_t) { return s->BackupStart(bytes, size, type); });
}

int CBackupEngine::StopBackup(int32_t handle) { return ModuleStop(handle); }

int CBackupEngine::GetBackupProgress(int32_t handle, uint32_t* status)
{
    if (status == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return ReadSession(handle, [status](CBackupSession* s) { *status = s->Progress(); });
}

CBackupEngine* GetBackupEngineInstance()
{
    static CBackupEngine s_engine;
    return &s_engine;
}
