// GStreamer's RTSP server on loopback with a small live H.264 stream: the
// display area's test server script, run as a child that prints its port.
#pragma once
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QString>
#include <cstdlib>
#include <string>

#include "RtspTestSupport.h"

class GstRtspServer {
 public:
  // Waits up to 20 s for the port; false when the server did not come up.
  bool Start(const char* script, int lifetimeSeconds = 60) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string lifetime = std::to_string(lifetimeSeconds);
    m_pid = rtsptest::Spawn({"/usr/bin/python3", script, "--lifetime", lifetime}, fds[1]);
    close(fds[1]);
    std::string out;
    QElapsedTimer t;
    t.start();
    while (m_pid > 0 && t.elapsed() < 20000 && out.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[128];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
      }
    }
    close(fds[0]);
    if (out.compare(0, 5, "PORT ") != 0) return false;
    m_port = atoi(out.c_str() + 5);
    return m_port > 0;
  }
  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      rtsptest::WaitChild(m_pid, 5000);
    }
    m_pid = -1;
  }
  ~GstRtspServer() { Stop(); }
  QString Url() const { return QStringLiteral("rtsp://127.0.0.1:%1/stream").arg(m_port); }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};
