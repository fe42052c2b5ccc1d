// The handle API's frame: creation, the registry check of every call, the
// fate of destroyed and freed handles, and creation and destruction from
// several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "PlayerTestModules.h"
#include "handle/HandleManager.h"
#include "QdApi.h"

namespace {
// A selection of calls through the common frame, each with valid arguments.
std::vector<std::pair<const char*, std::function<uint32_t(QD_HANDLE)>>> CheckedCalls()
{
    static int32_t speed;
    static uint32_t value;
    static QD_STREAM_PARA para{1, 0};
    static QD_FRAME_INFO info;
    static QD_SYSTEM_TIME time;
    static uint16_t volume;
    return {
        {"Play", [](QD_HANDLE h) { return QD_Play(h); }},
        {"Stop", [](QD_HANDLE h) { return QD_Stop(h); }},
        {"Close", [](QD_HANDLE h) { return QD_Close(h); }},
        {"Pause", [](QD_HANDLE h) { return QD_Pause(h, 1); }},
        {"GetPlaySpeed", [](QD_HANDLE h) { return QD_GetPlaySpeed(h, &speed); }},
        {"SetStreamMode", [](QD_HANDLE h) { return QD_SetStreamMode(h, &para); }},
        {"GetBufferValue", [](QD_HANDLE h) { return QD_GetBufferValue(h, QD_BUFFER_VIDEO, &value, 0); }},
        {"GetCurrentFrameInfo", [](QD_HANDLE h) { return QD_GetCurrentFrameInfo(h, &info, 0); }},
        {"GetSystemTime", [](QD_HANDLE h) { return QD_GetSystemTime(h, &time); }},
        {"GetVolume", [](QD_HANDLE h) { return QD_GetVolume(h, &volume); }},
        {"SetSyncStartTime", [](QD_HANDLE h) { return QD_SetSyncStartTime(h, &time); }},
        {"SetVideoPostProcess", [](QD_HANDLE h) { return QD_SetVideoPostProcess(h, 0, 1); }},
        {"FEC_Scan", [](QD_HANDLE h) { return QD_FEC_Scan(h, 0, 0, nullptr, nullptr, 0); }},
        {"SetVideoWindow", [](QD_HANDLE h) { return QD_SetVideoWindow(h, 0, 0, 0); }},
        {"RegisterPlayEndCB", [](QD_HANDLE h) { return QD_RegisterPlayEndCB(h, nullptr, nullptr); }},
        {"DestroyHandle", [](QD_HANDLE h) { return QD_DestroyHandle(h); }},
    };
}

void ExpectInvalid(QD_HANDLE h)
{
    for (auto& c : CheckedCalls())
        EXPECT_EQ(c.second(h), QD_ERR_HANDLE) << c.first;
}

TEST(HandleApi, CreationAndFixedAnswers)
{
    EXPECT_EQ(QD_CreateHandle(nullptr, QD_HANDLE_MANAGED, 0), QD_ERR_PARAM);
    EXPECT_EQ(QD_GetSdkVersion(), 0x0702001Eu);
    EXPECT_EQ(QD_OpenURL(nullptr, "rtsp://x"), QD_ERR_NOT_SUPPORTED);
    QD_HANDLE h = nullptr;
    ASSERT_EQ(QD_CreateHandle(&h, (THREAD_STATUS)1, 7), QD_OK);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QD_Pause(h, 2), QD_ERR_PARAM);
    EXPECT_EQ(QD_Play(h), QD_ERR_NO_OBJECT) << "closed with no stream";
    EXPECT_EQ(QD_SetSyncStartTime(h, nullptr), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(QD_GetPlaySpeed(h, nullptr), QD_ERR_PARAM);
    EXPECT_EQ(QD_DestroyHandle(h), QD_OK);
}

TEST(HandleApi, BadHandlesAreRefused)
{
    uint8_t zero[256] = {};
    uint8_t marked[256];
    std::memset(marked, 0xAA, sizeof(marked));
    for (QD_HANDLE h : {(QD_HANDLE) nullptr, (QD_HANDLE)zero, (QD_HANDLE)marked, (QD_HANDLE)(uintptr_t)0x10}) {
        SCOPED_TRACE(testing::Message() << h);
        ExpectInvalid(h);
    }
    // A null record is refused before the handle is looked at.
    EXPECT_EQ(QD_GetSystemTime(zero, nullptr), QD_ERR_PARAM);
    EXPECT_EQ(QD_GetSystemTime(nullptr, nullptr), QD_ERR_PARAM);
}

TEST(HandleApi, DestroyedAndFreedHandlesAreRefused)
{
    CHandleManager* reg = CHandleManager::Instance();
    QD_HANDLE managed = nullptr, plain = nullptr;
    ASSERT_EQ(QD_CreateHandle(&managed, QD_HANDLE_MANAGED, 1), QD_OK);
    ASSERT_EQ(QD_CreateHandle(&plain, QD_HANDLE_PLAIN, 2), QD_OK);
    uint32_t active = reg->ActiveCount();
    uint32_t pending = reg->PendingCount();

    ASSERT_EQ(QD_DestroyHandle(managed), QD_OK);
    EXPECT_EQ(reg->ActiveCount(), active - 1);
    EXPECT_EQ(reg->PendingCount(), pending + 1);
    ExpectInvalid(managed); // at once, not at the next creation
    EXPECT_EQ(reg->PendingCount(), pending + 1) << "a second destroy finds nothing";

    ASSERT_EQ(QD_DestroyHandle(plain), QD_OK);
    ExpectInvalid(plain);

    // The next managed creation frees the destroyed one; its address stays refused.
    QD_HANDLE next = nullptr;
    ASSERT_EQ(QD_CreateHandle(&next, QD_HANDLE_MANAGED, 3), QD_OK);
    EXPECT_EQ(reg->PendingCount(), 0u);
    if (next != managed)
        ExpectInvalid(managed);
    EXPECT_EQ(QD_DestroyHandle(next), QD_OK);
}

TEST(HandleApi, DestroyStopsThePlayerAtOnce)
{
    FastClock clock(10);
    TestModuleFactory factory(&clock, true);
    QD_HANDLE h = nullptr;
    ASSERT_EQ(QD_CreateHandle(&h, QD_HANDLE_MANAGED, 4), QD_OK);
    uint8_t header[40] = {};
    QD_STREAM_DATA hd{0, 40, header};
    ASSERT_EQ(QD_OpenStream(h, &hd), QD_OK);
    ASSERT_EQ(QD_SetVideoWindow(h, 0, 0, 0), QD_OK);
    ASSERT_EQ(QD_Play(h), QD_OK);
    int deleted = factory.renderersDeleted;
    ASSERT_EQ(QD_DestroyHandle(h), QD_OK);
    EXPECT_EQ(factory.renderersDeleted, deleted + 1) << "the display went with the destroy";
    EXPECT_EQ(QD_Play(h), QD_ERR_HANDLE);
    QD_HANDLE purge = nullptr;
    ASSERT_EQ(QD_CreateHandle(&purge, QD_HANDLE_MANAGED, 5), QD_OK);
    QD_DestroyHandle(purge);
}

TEST(HandleApi, ConcurrentCreateDestroyAndCalls)
{
    std::atomic<QD_HANDLE> shared[4] = {};
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    auto worker = [&](int id) {
        for (int i = 0; i < 40; ++i) {
            QD_HANDLE h = nullptr;
            THREAD_STATUS kind = (i + id) % 3 == 0 ? QD_HANDLE_PLAIN : QD_HANDLE_MANAGED;
            if (QD_CreateHandle(&h, kind, id) != QD_OK) {
                ++odd;
                continue;
            }
            if (kind == QD_HANDLE_MANAGED)
                shared[id].store(h);
            int32_t speed = 0;
            if (QD_GetPlaySpeed(h, &speed) != QD_OK || speed != 1)
                ++odd;
            shared[id].store(nullptr);
            if (QD_DestroyHandle(h) != QD_OK)
                ++odd;
        }
    };
    // Calls on handles that other threads may be destroying at that moment.
    std::thread prober([&] {
        while (!stop) {
            for (auto& s : shared) {
                int32_t speed = 0;
                uint32_t r = QD_GetPlaySpeed(s.load(), &speed);
                if (r != QD_OK && r != QD_ERR_HANDLE)
                    ++odd;
            }
        }
    });
    std::vector<std::thread> threads;
    for (int id = 0; id < 4; ++id)
        threads.emplace_back(worker, id);
    for (auto& t : threads)
        t.join();
    stop = true;
    prober.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(CHandleManager::Instance()->ActiveCount(), 0u);
}
} // namespace
