// The Flowguard stand-in: in-order delivery on the client's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Flowguard.h"

namespace {

struct Order {
    std::mutex lock;
    std::condition_variable cv;
    uint32_t next = 0;
    bool inOrder = true;
    bool otherThread = true;
    std::thread::id caller;
    std::atomic<bool> destroyed{false};
    std::atomic<int> afterDestroy{0};

    static void Raw(int, const void* data, int len, void* user)
    {
        Order* o = static_cast<Order*>(user);
        if (o->destroyed.load())
            o->afterDestroy.fetch_add(1);
        uint32_t v = 0;
        if (len == int(sizeof v))
            std::memcpy(&v, data, sizeof v);
        std::lock_guard<std::mutex> l(o->lock);
        if (std::this_thread::get_id() == o->caller)
            o->otherThread = false;
        if (v != o->next || len != int(sizeof v))
            o->inOrder = false;
        ++o->next;
        o->cv.notify_all();
    }
};

class Flowguard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(orv_qos_lib_init(), 0); }
    void TearDown() override { orv_qos_lib_fini(); }
};

}  // namespace

TEST_F(Flowguard, HundredThousandPacketsInOrderOnItsOwnThread)
{
    Order o;
    o.caller = std::this_thread::get_id();
    int c = orv_qos_client_create(nullptr);
    ASSERT_GE(c, 0);
    ASSERT_EQ(orv_qos_client_set_cb_for_raw_data(c, &Order::Raw, &o), 0);
    const uint32_t n = 100000;
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(orv_qos_client_add_pacekt(c, &i, sizeof i), 0);
    {
        std::unique_lock<std::mutex> l(o.lock);
        ASSERT_TRUE(o.cv.wait_for(l, std::chrono::seconds(60), [&] { return o.next == n; }));
        EXPECT_TRUE(o.inOrder);
        EXPECT_TRUE(o.otherThread);
    }
    ORV_QOS_INFO info;
    ASSERT_EQ(orv_qos_get_qos_info(c, &info), 0);
    EXPECT_EQ(info.qwPacketsIn, n);
    EXPECT_EQ(info.qwPacketsOut, n);
    EXPECT_EQ(orv_qos_client_destroy(c), 0);
}

// Destroying while packets flow returns after the client's thread has stopped.
TEST_F(Flowguard, NoCallbackAfterDestroy)
{
    for (int round = 0; round < 50; ++round) {
        Order o;
        int c = orv_qos_client_create(nullptr);
        ASSERT_GE(c, 0);
        orv_qos_client_set_cb_for_raw_data(c, &Order::Raw, &o);
        for (uint32_t i = 0; i < 2000; ++i)
            orv_qos_client_add_pacekt(c, &i, sizeof i);
        ASSERT_EQ(orv_qos_client_destroy(c), 0);
        o.destroyed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(o.afterDestroy.load(), 0);
        EXPECT_EQ(orv_qos_client_add_pacekt(c, &round, sizeof round), ORV_QOS_ERR_NO_SESSION);
    }
}

