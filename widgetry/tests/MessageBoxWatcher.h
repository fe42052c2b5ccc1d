// Answers the non-modal message boxes as a user would, keeping their texts:
// each box waits in its own event loop until it is closed.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QTimer>

class MessageWatcher {
 public:
  MessageWatcher() {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this]() {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->inherits("NonModalMessageBox")) continue;
        for (QLabel* l : w->findChildren<QLabel*>())
          if (!l->text().isEmpty()) texts << l->text();
        static_cast<QDialog*>(w)->reject();
      }
    });
    m_timer.start();
  }
  bool Saw(const QString& text) const { return texts.contains(text); }
  QStringList texts;

 private:
  QTimer m_timer;
};
