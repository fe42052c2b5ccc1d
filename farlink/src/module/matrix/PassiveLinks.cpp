/*
 * Sets up, opens and closes the links of a passive session, working through the atomic link fields
 * that the caller passes in.
 */
#include "module/matrix/PassiveLinks.h"

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"

void FillPassiveLinkParam(LINK_PARAM* p, int32_t user, uint32_t command)
{
    FillDeviceJobParam(p, user, command);
    uint32_t connectMs = 0, tries = 0;
    GetGlobalCtrl()->GetConnectTime(&connectMs, &tries);
    p->dwConnectTimeout = connectMs;
}

void ClosePassiveLinks(std::atomic<int32_t>* commandLink, std::atomic<int32_t>* dataLink)
{
    for (std::atomic<int32_t>* link : {commandLink, dataLink}) {
        // The exchange takes the index and leaves -1 in one step, so of two closers running at
        // once only one gets the link to close.
        const int32_t old = link->exchange(-1);
        if (old >= 0) {
            CloseCommandConnection(old);
        }
    }
}

int OpenPassiveDataLink(LINK_PARAM* p, LINK_RECV_CALLBACK callback, void* owner, std::atomic<int32_t>* commandLink,
                        std::atomic<int32_t>* dataLink)
{
    int32_t link = -1;
    if (OpenCommandConnection(p, callback, owner, &link) != 0) {
        // The close may change the last error, so the reason for the failed open is read first and
        // put back afterwards.
        const uint32_t error = GetLastErrorNumber();
        ClosePassiveLinks(commandLink, dataLink);
        SetLastErrorNumber(error);
        return -1;
    }
    dataLink->store(link);
    return 0;
}
