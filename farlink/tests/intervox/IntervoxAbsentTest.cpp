// Intervox that cannot be used: no library on the search path, or one that
// lacks a function. Either gives no interface and keeps no reference.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include "base/globalcontrol/LastError.h"
#include "module/intervox/IntercomInterface.h"
#include "module/intervox/IntervoxPublic.h"

TEST(IntervoxUnusable, NoInterfaceAndNoReference)
{
    LastErrorSlotCreate();
    SetLastErrorNumber(0);
    EXPECT_EQ(nullptr, CreateIntercomInterface());
    EXPECT_EQ(0u, GetLastErrorNumber()) << "the callers set 100";
    EXPECT_EQ(0, IntervoxRefCount());
    for (int i = 0; i < INTERVOX_FUNC_COUNT; ++i) {
        EXPECT_EQ(nullptr, GetIntervoxFuncs()->entries[i].load()) << IntervoxFuncName(i);
    }
#ifdef FARLINK_LACKING_INTERVOX
    EXPECT_EQ(nullptr, dlopen(FARLINK_LACKING_INTERVOX, RTLD_NOW | RTLD_NOLOAD)) << "freed again";
#endif
}
