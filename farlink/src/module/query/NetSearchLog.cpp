#include "module/query/NetSearchLog.h"

#include <cstring>

#include "base/baseengine/ModuleTable.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/query/SearchStartInfo.h"

int CNetSearchLog::Stop()
{
    ResetLink();
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::SearchLog.id, m_user);
        m_moduleLinkAdded = false;
    }
    return 0;
}

int CNetSearchLog::SetSearchParam(int32_t user, int32_t index, uint32_t command, const void*, uint32_t)
{
    m_user = user;
    m_index = index;
    m_command = command;
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] log search command 0x%x is not known", index, command);
    SetLastErrorNumber(17);
    return -1;
}

int CNetSearchLog::GetNextRecord(void* record, uint32_t size, int32_t* code)
{
    if (record == nullptr || code == nullptr) {
        SetLastErrorNumber(17);
        return -1;
    }
    std::memset(record, 0, size);
    *code = AnswerWithoutRecord();
    return 0;
}
