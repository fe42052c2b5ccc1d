// The day ruler and recording bars both synchronised-playback timelines
// render, and the range arithmetic they share.
#pragma once
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "playhelper.h"
#include "wndfileinfosync.h"

namespace syncruler {

// Where things sit in one timeline's pictures.
struct Layout {
  int rulerHeight;  // 32 windowed, 25 full screen
  int labelHeight;  // label rectangles start at y 5
  int majorTop;     // major ticks run from here to the bottom
  int minorTop;
  int minRows;
  int rowPitch;
  int separatorOffset;  // y of row f's separator: pitch * f + this
  int barTop;           // y of row f's bar: pitch * f + this
  int barHeight;
};
extern const Layout kWindowed;
extern const Layout kFullScreen;

constexpr int kMaxRulerWidth = 30000;

// An all-zero time dated 1998-01-01, the empty ruler's day.
VCX_SYSTEM_TIME EmptyDay();
// From the first record's begin at 00:00:00.000 to the last record's end at
// 23:59:59.000.
VCX_SYSTEM_TIME RangeBegin(const FILE_INFO_SYNC& first);
VCX_SYSTEM_TIME RangeEnd(const FILE_INFO_SYNC& last);

// Grade by zoom factor: 1-3 hours, 4-11 half hours, 12-45 ten minutes,
// 46-50 five minutes.
int GradeForScale(int factor);

// The four label lists for a ruler of `days` days starting at `first`'s day.
bool BuildGradeLabels(int days, const VCX_SYSTEM_TIME& first, QStringList labels[4]);

// Each recording's bar as fractions of the range; false for an empty range.
bool BarRanges(const std::vector<WND_FILE_INFO_SYNC>& files, const FILE_INFO_SYNC& first,
               const FILE_INFO_SYNC& last, std::vector<std::pair<float, float>>& out);

QPixmap RenderRuler(int width, const QStringList& labels, int grade, const Layout& layout);
QPixmap RenderBars(int width, const std::vector<WND_FILE_INFO_SYNC>& files,
                   const std::vector<std::pair<float, float>>& ranges, int selectedWnd,
                   const Layout& layout);

// The bars area's scroll bars, both orientations.
QString ScrollBarStyle();

// Colours the pictures are checked by.
extern const QRgb kTickColour;
extern const QRgb kBarColour;
extern const QRgb kHighlightColour;

}  // namespace syncruler
