// The two server ports: drawn in 8000-10999, different, never one that
// another socket holds; a crowded range falls back to one walk over it, and
// a full one ends the draw.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "PublishSettings.h"
#include "ServerPorts.h"

namespace {

// Hands out the scripted numbers, then repeats the last.
struct Script {
  std::vector<int> numbers;
  size_t next = 0;
  int calls = 0;
  int operator()() {
    ++calls;
    const int n = numbers[std::min(next, numbers.size() - 1)];
    if (next < numbers.size()) ++next;
    return n;
  }
};

// A TCP socket bound to the port on every address, as another program's.
int Hold(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(ServerPorts, ScriptedDraws) {
  const struct {
    const char* name;
    std::vector<int> numbers;
    std::set<int> taken;
    int rtsp, hls;
  } cases[] = {
      {"first two", {0, 2999}, {}, 8000, 10999},
      {"rand() beyond the range wraps", {3000 * 7 + 554, 12345}, {}, 8554, 8000 + 12345 % 3000},
      {"same number twice: the HLS port draws again", {5, 5, 5, 6}, {}, 8005, 8006},
      {"taken ports skipped", {1, 2, 3, 4}, {8001, 8003}, 8002, 8004},
  };
  for (const auto& c : cases) {
    Script s{c.numbers};
    int rtsp = 0, hls = 0;
    ASSERT_TRUE(DrawServerPorts(std::ref(s), [&](int p) { return !c.taken.count(p); }, &rtsp, &hls)) << c.name;
    EXPECT_EQ(rtsp, c.rtsp) << c.name;
    EXPECT_EQ(hls, c.hls) << c.name;
  }
}

TEST(ServerPorts, CrowdedRangeWalksOnceFullRangeEnds) {
  // Chance keeps pointing at taken ports: after the bounded draws, one walk
  // finds the only two free ones.
  Script s{{0}};
  std::vector<int> asked;
  auto isFree = [&](int p) {
    asked.push_back(p);
    return p == 9000 || p == 10999;
  };
  int rtsp = 0, hls = 0;
  ASSERT_TRUE(DrawServerPorts(std::ref(s), isFree, &rtsp, &hls));
  EXPECT_EQ(rtsp, 9000);
  EXPECT_EQ(hls, 10999);
  // One free port only: no pair, and the draw ends.
  Script t{{17}};
  int tested = 0;
  rtsp = hls = -5;
  EXPECT_FALSE(DrawServerPorts(std::ref(t), [&](int p) { ++tested; return p == 8100; }, &rtsp, &hls));
  EXPECT_EQ(rtsp, -5);
  EXPECT_EQ(hls, -5);
  EXPECT_LE(tested, 2 * (kPortDraws + kPortCount));
  // Nothing free at all.
  Script u{{1}};
  EXPECT_FALSE(DrawServerPorts(std::ref(u), [](int) { return false; }, &rtsp, &hls));
  EXPECT_LE(u.calls, kPortDraws + 1);
}

TEST(ServerPorts, RealSocketsAreNeverChosen) {
  // The draw points first at a port another socket holds, then at a free one.
  int held = -1, fd = -1;
  for (int p = 8200; p < 8300 && fd < 0; ++p)
    if ((fd = Hold(p)) >= 0) held = p;
  ASSERT_GE(fd, 0);
  Script s{{held - 8000, held - 8000, held - 8000 + 1, held - 8000, held - 8000 + 2}};
  int rtsp = 0, hls = 0;
  ASSERT_TRUE(DrawServerPorts(std::ref(s), IsPortFree, &rtsp, &hls));
  EXPECT_NE(rtsp, held);
  EXPECT_NE(hls, held);
  EXPECT_NE(rtsp, hls);
  close(fd);

  // The program's own draw: both in the range and different, every time.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(ChooseServerPorts());
    CPublishSettings* s = CPublishSettings::GetInstance();
    EXPECT_GE(s->GetRtspPort(), 8000);
    EXPECT_LE(s->GetRtspPort(), 10999);
    EXPECT_GE(s->GetHlsPort(), 8000);
    EXPECT_LE(s->GetHlsPort(), 10999);
    EXPECT_NE(s->GetRtspPort(), s->GetHlsPort());
  }
}
