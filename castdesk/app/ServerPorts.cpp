#include "ServerPorts.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "PublishSettings.h"
#include "debuglog.h"

namespace {

int DrawOne(const std::function<int()>& random, const std::function<bool(int)>& isFree, int other) {
  for (int i = 0; i < kPortDraws; ++i) {
    const int port = random() % kPortCount + kPortFirst;
    if (port != other && isFree(port)) return port;
  }
  // A crowded range: one walk over all of it from where chance points.
  const int start = random() % kPortCount;
  for (int i = 0; i < kPortCount; ++i) {
    const int port = (start + i) % kPortCount + kPortFirst;
    if (port != other && isFree(port)) return port;
  }
  return -1;
}

}  // namespace

bool DrawServerPorts(const std::function<int()>& random, const std::function<bool(int)>& isFree, int* rtspPort,
                     int* hlsPort) {
  const int rtsp = DrawOne(random, isFree, -1);
  if (rtsp < 0) return false;
  const int hls = DrawOne(random, isFree, rtsp);
  if (hls < 0) return false;
  *rtspPort = rtsp;
  *hlsPort = hls;
  return true;
}

bool ChooseServerPorts() {
  // The process id too: copies started in the same second (other users' copies,
  // or test programs) would otherwise draw the same ports.
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^ (static_cast<unsigned>(getpid()) << 16));
  CPublishSettings* settings = CPublishSettings::GetInstance();
  if (!settings) return false;
  int rtsp = 0, hls = 0;
  if (!DrawServerPorts([] { return std::rand(); }, IsPortFree, &rtsp, &hls)) {
    widgetry::DebugLine(QStringLiteral("Castdesk: no two free ports from %1 to %2").arg(kPortFirst).arg(kPortFirst + kPortCount - 1));
    return false;
  }
  settings->SetRtspPort(rtsp);
  settings->SetHlsPort(hls);
  return true;
}