TEST_F(Flowguard, ModesResultsAndTexts)
{
    ORV_QOS_CREATE_PARAM p = {};
    p.dwSize = sizeof p;
    p.dwMode = 3;
    int c = orv_qos_client_create(&p);
    ASSERT_GE(c, 0);
    ORV_QOS_INFO info;
    ASSERT_EQ(orv_qos_get_qos_info(c, &info), 0);
    EXPECT_EQ(info.dwMode, 3u);
    EXPECT_EQ(orv_qos_client_set_mode(c, 7), 0);
    ASSERT_EQ(orv_qos_get_qos_info(c, &info), 0);
    EXPECT_EQ(info.dwMode, 7u);

    p.dwSize = 4;
    EXPECT_EQ(orv_qos_client_create(&p), ORV_QOS_ERR_INVALID_ARG);
    EXPECT_EQ(orv_qos_client_add_pacekt(c, nullptr, 4), ORV_QOS_ERR_INVALID_ARG);
    EXPECT_EQ(orv_qos_client_add_pacekt(c, &p, 0), ORV_QOS_ERR_PACKET_LENGTH);
    std::vector<char> big(ORV_QOS_MAX_PACKET + 1);
    EXPECT_EQ(orv_qos_client_add_pacekt(c, big.data(), int(big.size())), ORV_QOS_ERR_PACKET_TOO_BIG);
    EXPECT_EQ(orv_qos_client_set_mode(c + 1000, 1), ORV_QOS_ERR_NO_SESSION);
    EXPECT_STREQ(orv_qos_get_err_string(ORV_QOS_ERR_NOT_INIT), "lib not initialized");
    EXPECT_NE(orv_qos_lib_get_version(), nullptr);
    EXPECT_EQ(orv_qos_client_destroy(c), 0);
    EXPECT_EQ(orv_qos_client_destroy(c), ORV_QOS_ERR_NO_SESSION);

    // Not initialised: -4; the last fini stops the clients left.
    int left = orv_qos_client_create(nullptr);
    ASSERT_GE(left, 0);
    ASSERT_EQ(orv_qos_lib_fini(), 0);
    EXPECT_EQ(orv_qos_client_create(nullptr), ORV_QOS_ERR_NOT_INIT);
    EXPECT_EQ(orv_qos_client_set_mode(left, 1), ORV_QOS_ERR_NOT_INIT);
    EXPECT_EQ(orv_qos_lib_fini(), ORV_QOS_ERR_NOT_INIT);
    ASSERT_EQ(orv_qos_lib_init(), 0);
}

// Mode 1: the raw data is each packet after its 8-byte head; a packet of the
// head alone or less gives none.
TEST_F(Flowguard, HeadedModeLeavesTheHeadOut)
{
    struct Raw {
        std::mutex lock;
        std::condition_variable cv;
        std::vector<std::string> got;
        static void Cb(int, const void* data, int len, void* user)
        {
            Raw* r = static_cast<Raw*>(user);
            std::lock_guard<std::mutex> l(r->lock);
            r->got.emplace_back(static_cast<const char*>(data), size_t(len));
            r->cv.notify_all();
        }
    } r;
    ORV_QOS_CREATE_PARAM p = {};
    p.dwSize = sizeof p;
    p.dwMode = ORV_QOS_MODE_HEADED;
    int c = orv_qos_client_create(&p);
    ASSERT_GE(c, 0);
    ASSERT_EQ(orv_qos_client_set_cb_for_raw_data(c, &Raw::Cb, &r), 0);
    const std::string packets[] = {"HEADHEADbody-1", "HEADHEAD", "HEAD", "HEADHEADb"};
    for (const std::string& s : packets)
        ASSERT_EQ(orv_qos_client_add_pacekt(c, s.data(), int(s.size())), 0);
    {
        // The mode applies when a packet is delivered: the headed ones first.
        std::unique_lock<std::mutex> l(r.lock);
        EXPECT_TRUE(r.cv.wait_for(l, std::chrono::seconds(10), [&] { return r.got.size() >= 2; }));
    }
    ORV_QOS_INFO info;
    for (int i = 0; i < 1000 && orv_qos_get_qos_info(c, &info) == 0 && info.qwPacketsOut < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(orv_qos_client_set_mode(c, 0), 0);
    ASSERT_EQ(orv_qos_client_add_pacekt(c, "HEADHEADwhole", 13), 0);
    {
        std::unique_lock<std::mutex> l(r.lock);
        EXPECT_TRUE(r.cv.wait_for(l, std::chrono::seconds(10), [&] { return r.got.size() >= 3; }));
        EXPECT_EQ((std::vector<std::string>{"body-1", "b", "HEADHEADwhole"}), r.got);
    }
    EXPECT_EQ(orv_qos_client_destroy(c), 0);
}
