// Shared pieces of the dialog tests: the registered main window, the message
// boxes a dialog shows, and its visible bottom buttons.
#pragma once
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "dialoghost.h"
#include "languageparser.h"
#include "messagebox.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace dialogtest {

// One message box as the user saw it.
struct Shown {
  QString title;
  QString text;
  QWidget* parent = nullptr;
};

// Closes every message box that appears while the action runs and records it.
inline std::vector<Shown> BoxesDuring(const std::function<void()>& action) {
  auto seen = std::make_shared<std::vector<Shown>>();
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [seen] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<NonModalMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      Shown s;
      if (QLabel* t = box->findChild<QLabel*>(QStringLiteral("LabelTitle"))) s.title = t->text();
      if (QLabel* c = box->findChild<QLabel*>(QStringLiteral("LabelContent"))) s.text = c->text();
      s.parent = box->parentWidget();
      seen->push_back(s);
      box->done(0);
    }
  });
  timer.start();
  action();
  timer.stop();
  return *seen;
}

// The main window the dialogs parent their boxes to, for one test.
class MainWindowScope {
 public:
  MainWindowScope() : m_window(new QWidget) { lumavist::SetMainWindow(m_window.get()); }
  ~MainWindowScope() { lumavist::SetMainWindow(nullptr); }
  QWidget* Window() const { return m_window.get(); }

 private:
  std::unique_ptr<QWidget> m_window;
};

// 0 loads no table (the code's own texts), 1 Chinese, 2 English.
inline void UseLanguage(int type) {
  CLanguageParser::DeleteInstance();
  if (type != 0) CLanguageParser::GetInstance()->LoadStringFile(type);
}

// The bottom bar's buttons a user can see, left to right.
inline std::vector<CSkinButton*> VisibleBottomButtons(QWidget* dialog) {
  std::vector<CSkinButton*> out;
  for (CSkinButton* b : dialog->findChildren<CSkinButton*>()) {
    QWidget* p = b->parentWidget();
    if (p && p->objectName() == QStringLiteral("ModalBtnsContainer") && b->isVisibleTo(dialog) &&
        p->isVisibleTo(dialog))
      out.push_back(b);
  }
  std::sort(out.begin(), out.end(), [](CSkinButton* a, CSkinButton* b) { return a->x() < b->x(); });
  return out;
}

// The title bar's visible buttons (minimise, maximise, close).
inline int VisibleTitleButtons(QWidget* dialog) {
  int n = 0;
  for (CSkinButton* b : dialog->findChildren<CSkinButton*>()) {
    QWidget* p = b->parentWidget();
    if (p && p->objectName() == QStringLiteral("TitleBar") && b->isVisibleTo(dialog)) ++n;
  }
  return n;
}

inline QString TitleOf(QWidget* dialog) {
  QLabel* t = dialog->findChild<QLabel*>(QStringLiteral("LabelTitle"));
  return t ? t->text() : QString();
}

}  // namespace dialogtest
