// One copy of a program guarded by CInstanceHelper, for the single-instance
// test. Usage: widgetry_instance_probe <name> hold|once
//   hold: a minimised window; prints "first" or "running", then, when a later
//         copy raises the window, "raised" and exits (gives up after 20 s).
//   once: prints "first" or "running" and exits.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "instancehelper.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Probe Window"));
  window.resize(200, 100);
  const bool hold = std::strcmp(argv[2], "hold") == 0;
  if (hold) window.showMinimized();

  CInstanceHelper helper;
  if (!helper.Init(QString::fromLocal8Bit(argv[1]), QStringLiteral("QWidget"),
                   QStringLiteral("Probe Window")))
    return 3;
  const bool running = helper.CheckRuning();
  std::printf("%s\n", running ? "running" : "first");
  std::fflush(stdout);
  if (!hold || running) return 0;

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!(window.windowState() & Qt::WindowMinimized)) {
      std::printf("raised\n");
      std::fflush(stdout);
      app.exit(0);
    }
  });
  poll.start(20);
  QTimer::singleShot(20000, [&] {
    std::printf("timeout\n");
    std::fflush(stdout);
    app.exit(1);
  });
  return app.exec();
}
