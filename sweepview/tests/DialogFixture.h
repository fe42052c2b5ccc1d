// The panorama dialog set up and started on a recording, for QTest-driven
// tests; its widgets are found by object name.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <memory>

#include "Sweepview.h"

// Owns one dialog per test and offers short ways to reach its widgets and slots. Start creates,
// initialises, starts and shows it in that order, then waits until it is exposed, so that clicks
// and screen grabs work afterwards. A failed ASSERT there, when called from SetUp, makes gtest
// skip the test body.
class DialogFixture : public ::testing::Test {
 protected:
  void Start(const QString& file, const QString& folder, int format) {
    dlg.reset(new Sweepview(nullptr));
    ASSERT_TRUE(dlg->InitSweepview());
    // Lumavist's default hot keys, in its 19-key order.
    int keys[19] = {};
    // Each code is a Qt key plus modifier bits: 0x04000053 is Ctrl (0x04000000) with S (0x53).
    keys[3] = 0x20;
    keys[4] = 0x04000053;
    keys[5] = 0x01000014;
    keys[6] = 0x01000012;
    keys[7] = 0x05000014;
    keys[8] = 0x05000012;
    keys[10] = 0x01000013;
    keys[11] = 0x01000015;
    keys[14] = 0x0100003A;
    keys[15] = 0x04000046;
    keys[16] = 0x04000057;
    ASSERT_TRUE(dlg->StartPlay(file, folder, format, keys, 19, false, QString(), 0));
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  template <class T = QWidget>
  T* W(const char* name) {
    T* w = dlg->findChild<T*>(name);
    // A missing widget is reported by name, and the caller gets null.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPushButton* B(const char* name) { return W<QPushButton>(name); }
  // The temporary byte array lives until W returns, so the name pointer stays valid.
  QWidget* Cell(int view) { return W(QString("CSubWnd_%1").arg(view).toUtf8().constData()); }
  // The label inside a view cell, where the mouse goes.
  QWidget* View(int view) { return Cell(view)->findChild<QLabel*>(); }
  QGridLayout* Grid() { return qobject_cast<QGridLayout*>(W("m_widgetPlayDlg")->layout()); }
  bool Invoke(const char* slot) {
    bool r = false;
    // The expectation covers finding and calling the slot; r is the slot's own answer.
    EXPECT_TRUE(QMetaObject::invokeMethod(dlg.get(), slot, Qt::DirectConnection, Q_RETURN_ARG(bool, r)));
    return r;
  }
  bool Invoke(const char* slot, int a) {
    bool r = false;
    EXPECT_TRUE(QMetaObject::invokeMethod(dlg.get(), slot, Qt::DirectConnection, Q_RETURN_ARG(bool, r), Q_ARG(int, a)));
    return r;
  }
  bool Invoke(const char* slot, int a, int b) {
    bool r = false;
    EXPECT_TRUE(QMetaObject::invokeMethod(dlg.get(), slot, Qt::DirectConnection, Q_RETURN_ARG(bool, r), Q_ARG(int, a),
                                          Q_ARG(int, b)));
    return r;
  }
  void TearDown() override { dlg.reset(); }

  std::unique_ptr<Sweepview> dlg;
};
