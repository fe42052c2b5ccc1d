// Captures one keyboard shortcut and offers it to its owner, who may refuse it.
#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

#include "widgetry_export.h"

class QLineEditEx;

class WIDGETRY_EXPORT CHotKeyEdit : public QWidget {
  Q_OBJECT
 public:
  explicit CHotKeyEdit(QWidget* parent = nullptr);
  ~CHotKeyEdit() override;

  // A key code is the Qt key plus Ctrl 0x04000000, Alt 0x08000000, Shift 0x02000000.
  bool SetKey(int key);
  bool SetSaveKey();
  int GetKey() const { return m_nSavedKey; }
  int GetCurKey() const { return m_nCurKey; }
  // Number-row keys by native scan code (X11 key codes here) to their digit.
  bool GetShiftChar(int scanCode, char& ch) const;
  bool SetFontCfg(QColor colour, QString family, int pixelSize, bool bold);

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void signalNewShortcut(QString);
  bool Sig_NewHotKey(CHotKeyEdit* pThis, int nNewKey, int nOldKey);

 private:
  void OnKeyPress(QKeyEvent* event);
  void OnKeyRelease(QKeyEvent* event);
  void ShowTip(const char* key, const char* fallback);

  QString m_strSavedText;
  QString m_strBuildingText;
  QString m_strShownText;
  QLineEditEx* m_pEdit = nullptr;
  int m_nSavedKey = 0;
  int m_nCurKey = 0;
  QString m_strBaseEditStyle;
};
