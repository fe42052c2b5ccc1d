// What the wizard's tests share: the dialog fixture, the sources, an answerer
// for the modal message boxes, ffprobe, and the page's widgets by kind.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "DialogTestSupport.h"
#include "LangText.h"
#include "messagebox.h"

inline QString Recast(const char* name) { return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/recastlib/")) + QLatin1String(name); }
inline QString Own(const char* name) {
  return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/recaster_wizard/")) + QLatin1String(name);
}

inline std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Answers every modal message box with OK and keeps its message; other modal
// dialogs go to `other`.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer() {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<CustomMessageBox*>(modal)) {
        const QString title = FindLangText(QStringLiteral("FMT_Tip"));
        for (QLabel* l : box->findChildren<QLabel*>())
          if (!l->text().isEmpty() && l->text() != title) messages << l->text();
        box->OnBtnOKClicked();
      } else if (modal && other) {
        other(modal);
      }
    });
    m_timer.start();
  }
  // The keys of the messages seen, in order, and forget them.
  QStringList Take() {
    QStringList keys;
    for (const QString& m : messages) {
      QString key = m;
      for (const LANG_TEXT_ITEM& e : GetTextLanguage() == 0 ? LangTable_zh() : LangTable_en())
        if (e.text == m && e.key.startsWith(QLatin1String("FMT_"))) {
          key = e.key;
          break;
        }
      keys << key;
    }
    messages.clear();
    return keys;
  }
  QStringList messages;
  std::function<void(QWidget*)> other;

 private:
  QTimer m_timer;
};

// The target page's lists in the order the page makes them.
enum ParaList { kFormat, kVideo, kResolution, kCodeRate, kFrameRate, kAudio, kTrack, kSample, kBitRate };

// The children of a kind, in the order the page made them.
template <typename T>
QList<T*> Kids(QWidget* page) {
  return page->findChildren<T*>();
}

inline QStringList Entries(QComboBox* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
  return texts;
}

// Visible labels whose text does not fit them, as "text".
inline QStringList CutTexts(QWidget* top) {
  QStringList cut;
  for (QLabel* l : top->findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().isEmpty() || l->wordWrap()) continue;
    for (const QString& line : l->text().split(QLatin1Char('\n')))
      if (l->fontMetrics().horizontalAdvance(line) > l->contentsRect().width()) cut << l->text();
    if (l->text().contains(QLatin1Char('\n')) &&
        l->fontMetrics().lineSpacing() * (l->text().count(QLatin1Char('\n')) + 1) > l->contentsRect().height() + 2)
      cut << l->text();
  }
  for (QComboBox* c : top->findChildren<QComboBox*>()) {
    if (!c->isVisible()) continue;
    if (c->fontMetrics().horizontalAdvance(c->currentText()) > c->width() - 24) cut << c->currentText();
  }
  for (QPushButton* b : top->findChildren<QPushButton*>()) {
    if (!b->isVisible() || b->text().isEmpty() || b->inherits("CSkinButton")) continue;
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    if (b->fontMetrics().horizontalAdvance(b->text()) + icon > b->width() - 4) cut << b->text();
  }
  return cut;
}
