// The folder picker: cancel gives an empty string, accepting gives the folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "playhelper.h"

namespace {

// Acts on the picker once it is up.
void WhenPickerShown(std::function<void(QFileDialog*)> act) {
  // Has to be armed before BrowseDirectory is called, because that call blocks while the picker is
  // up; the 20 ms ticks then run inside the picker's event loop.
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      // Stopped first so that no later tick acts again; deleteLater because the timer is still
      // emitting its signal here.
      timer->stop();
      timer->deleteLater();
      act(dlg);
    }
  });
  timer->start(20);
}

}  // namespace

TEST(BrowseDirectory, CancelAndAccept) {
  QTemporaryDir dir;
  QString title;
  WhenPickerShown([&](QFileDialog* dlg) {
    title = dlg->windowTitle();
    dlg->reject();
  });
  EXPECT_EQ(CPlayHelper::BrowseDirectory(nullptr, QStringLiteral("Open Directory"), dir.path()), QString());
  EXPECT_EQ(title, QStringLiteral("Open Directory"));

  // Invoked by name because QFileDialog makes accept() protected.
  WhenPickerShown([](QFileDialog* dlg) { QMetaObject::invokeMethod(dlg, "accept"); });
  EXPECT_EQ(QDir(CPlayHelper::BrowseDirectory(nullptr, QStringLiteral("Open Directory"), dir.path())),
            QDir(dir.path()));
}
