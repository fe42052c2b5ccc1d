// Logging a user in again after the device has forgotten the session, without
// touching the user's entry otherwise.
#include <cstdlib>
#include <cstring>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/PendingServices.h"
#include "base/protocol/ShellExecuteCommand.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/Logonoff.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserTable.h"
#include "xrt/XrtBase.h"

namespace {

const uint32_t kExceptionReLogonBegins = 0x8040;
const uint32_t kExceptionReLogonDone = 0x8041;

// 0: the session works; 1: the device answered 30; -1: anything else.
int Probe(UserCtrl* users, int32_t userId)
{
    users->RefreshDevAddrByIndex(userId);
    SHORT_CMD_REQ req;
    std::memset(&req, 0, sizeof req);
    req.dwSize = sizeof req;
    req.struLinkParam.dwCommand = 0x10200;
    req.struLinkParam.iSocket = -1;
    req.struLinkParam.dwUserID = users->GetDevUserIDByIndex(userId);
    req.struLinkParam.dwDevVersion = users->GetDevVersionByIndex(userId);
    users->GetDevAddrByIndex(userId, &req.struLinkParam.struDevAddr);
    uint32_t tries = 0;
    GetGlobalCtrl()->GetConnectTime(&req.struLinkParam.dwConnectTimeout, &tries);
    int r = ShellExecuteCommand::CreateCommandInstance(&req);
    // A body the device adds goes into a buffer of the link's, which nobody reads.
    std::free(req.struRecvBuf.pBuf);
    if (r == 0) {
        return 0;
    }
    return req.struRecvBuf.nDvrStatus == 30 ? 1 : -1;
}

int LogonAgain(UserCtrl* users, int32_t userId)
{
    USER_LOGIN_DATA data;
    if (users->GetUserDataByIndexValid(userId, &data) != 0) {
        return -1;
    }
    FLK_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    uint32_t session = 0;
    uint32_t version = 0;
    LOGIN_STREAM_PROTOCOL stream = {0, 0};
    int r = LogonDev(&data.struDevAddr, data.sUserName, data.sPassword, &info, &session, &version, &stream);
    DEVICE_SUMMARY summary = data.struSummary;
    explicit_bzero(&data, sizeof data);
    if (r != 0) {
        return -1;
    }
    // A logout while the login ran freed the entry: nothing is stored in it. The
    // table lock keeps the logout out between the test and the stores.
    XRT_MutexLock(&usertable::g_tableLock);
    bool inUse = usertable::InUse(userId);
    if (inUse) {
        users->SetDevUserIDByIndex(userId, session);
        users->SetDevVersionByIndex(userId, version);
        users->SetStreamProtocolByIndex(userId, stream.dwStreamProtocol);
    }
    XRT_MutexUnlock(&usertable::g_tableLock);
    if (!inUse) {
        return -1;
    }
    // The ability query talks to the device: no table lock over it.
    SetDeviceAbilityVersion(userId, &info);
    FillDevSummary(&info, &summary);
    XRT_MutexLock(&usertable::g_tableLock);
    inUse = usertable::InUse(userId);
    if (inUse) {
        users->SetDevSummaryByIndex(userId, &summary);
    }
    XRT_MutexUnlock(&usertable::g_tableLock);
    return inUse ? 0 : -1;
}

}  // namespace

int ReLogonDevice(int32_t userId)
{
    if (GetGlobalCtrl()->IsRelogonEnabled() != 0) {
        SetLastErrorNumber(FLK_ERR_USER_NOT_EXIST);
        return -1;
    }
    UserCtrl* users = GetUserCtrl();
    if (users->CheckUserIndexValid(userId) != 0) {
        return -1;
    }
    MsgCallBack_ExceptionMessage(kExceptionReLogonBegins, userId, -1, 0);
    int tries = 0;
    while (users->TryLockUserByIndex(userId) != 0) {
        if (++tries == 100) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[ReLogonDevice] reLogon device failed,  because TryLockUserByIndex error, user_id=%d", userId);
            return -1;
        }
        XRT_Sleep(50);
    }
    int result = -1;
    // The entry may have been freed while this thread waited for the lock.
    if (users->CheckUserIndexValid(userId) == 0) {
        int probe = Probe(users, userId);
        result = probe == 0 ? 0 : probe == 1 ? LogonAgain(users, userId) : -1;
    }
    users->UnLockUserByIndex(userId);
    if (result == 0) {
        MsgCallBack_ExceptionMessage(kExceptionReLogonDone, userId, -1, 0);
    }
    return result;
}
