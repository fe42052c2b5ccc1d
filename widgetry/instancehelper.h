// Finds out at start-up whether another copy of the program runs, and brings
// that copy's main window to the front.
#pragma once
#include <QString>

#include "widgetry_export.h"

class SuiteInstanceGuard;

class WIDGETRY_EXPORT CInstanceHelper {
 public:
  CInstanceHelper();
  ~CInstanceHelper();
  CInstanceHelper(const CInstanceHelper&) = delete;
  CInstanceHelper& operator=(const CInstanceHelper&) = delete;

  // windowClass is the Qt class name of the main window, windowTitle its title.
  bool Init(QString semaphoreName, QString windowClass, QString windowTitle);
  // True when another copy runs (it was asked to come to the front); false
  // when this is the first copy, which keeps the mark while this object lives.
  bool CheckRuning();

 private:
  QString m_strSemaphoreName;
  QString m_strWindowClass;
  QString m_strWindowTitle;
  SuiteInstanceGuard* m_hSemaphore = nullptr;
};
