/*
 * Runs a single command on a link made just for it, from creation to release, within one call on
 * the caller's thread. The last error is saved around the close and the release, so the caller
 * sees the error of the open or the exchange and not one left by the clean-up.
 */
#include "base/protocol/ShellExecuteCommand.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/CommandInterface.h"
#include "base/protocol/LinkKinds.h"
#include "base/sdklog/SdkLog.h"

int ShellExecuteCommand::CreateCommandInstance(SHORT_CMD_REQ* request)
{
    // The exact size check refuses a caller built with another record layout before any other
    // field is read.
    if (request == nullptr || request->dwSize != sizeof(SHORT_CMD_REQ)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    LINK_PARAM* param = &request->struLinkParam;
    ICommandInterface* link = CreateLinkInstanceByCommand(param);
    if (link == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ShellExecuteCommand::CreateCommandInstance failed");
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    link->SetCommandTimeout(GetGlobalCtrl()->GetCommandTimeout(param->dwCommand));
    int rc = link->OpenConnection(param);
    // A failed open skips the exchange and the close, but the link is still released below.
    if (rc == 0) {
        rc = link->SendCommandWithRecv(param->dwCommand, &request->struSendBuf, &request->struRecvBuf);
        uint32_t error = GetLastErrorNumber();
        link->CloseConnection();
        SetLastErrorNumber(error);
    }
    uint32_t error = GetLastErrorNumber();
    ReleaseLinkInstance(link);
    SetLastErrorNumber(error);
    return rc;
}
