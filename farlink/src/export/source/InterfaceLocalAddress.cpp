// The local adapter addresses and the one the SDK binds to.
#include "ExportFrame.h"

using namespace flkexport;

extern "C" {

// strIP needs room for 16 texts of 16 characters each. pEnableBind may be null.
int32_t FLK_GetLocalIP(char strIP[16][16], uint32_t* pValidNum, int32_t* pEnableBind)
{
    if (!Started()) {
        return FALSE;
    }
    if (strIP == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    GlobalCtrl* g = GetGlobalCtrl();
    // A failed refresh leaves the table of the last one.
    g->GetLocalIP();
    // The list call writes an unsigned flag, while the caller's is signed and optional, so it goes
    // through a local.
    uint32_t bind = 0;
    g->GetLocalIPList(strIP, pValidNum, &bind);
    if (pEnableBind != nullptr) {
        *pEnableBind = static_cast<int32_t>(bind);
    }
    return Succeed(TRUE);
}

int32_t FLK_SetValidIP(uint32_t dwIPIndex, int32_t bEnableBind)
{
    if (!Started()) {
        return FALSE;
    }
    // The index is not range-checked here; a nonzero result from the call becomes FALSE.
    if (GetGlobalCtrl()->SetValidIP(dwIPIndex, static_cast<uint32_t>(bEnableBind)) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// Each row is a binary IPv6 address of 16 bytes, not text as in FLK_GetLocalIP.
int32_t FLK_GetLocalIPv6(uint8_t strIP[16][16], uint32_t* pValidNum, int32_t* pEnableBind)
{
    if (!Started()) {
        return FALSE;
    }
    if (strIP == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    GlobalCtrl* g = GetGlobalCtrl();
    // The same refresh as for the IPv4 list; its result is ignored here too.
    g->GetLocalIP();
    uint32_t bind = 0;
    g->GetLocalIPv6List(strIP, pValidNum, &bind);
    if (pEnableBind != nullptr) {
        *pEnableBind = static_cast<int32_t>(bind);
    }
    return Succeed(TRUE);
}

int32_t FLK_SetValidIPv6(uint32_t dwIPIndex, int32_t bEnableBind)
{
    if (!Started()) {
        return FALSE;
    }
    if (GetGlobalCtrl()->SetValidIPv6(dwIPIndex, static_cast<uint32_t>(bEnableBind)) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // extern "C"
