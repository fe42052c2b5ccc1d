// The Flowguard binding: counted loads, the wrappers, the error numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

#include "../base/LogCapture.h"
#include "base/QosOperate.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"

namespace {

// Takes a dynamically loaded packet library through its static wrappers, from a failed load to
// calls after the last unload. The second test loads it twice, drops one load and shows that a
// client still works. That client's packets reach the callback here, which checks their order
// under the lock and wakes the waiting test. The load count and the last error outlive each call,
// so the steps must run in the order written.
struct Raw {
    std::mutex lock;
    std::condition_variable cv;
    uint32_t next = 0;
    bool inOrder = true;
    static void Cb(int, const void* data, int len, void* user)
    {
        Raw* r = static_cast<Raw*>(user);
        uint32_t v = 0;
        std::memcpy(&v, data, sizeof v);
        std::lock_guard<std::mutex> l(r->lock);
        // inOrder can only go from true to false, while next advances regardless, so a misplaced
        // packet fails the check without also stalling the wait for 1000.
        r->inOrder = r->inOrder && len == 4 && v == r->next;
        ++r->next;
        r->cv.notify_all();
    }
};

}  // namespace

TEST(QosOperate, MissingLibraryGives85)
{
    GlobalCtrl* g = GetGlobalCtrl();
    ASSERT_EQ(g->SetFlowguardPath("/nonexistent/libFlowguard.so"), 0);
    flktest::LogCapture log;
    // Cleared first, so that the 85 below can only come from this load.
    SetLastErrorNumber(0);
    EXPECT_EQ(CQosOperate::LoadQosLib(), 0);
    EXPECT_EQ(GetLastErrorNumber(), 85u);
    EXPECT_EQ(CQosOperate::InitCount(), 0);
    EXPECT_NE(log.Finish().find("Load Qos failed[syserr:"), std::string::npos);
}

TEST(QosOperate, CountedLoadsWrappersAndErrors)
{
    GlobalCtrl* g = GetGlobalCtrl();
    ASSERT_EQ(g->SetFlowguardPath(FLOWGUARD_LIB), 0);
    flktest::LogCapture log;
    ASSERT_EQ(CQosOperate::LoadQosLib(), 1);
    ASSERT_EQ(CQosOperate::LoadQosLib(), 1);
    EXPECT_EQ(CQosOperate::UnloadQosLib(), 1);
    EXPECT_EQ(CQosOperate::InitCount(), 1);

    // Still loaded: a stream passes in order.
    Raw raw;
    int c = CQosOperate::private_qos_client_create(nullptr);
    ASSERT_GE(c, 0);
    ASSERT_EQ(CQosOperate::private_qos_client_set_cb_for_raw_data(c, &Raw::Cb, &raw), 0);
    ASSERT_EQ(CQosOperate::private_qos_client_set_mode(c, 2), 0);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(CQosOperate::private_qos_client_add_pacekt(c, &i, 4), 0);
    {
        std::unique_lock<std::mutex> l(raw.lock);
        EXPECT_TRUE(raw.cv.wait_for(l, std::chrono::seconds(20), [&] { return raw.next == 1000; }));
        EXPECT_TRUE(raw.inOrder);
    }
    // Flowguard's failures become 700 + result.
    EXPECT_EQ(CQosOperate::private_qos_client_add_pacekt(c, &c, 0), -1);
    // The zero length gives -12, logged as 0xfffffff4: 700 - 12 = 688.
    EXPECT_EQ(GetLastErrorNumber(), 688u);
    EXPECT_EQ(CQosOperate::private_qos_client_destroy(c), 0);
    EXPECT_EQ(CQosOperate::private_qos_client_destroy(c), -1);
    // Destroying the same index twice gives -3: 700 - 3 = 697.
    EXPECT_EQ(GetLastErrorNumber(), 697u);

    // Flowguard no longer initialised under the binding: -4 becomes 696.
    void* h = dlopen(FLOWGUARD_LIB, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD returns a handle only if the library is already resident, so fini below acts on
    // the same copy the wrappers use.
    ASSERT_NE(h, nullptr);
    auto fini = reinterpret_cast<int (*)()>(dlsym(h, "orv_qos_lib_fini"));
    auto init = reinterpret_cast<int (*)()>(dlsym(h, "orv_qos_lib_init"));
    ASSERT_EQ(fini(), 0);
    EXPECT_EQ(CQosOperate::private_qos_client_set_mode(0, 1), -1);
    EXPECT_EQ(GetLastErrorNumber(), 696u);
    EXPECT_EQ(CQosOperate::private_qos_client_create(nullptr), -1);
    EXPECT_EQ(GetLastErrorNumber(), 696u);
    // Initialised again so that the binding's last unload meets the library in the state the
    // binding expects.
    ASSERT_EQ(init(), 0);
    dlclose(h);

    // After the last unload: -1 and the last error untouched.
    EXPECT_EQ(CQosOperate::UnloadQosLib(), 1);
    EXPECT_EQ(CQosOperate::InitCount(), 0);
    // A marker value: were either failing call below to set the last error, 123 would be gone.
    SetLastErrorNumber(123);
    EXPECT_EQ(CQosOperate::private_qos_client_create(nullptr), -1);
    EXPECT_EQ(CQosOperate::private_qos_client_add_pacekt(0, &c, 4), -1);
    EXPECT_EQ(GetLastErrorNumber(), 123u);
    // With nothing loaded the result is still 1; the "Lib Not Load" log line tells the cases
    // apart.
    EXPECT_EQ(CQosOperate::UnloadQosLib(), 1);

    std::string lines = log.Finish();
    // The add_pacekt pattern stops after "index = " because c is known only at run time.
    for (const char* line : {"CQosOperate::LoadQosLib Load Succ, m_iInitCount = 1",
                             "CQosOperate::LoadQosLib Lib Already Load, m_iInitCount = 2",
                             "CQosOperate::UnloadQosLib, m_iInitCount = 1",
                             "CQosOperate::private_qos_client_add_pacekt fail[0xfffffff4], index = ",
                             "CQosOperate::private_qos_client_set_mode fail [0xfffffffc], index = 0",
                             "CQosOperate::private_qos_client_create fail [0xfffffffc]",
                             "CQosOperate::UnloadQosLib, m_iInitCount = 0", "CQosOperate::DLL Not Load(Create)",
                             "CQosOperate::DLL Not Load(AddPacket)", "CQosOperate::UnloadQosLib, Lib Not Load"})
        EXPECT_NE(lines.find(line), std::string::npos) << line;
}
