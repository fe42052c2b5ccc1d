// The server destroyed while clients pull and a publish is fed: the call
// returns, the clients' requests end, and nothing is left (ASan's leak
// check).
#include "SegcastSupport.h"

using namespace segtest;

TEST(SegcastTeardown, DestroyWhileClientsPull)
{
    setenv("STREAMHUB_TIME_SCALE", "0.1", 1);
    int port = httptest::FreeTcpPort();
    ASSERT_EQ(0, SEGCAST_Create(0, port));
    ASSERT_EQ(0, SEGCAST_Start(10));
    httptest::Source src = httptest::TsSource();
    Bytes header;
    std::vector<Packet> packets = MakeRtp(src.recording, &header);
    int32_t id = MakePublish("gone.m3u8", header);
    ASSERT_GE(id, 0);
    PacedFeeder feeder(id, packets, 6000);
    feeder.Start();
    for (int i = 0; i < 200 && ParsePlaylist(Get(port, "/gone.m3u8").body).segments.size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::atomic<bool> stop{false};
    std::atomic<int> replies{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 20; ++i)
        clients.emplace_back([&] {
            while (!stop.load()) {
                Playlist p = ParsePlaylist(Get(port, "/gone.m3u8").body);
                if (!p.segments.empty() && Get(port, "/" + p.segments.back().second).code == 200)
                    replies.fetch_add(1);
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_GT(replies.load(), 0);
    EXPECT_EQ(0, SEGCAST_Stop());
    EXPECT_EQ(0, SEGCAST_Destory());
    // The feeder's packets now find no publish.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(feeder.Failures(), 0);
    feeder.Stop();
    stop = true;
    for (auto& t : clients)
        t.join();
    EXPECT_NE(200, Get(port, "/gone.m3u8").code);
    // A new server can be made after it.
    EXPECT_EQ(0, SEGCAST_Create(0, port));
    EXPECT_EQ(0, SEGCAST_Destory());
}
