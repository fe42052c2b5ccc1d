// Recordings and display checks the main window's engine tests share.
#pragma once
#include <QGuiApplication>
#include <QString>
#include <gtest/gtest.h>

#include "GroupStreamWriter.h"

inline QString MainWndFixture(const char* name) {
  return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/mainwnd/")) + QLatin1String(name);
}

// The clip `repeats` times over as the recorders' group stream with G.711
// sound and absolute time from the given hour, written at `path`.
inline QString WriteMainWndRecording(const QString& path, int repeats, int hour) {
  std::vector<gs::AccessUnit> one = gs::SplitAccessUnits(gs::ReadFile(MainWndFixture("clip.264").toStdString())), all;
  for (int i = 0; i < repeats; ++i) all.insert(all.end(), one.begin(), one.end());
  gs::BuildOptions o;
  o.width = 320;
  o.height = 180;
  o.startFrameNum = 1;
  o.startClock = 64 * 1000;
  o.start.hour = hour;
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000));
  rec.AddAudioGroup(o.startClock, 0, 2);
  rec.AddStream(gs::BuildH264GroupStream(all, o));
  EXPECT_TRUE(gs::WriteRecordingFile(path.toStdString(), {&rec}));
  return path;
}

inline bool IsXcb() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
