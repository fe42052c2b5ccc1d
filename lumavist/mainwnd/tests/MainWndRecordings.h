// Recordings and display checks the main window's engine tests share.
#pragma once
#include <QGuiApplication>
#include <QString>
#include <gtest/gtest.h>

#include "GroupStreamWriter.h"
#include "IvsRecordWriter.h"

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

// The same clip with the analysis of every picture ahead of it: rule 1 (a
// square, fractions 0.1 to 0.4) in alarm, rule 2 (a line at y 0.9 from x 0.55
// to 0.95), target 7 (0.55, 0.1, 0.3 x 0.3) quiet, target 8 (0.55, 0.5,
// 0.2 x 0.2) in alarm and an arrow at y 0.8 from x 0.1 to 0.4.
inline QString WriteAnalysisRecording(const QString& path, int repeats) {
  std::vector<gs::AccessUnit> one = gs::SplitAccessUnits(gs::ReadFile(MainWndFixture("clip.264").toStdString())), all;
  for (int i = 0; i < repeats; ++i) all.insert(all.end(), one.begin(), one.end());
  gs::BuildOptions o;
  o.width = 320;
  o.height = 180;
  o.startFrameNum = 1;
  o.startClock = 64 * 1000;
  const gs::BuiltStream built = gs::BuildH264GroupStream(all, o);
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
  const ivsw::Rule square{1, 1, {{0.1, 0.1}, {0.4, 0.1}, {0.4, 0.4}, {0.1, 0.4}}};
  const ivsw::Rule line{2, 1, {{0.55, 0.9}, {0.95, 0.9}}};
  for (size_t k = 0; k < built.groups.size(); ++k) {
    const gs::GroupMeta& m = built.groups[k];
    const size_t from = built.groupOffsets[k];
    const size_t to = k + 1 < built.groups.size() ? built.groupOffsets[k + 1] : built.stream.size();
    rec.AddGroup(gs::MakePrivateGroup(3, m.frameNum, m.clock,
                                      {{3, ivsw::RulesRecord({square, line})},
                                       {1, ivsw::TargetsRecord({{7, 0.55, 0.1, 0.3, 0.3}, {8, 0.55, 0.5, 0.2, 0.2}})},
                                       {2, ivsw::AlertRecord(1, 8)}}));
    rec.AddGroup(gs::MakePrivateGroup(4, m.frameNum, m.clock, {{2, ivsw::ArrowRecord(0.1, 0.8, 0.4, 0.8)}}));
    rec.AddBytes(gs::Bytes(built.stream.begin() + long(from), built.stream.begin() + long(to)));
  }
  EXPECT_TRUE(gs::WriteRecordingFile(path.toStdString(), {&rec}));
  return path;
}

inline bool IsXcb() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
