// Backup (module 13): the device copies recordings or pictures to its own
// backup medium. The client sends one condition and then only reads the
// device's status words; 100, 101 and 400..600 end the backup.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "base/baseengine/StatusWordJob.h"

// The record the engine takes: the user, then the caller's condition of the
// type's API size.
const uint32_t kBackupRecordHead = 4;

class CBackupSession : public CBaseSession<CBackupSession>, public CPooledSession<CBackupSession> {
public:
    CBackupSession();
    ~CBackupSession() override;
    int32_t GetUserID() override { return m_job.User(); }
    int Stop() override;
    int Fini() override;

    int BackupInit(int32_t index);
    int BackupStart(const uint8_t* record, uint32_t size, uint32_t type);
    uint32_t Progress() const { return m_job.Status(); }

private:
    int32_t m_index = -1;
    CStatusWordJob m_job;
    uint32_t m_command = 0;
    uint32_t m_bodyLength = 0;
    uint8_t* m_body = nullptr;  // 10240 bytes
    uint32_t m_type = 0;
};

class CBackupInterface {
public:
    virtual ~CBackupInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int Backup(const void* record, uint32_t size, uint32_t type, int32_t* handle) = 0;
    virtual int StopBackup(int32_t handle) = 0;
    virtual int GetBackupProgress(int32_t handle, uint32_t* status) = 0;
};

class CBackupEngine
    : public CBackupInterface,
      public CBaseModule<CBackupSession, ModuleParams::Backup.id, CBackupSession, ModuleParams::Backup.cap> {
public:
    int Init() override;
    int Fini() override;
    // A condition that is not exactly its type's API size, or of type 2 whose
    // stop time is before its start, gives 17 before any link is opened.
    int Backup(const void* record, uint32_t size, uint32_t type, int32_t* handle) override;
    int StopBackup(int32_t handle) override;
    int GetBackupProgress(int32_t handle, uint32_t* status) override;
};

CBackupEngine* GetBackupEngineInstance();
