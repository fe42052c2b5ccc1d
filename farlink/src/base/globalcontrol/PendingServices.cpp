// What start and stop reach of services that do not exist yet: each keeps the
// path its owner gives while it is not there, and nothing more.
#include "base/globalcontrol/PendingServices.h"

#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"


// ---- configuration by number: nothing answers before the configuration exports ----

int32_t QueryDvrConfig(int32_t, uint32_t, int32_t, void*, uint32_t, uint32_t*)
{
    SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
    return 0;
}
