// Draws the converter's pictures (our own flat set) and the resource list that
// carries them under ":/Recaster/Resources/". Run at build time:
// drawpictures <output folder>.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>
#include <algorithm>

#include "skinpictures.h"

namespace {

// What a picture shows; every band of a skin picture shows the same mark in
// its state's shade.
enum Mark {
  // The order of the names carries no meaning: the table and DrawMark use them by name, so a new
  // mark needs only its name here and a case there. kNone also makes Draw fill and frame a
  // single-band picture.
  kNone, kClose, kMinus, kGear, kPlus, kUp, kDown, kLeft, kRight, kPen, kCross, kBroom,
  kPlay, kPause, kStop, kDot, kTick, kBang, kClock, kWave, kSearch, kFolder, kFile,
  kInfo, kLogo, kMaker, kCopy, kUndo, kBook, kFilm, kBar, kGrip, kCheck, kRing
};

// One row describes one picture. The name is also its path below the resource prefix: "logo.png"
// here is what main.cpp loads as ":/Recaster/Resources/logo.png", so renaming a row breaks the
// code that asks for it.
struct Picture {
  const char* name;
  int width;
  int height;  // of one band
  int bands;   // 1 for a plain picture
  Mark mark;
  // Written as 0xAARRGGBB. Draw keeps the alpha byte, so a tone without the leading ff would come
  // out transparent.
  QRgb tone;   // the picture's main colour
};

// Sizes and band counts as the converter's widgets use them.
const Picture kPictures[] = {
    // Title bar: normal, hover, pressed.
    {"head/head_close.png", 24, 24, 3, kClose, 0xff002d3e},
    {"head/head_mini.png", 24, 24, 3, kMinus, 0xff002d3e},
    {"head/head_set.png", 24, 24, 3, kGear, 0xff002d3e},
    {"head/convert_logo.png", 20, 20, 1, kLogo, 0xff1e88c8},
    {"head_about.png", 16, 16, 1, kInfo, 0xff1e88c8},
    // Tool buttons of the two pages: four bands.
    {"bendi/bendiwenjian_add.png", 27, 27, 4, kPlus, 0xff3c78b4},
    {"bendi/bendiwenjian_up.png", 27, 27, 4, kUp, 0xff3c78b4},
    {"bendi/bendiwenjian_down.png", 27, 27, 4, kDown, 0xff3c78b4},
    {"bendi/bendiwenjian_empty.png", 27, 27, 4, kBroom, 0xff3c78b4},
    {"realstream/shishiliu_add.png", 27, 27, 4, kPlus, 0xff3c78b4},
    {"realstream/shishiliu_edit.png", 27, 27, 4, kPen, 0xff3c78b4},
    {"realstream/shishiliu_remove.png", 27, 27, 4, kCross, 0xff3c78b4},
    {"realstream/shishiliu_empty.png", 27, 27, 4, kBroom, 0xff3c78b4},
    // Preview buttons.
    {"bendi/bendiwenjian_video_play.png", 23, 23, 4, kPlay, 0xff4a5a66},
    {"bendi/bendiwenjian_video_pause.png", 23, 23, 4, kPause, 0xff4a5a66},
    {"bendi/bendiwenjian_video_stop.png", 23, 23, 4, kStop, 0xff4a5a66},
    {"infor/video_play.png", 23, 23, 4, kPlay, 0xff4a5a66},
    {"infor/video_stop.png", 23, 23, 4, kStop, 0xff4a5a66},
    // Dialog buttons and the browse button.
    {"realadd/btns_1.png", 79, 24, 4, kNone, 0xff2178be},
    {"realadd/btns_2.png", 79, 24, 4, kNone, 0xff607080},
    {"realadd/btns_3.png", 79, 24, 4, kNone, 0xff607080},
    {"realadd/file_search_btn.png", 30, 23, 4, kSearch, 0xff607080},
    // Prompt icons.
    {"realadd/tips.png", 34, 34, 1, kBang, 0xff2178be},
    {"realadd/sugguest.png", 34, 34, 1, kInfo, 0xff2178be},
    // Logos.
    {"logo.png", 48, 48, 1, kLogo, 0xff1e88c8},
    {"orv_logo.png", 70, 9, 1, kMaker, 0xff5a6a76},
    {"bendi/setting_logo.png", 16, 16, 1, kGear, 0xffffffff},
    {"folder_logo.png", 16, 16, 1, kFolder, 0xffffffff},
    {"single_file_logo.png", 11, 13, 1, kFile, 0xffffffff},
    {"realadd/shishiliu_logo.png", 14, 14, 1, kWave, 0xffffffff},
    // File task states.
    {"bendi/list_notrun.png", 14, 14, 1, kDot, 0xff4f3f3f},
    {"bendi/list_waiting.png", 14, 14, 1, kClock, 0xff8d8d8d},
    {"bendi/list_manual_stop.png", 14, 14, 1, kStop, 0xffff8a00},
    {"bendi/list_done.png", 14, 14, 1, kTick, 0xff4ea508},
    {"bendi/list_error.png", 14, 14, 1, kCross, 0xffd63030},
    {"bendi/list_wrongsetting.png", 14, 14, 1, kBang, 0xff8d40e4},
    // Stream task states and its time bar.
    {"realstream/list_on.png", 14, 14, 1, kDot, 0xff4ea508},
    {"realstream/list_off.png", 14, 14, 1, kDot, 0xff8d8d8d},
    {"realstream/list_progress_bar_act.png", 140, 17, 1, kBar, 0xff9fd26a},
    // Start, pause and stop of the runs.
    {"realstream/convert_play_light.png", 16, 16, 1, kPlay, 0xff4ea508},
    {"realstream/convert_pause_light.png", 16, 16, 1, kPause, 0xffff8a00},
    {"realstream/convert_stop_light.png", 16, 16, 1, kStop, 0xffd63030},
    // Main menu icons.
    {"set_nor.png", 16, 16, 1, kGear, 0xff494949},
    {"set_sel.png", 16, 16, 1, kGear, 0xffffffff},
    {"yonghushouce_nor.png", 16, 16, 1, kBook, 0xff494949},
    {"yonghushouce_sel.png", 16, 16, 1, kBook, 0xffffffff},
    {"about_nor.png", 16, 16, 1, kInfo, 0xff494949},
    {"about_sel.png", 16, 16, 1, kInfo, 0xffffffff},
    // Target parameter page.
    {"realadd/huifu.png", 16, 16, 1, kUndo, 0xff3c78b4},
    {"realadd/copy.png", 16, 16, 1, kCopy, 0xff3c78b4},
    {"realadd/btns_8_sub.png", 16, 16, 1, kFilm, 0xff3c78b4},
    {"3gpp icon.png", 16, 16, 1, kFilm, 0xff8d40e4},
    // Main window pieces.
    {"cpu_chunk.png", 4, 14, 1, kBar, 0xff4ea508},
    {"checkbox_nor.png", 13, 13, 1, kNone, 0xffffffff},
    {"checkbox_act.png", 13, 13, 1, kCheck, 0xffffffff},
    {"tab.png", 81, 26, 1, kNone, 0xff2178be},
    {"tab_1.png", 81, 26, 1, kNone, 0xffe4e8ec},
    {"list_head2.png", 10, 29, 1, kNone, 0xfff0f0f0},
    {"infor/infor_act.png", 20, 20, 1, kRight, 0xff3c78b4},
    {"infor/infor_line_left.png", 150, 8, 1, kLeft, 0xff3c78b4},
    {"infor/infor_line_right.png", 150, 8, 1, kRight, 0xff3c78b4},
    {"infor/infor_type.png", 120, 30, 1, kNone, 0xff3c78b4},
    {"infor/video_btn_dis.png", 13, 9, 1, kGrip, 0xff8d8d8d},
    {"infor/video_btn_hov.png", 13, 9, 1, kGrip, 0xff3c78b4},
    {"infor/video_btn_sel.png", 13, 9, 1, kGrip, 0xff2178be},
    {"infor/video_jindutiao.png", 230, 9, 1, kNone, 0xffd0d4d8},
    {"infor/video_jindutiao_yibofang.png", 230, 9, 1, kNone, 0xff2178be},
    {"time_set_bar1.png", 60, 22, 1, kNone, 0xffffffff},
    {"time_set_bar2.png", 60, 22, 1, kNone, 0xffeaf4ff},
    {"time_set_add1.png", 14, 11, 1, kUp, 0xff607080},
    {"time_set_add2.png", 14, 11, 1, kUp, 0xff2178be},
    {"time_set_min1.png", 14, 11, 1, kDown, 0xff607080},
    {"time_set_min2.png", 14, 11, 1, kDown, 0xff2178be},
    // Style-sheet pieces of the tables, lists and sliders.
    {"rollingbar_bgp.png", 14, 14, 1, kNone, 0xfff0f0f0},
    {"rollingbar_hori_bgp.png", 14, 14, 1, kNone, 0xfff0f0f0},
    {"xiangzuo_nor.png", 14, 14, 1, kLeft, 0xff8d8d8d},
    {"xiangzuo_hov.png", 14, 14, 1, kLeft, 0xff3c78b4},
    {"xiangzuo_sel.png", 14, 14, 1, kLeft, 0xff2178be},
    {"xiangyou_nor.png", 14, 14, 1, kRight, 0xff8d8d8d},
    {"xiangyou_hov.png", 14, 14, 1, kRight, 0xff3c78b4},
    {"xiangyou_sel.png", 14, 14, 1, kRight, 0xff2178be},
    {"xiangshang_nor.png", 14, 14, 1, kUp, 0xff8d8d8d},
    {"xiangshang_hov.png", 14, 14, 1, kUp, 0xff3c78b4},
    {"xiangshang_sel.png", 14, 14, 1, kUp, 0xff2178be},
    {"xiangxia_nor.png", 14, 14, 1, kDown, 0xff8d8d8d},
    {"xiangxia_hov.png", 14, 14, 1, kDown, 0xff3c78b4},
    {"xiangxia_sel.png", 14, 14, 1, kDown, 0xff2178be},
    {"sel_btns_1.png", 10, 10, 1, kRing, 0xff2178be},
    {"sel_btns_2.png", 10, 10, 1, kNone, 0xffffffff},
    {"realadd/btns_7_1.png", 7, 13, 1, kNone, 0xff1a5f96},
    {"realadd/btns_7_2.png", 7, 13, 1, kNone, 0xff3c78b4},
    {"realadd/btns_7_3.png", 7, 13, 1, kNone, 0xff607080},
    {"realadd/btns_4_1.png", 24, 23, 1, kDown, 0xfff4f4f4},
    {"realadd/btns_4_2.png", 24, 23, 1, kDown, 0xffeaf4ff},
    {"realadd/btns_4_3.png", 24, 23, 1, kDown, 0xffd0e4f8},
    {"realadd/btns_4_4.png", 24, 23, 1, kDown, 0xffe0e0e0},
};

// The band's shade: normal, hover, pressed, disabled.
QColor Shade(QColor tone, int band, int bands) {
  // A plain picture has no states and keeps the table's tone exactly.
  if (bands == 1) return tone;
  switch (band) {
    // lighter and darker take percentages and scale the brightness, not the hue. For 0xff2178be
    // the brightest channel is 190: about 247 on hover and about 141 when pressed.
    case 1: return tone.lighter(130);
    case 2: return tone.darker(135);
    // The disabled grey does not depend on the tone, so all four-band pictures share one fill when
    // disabled. Three-band pictures stop at band 2.
    case 3: return bands == 4 ? QColor(160, 166, 170) : tone;
    default: return tone;
  }
}

// Picks dark ink for pale fills and white for the rest. Lightness is the mean of the largest and
// smallest channel: 0xff3c78b4 gives (180 + 60) / 2 = 120, so white, while its hover shade gives
// about 156 and turns the mark dark.
QColor Ink(const QColor& fill) {
  return fill.lightness() > 150 ? QColor(60, 72, 84) : QColor(255, 255, 255);
}

// Fills a triangle round the centre of `r`: dir 0 points up, 1 down, 2 left, and any other value
// right. Only the fill colour `c` counts; the painter's pen and brush are neither used nor
// changed.
void Arrow(QPainter& p, const QRectF& r, int dir, const QColor& c) {
  const QPointF m = r.center();
  // Taken from the shorter side, so a long strip does not stretch the arrow: in a 150 x 8 picture
  // s is 2.24, which makes the arrow about 4.5 tall and 2.2 wide.
  const qreal s = std::min(r.width(), r.height()) * 0.28;
  QPainterPath path;
  switch (dir) {
    case 0: path.moveTo(m.x() - s, m.y() + s / 2); path.lineTo(m.x() + s, m.y() + s / 2); path.lineTo(m.x(), m.y() - s / 2); break;
    case 1: path.moveTo(m.x() - s, m.y() - s / 2); path.lineTo(m.x() + s, m.y() - s / 2); path.lineTo(m.x(), m.y() + s / 2); break;
    case 2: path.moveTo(m.x() + s / 2, m.y() - s); path.lineTo(m.x() + s / 2, m.y() + s); path.lineTo(m.x() - s / 2, m.y()); break;
    default: path.moveTo(m.x() - s / 2, m.y() - s); path.lineTo(m.x() - s / 2, m.y() + s); path.lineTo(m.x() + s / 2, m.y()); break;
  }
  path.closeSubpath();
  p.fillPath(path, c);
}

// The mark of one band, drawn in `ink` over a band already filled.
void DrawMark(QPainter& p, const QRectF& r, Mark mark, const QColor& ink, const QColor& tone) {
  const QPointF m = r.center();
  const qreal s = std::min(r.width(), r.height());
  // The stroke grows with the picture but never falls below 1.2: a 27 pixel button gets 2.25,
  // while a 14 pixel icon would get 1.17 and is raised to 1.2.
  QPen pen(ink, std::max<qreal>(1.2, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  // Pen and brush are set anew on each call because several cases below leave them changed, and
  // the painter may still carry the frame's fill from Draw.
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Most marks are measured in `a` from the centre, so one reaching a to both sides covers half
  // the shorter side: 13.5 of 27 pixels.
  const qreal a = s * 0.25;
  switch (mark) {
    case kNone: break;
    case kClose: case kCross:
      p.drawLine(QPointF(m.x() - a, m.y() - a), QPointF(m.x() + a, m.y() + a));
      p.drawLine(QPointF(m.x() + a, m.y() - a), QPointF(m.x() - a, m.y() + a));
      break;
    case kMinus: p.drawLine(QPointF(m.x() - a, m.y() + a / 2), QPointF(m.x() + a, m.y() + a / 2)); break;
    case kPlus:
      p.drawLine(QPointF(m.x() - a, m.y()), QPointF(m.x() + a, m.y()));
      p.drawLine(QPointF(m.x(), m.y() - a), QPointF(m.x(), m.y() + a));
      break;
    case kGear:
      p.drawEllipse(m, a * 0.9, a * 0.9);
      // Each turn draws two opposite teeth, so the angles 0, 45, 90 and 135 give all eight.
      // Without save and restore the shifts and turns would add up from tooth to tooth.
      for (int i = 0; i < 4; ++i) {
        p.save(); p.translate(m); p.rotate(45 * i);
        p.drawLine(QPointF(-a * 1.4, 0), QPointF(-a * 0.9, 0));
        p.drawLine(QPointF(a * 0.9, 0), QPointF(a * 1.4, 0));
        p.restore();
      }
      break;
    case kUp: Arrow(p, r, 0, ink); break;
    case kDown: Arrow(p, r, 1, ink); break;
    case kLeft: Arrow(p, r, 2, ink); break;
    case kRight: Arrow(p, r, 3, ink); break;
    case kPen:
      p.drawLine(QPointF(m.x() - a, m.y() + a), QPointF(m.x() + a, m.y() - a));
      p.drawLine(QPointF(m.x() - a, m.y() + a), QPointF(m.x() - a * 0.4, m.y() + a));
      break;
    case kBroom:
      p.drawRect(QRectF(m.x() - a, m.y() - a * 0.5, 2 * a, 1.5 * a));
      p.drawLine(QPointF(m.x() - a * 1.2, m.y() - a * 0.5), QPointF(m.x() + a * 1.2, m.y() - a * 0.5));
      p.drawLine(QPointF(m.x() - a * 0.3, m.y() - a), QPointF(m.x() + a * 0.3, m.y() - a));
      break;
    case kPlay: {
      QPainterPath path;
      // The tip reaches further from the centre (a) than the base (0.7 a). This puts the
      // triangle's weight close to the middle, where an evenly placed one would look shifted to
      // the left.
      path.moveTo(m.x() - a * 0.7, m.y() - a); path.lineTo(m.x() + a, m.y()); path.lineTo(m.x() - a * 0.7, m.y() + a);
      path.closeSubpath();
      p.fillPath(path, ink);
      break;
    }
    case kPause:
      // The bars run from 0.8 a to 0.25 a on either side of the centre, leaving a gap of half an
      // `a` between them.
      p.fillRect(QRectF(m.x() - a * 0.8, m.y() - a, a * 0.55, 2 * a), ink);
      p.fillRect(QRectF(m.x() + a * 0.25, m.y() - a, a * 0.55, 2 * a), ink);
      break;
    case kStop: p.fillRect(QRectF(m.x() - a * 0.8, m.y() - a * 0.8, a * 1.6, a * 1.6), ink); break;
    // Without a pen the disc keeps its exact radius of 0.3 of the shorter side, 8.4 pixels across
    // in a 14 pixel icon; an outline would widen it.
    case kDot: p.setBrush(ink); p.setPen(Qt::NoPen); p.drawEllipse(m, a * 1.2, a * 1.2); break;
    case kTick:
      p.drawLine(QPointF(m.x() - a, m.y()), QPointF(m.x() - a * 0.2, m.y() + a * 0.8));
      p.drawLine(QPointF(m.x() - a * 0.2, m.y() + a * 0.8), QPointF(m.x() + a, m.y() - a * 0.8));
      break;
    case kBang:
      // The ring takes 0.8 of the shorter side. The point below the stroke shows as a round dot
      // because the pen has round caps. kInfo is the same figure turned upside down.
      p.drawEllipse(m, a * 1.6, a * 1.6);
      p.drawLine(QPointF(m.x(), m.y() - a * 0.9), QPointF(m.x(), m.y() + a * 0.2));
      p.drawPoint(QPointF(m.x(), m.y() + a * 0.8));
      break;
    case kInfo:
      p.drawEllipse(m, a * 1.6, a * 1.6);
      p.drawLine(QPointF(m.x(), m.y() - a * 0.2), QPointF(m.x(), m.y() + a * 0.9));
      p.drawPoint(QPointF(m.x(), m.y() - a * 0.8));
      break;
    case kClock:
      p.drawEllipse(m, a * 1.5, a * 1.5);
      p.drawLine(m, QPointF(m.x(), m.y() - a));
      p.drawLine(m, QPointF(m.x() + a * 0.7, m.y()));
      break;
    case kWave:
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, hence
      // the factor 16. Both arcs run from 30 to 150 degrees, over the top of the dot.
      p.drawArc(QRectF(m.x() - a, m.y() - a, 2 * a, 2 * a), 30 * 16, 120 * 16);
      p.drawArc(QRectF(m.x() - a * 1.6, m.y() - a * 1.6, 3.2 * a, 3.2 * a), 30 * 16, 120 * 16);
      p.drawPoint(QPointF(m.x(), m.y() + a * 0.4));
      break;
    case kSearch:
      p.drawEllipse(QPointF(m.x() - a * 0.3, m.y() - a * 0.3), a * 0.8, a * 0.8);
      p.drawLine(QPointF(m.x() + a * 0.3, m.y() + a * 0.3), QPointF(m.x() + a, m.y() + a));
      break;
    case kFolder:
      // Pixel offsets, not shares of the size, fitted to the 16 x 16 picture: the body becomes 13
      // x 9 and the short line above it is the tab. The height must stay above 7 or the body
      // vanishes.
      p.drawRect(QRectF(r.left() + 1.5, r.top() + 4.5, r.width() - 3, r.height() - 7));
      p.drawLine(QPointF(r.left() + 1.5, r.top() + 3), QPointF(r.left() + 6, r.top() + 3));
      break;
    case kFile: p.drawRect(QRectF(r.left() + 1.5, r.top() + 1.5, r.width() - 3, r.height() - 3)); break;
    case kLogo: {
      // Two arrows chasing each other round a film frame: the converter's sign.
      p.setPen(Qt::NoPen);
      // Painted in the tone itself, since the logo brings its own background and draws its sign on
      // it in white.
      p.setBrush(tone);
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), s * 0.2, s * 0.2);
      QPen ring(QColor(255, 255, 255), s / 10.0, Qt::SolidLine, Qt::RoundCap);
      p.setPen(ring);
      p.setBrush(Qt::NoBrush);
      const QRectF c(m.x() - a * 1.2, m.y() - a * 1.2, a * 2.4, a * 2.4);
      // The arcs cover 20 to 160 and 200 to 340 degrees, which leaves a gap of 40 degrees at the
      // right and at the left for the arrowheads.
      p.drawArc(c, 20 * 16, 140 * 16);
      p.drawArc(c, 200 * 16, 140 * 16);
      // The small squares are centred 1.1 a to each side, almost on the ring's radius of 1.2 a.
      // Down on the right and up on the left makes the sign turn clockwise.
      Arrow(p, QRectF(m.x() + a * 0.6, m.y() - a * 0.5, a, a), 1, QColor(255, 255, 255));
      Arrow(p, QRectF(m.x() - a * 1.6, m.y() - a * 0.5, a, a), 0, QColor(255, 255, 255));
      break;
    }
    case kMaker: {
      // A row of bars rising and falling, like a level meter; no text, so the
      // picture does not hang on the fonts of the build machine.
      p.setPen(Qt::NoPen);
      // Each bar is 1.5 narrower than its step, so the picture must be wider than 21 pixels. At 70
      // the step is 5 and a bar 3.5 wide.
      const qreal step = r.width() / 14.0;
      for (int i = 0; i < 14; ++i) {
        // As 5 and 7 share no factor, (i * 5) % 7 runs through 0, 5, 3, 1, 6, 4, 2 and then
        // repeats, so neighbours differ. Heights range from 0.35 to the full height: 3.15 to 9 in
        // a 9 pixel picture.
        const qreal h = r.height() * (0.35 + 0.65 * ((i * 5) % 7) / 6.0);
        p.fillRect(QRectF(r.left() + i * step + 0.5, r.bottom() - h, step - 1.5, h),
                   i % 2 ? tone : tone.lighter(140));
      }
      break;
    }
    case kCopy:
      p.drawRect(QRectF(r.left() + 2, r.top() + 2, r.width() * 0.55, r.height() * 0.55));
      p.drawRect(QRectF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.4, r.width() * 0.5, r.height() * 0.5));
      break;
    case kUndo:
      // The negative span runs clockwise: from the top over the right and the bottom to the left,
      // leaving the upper left quarter open.
      p.drawArc(QRectF(m.x() - a, m.y() - a, 2 * a, 2 * a), 90 * 16, -270 * 16);
      // This square is centred exactly on the arc's start at the top, so the head points left,
      // into the open quarter.
      Arrow(p, QRectF(m.x() - a * 0.6, m.y() - a * 1.6, a * 1.2, a * 1.2), 2, ink);
      break;
    case kBook:
      p.drawRect(QRectF(m.x() - a, m.y() - a * 1.2, 2 * a, 2.4 * a));
      p.drawLine(QPointF(m.x() - a * 0.4, m.y() - a * 1.2), QPointF(m.x() - a * 0.4, m.y() + a * 1.2));
      break;
    case kFilm:
      p.drawRect(QRectF(m.x() - a * 1.4, m.y() - a, 2.8 * a, 2 * a));
      p.drawLine(QPointF(m.x() - a * 0.7, m.y() - a), QPointF(m.x() - a * 0.7, m.y() + a));
      p.drawLine(QPointF(m.x() + a * 0.7, m.y() - a), QPointF(m.x() + a * 0.7, m.y() + a));
      break;
    case kBar: {
      // The shade changes only from top to bottom. All columns are alike, so the picture can be
      // repeated or cut sideways without a visible seam.
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, tone.lighter(120));
      g.setColorAt(1, tone.darker(115));
      p.fillRect(r, g);
      break;
    }
    // A fixed size, 7 pixels across, to fit the 13 x 9 pictures; a share of the height would give
    // a much smaller dot.
    case kGrip: p.setBrush(ink); p.setPen(Qt::NoPen); p.drawEllipse(m, 3.5, 3.5); break;
    case kCheck:
      // The blue is fixed because the ink would be the table's white here. The offsets are pixels
      // too, made for the 13 x 13 box.
      p.setPen(QPen(QColor(33, 120, 190), 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(m.x() - 3.5, m.y()), QPointF(m.x() - 1, m.y() + 3));
      p.drawLine(QPointF(m.x() - 1, m.y() + 3), QPointF(m.x() + 3.5, m.y() - 3));
      break;
    case kRing: p.setBrush(ink); p.setPen(Qt::NoPen); p.drawEllipse(m, 2.2, 2.2); break;
  }
}

bool Draw(SkinPictures& out, const Picture& pic) {
  // fromRgba takes over the alpha byte; building a QColor straight from the number would ignore
  // it.
  const QColor tone = QColor::fromRgba(pic.tone);
  // The drawing function holds `tone` and `pic` by reference, so it has to run before this call
  // returns and must not be kept for later.
  return out.DrawStates(QString::fromUtf8(pic.name), pic.width, pic.height, pic.bands, SkinPictures::Between::Nothing,
                        [&](QPainter& p, const QRectF& band, int b) {
                          const QColor fill = Shade(tone, b, pic.bands);
                          // Pictures with states and pictures without a mark get a filled, framed
                          // body. A single-band mark such as the 14 x 14 tick is drawn alone, with
                          // no body behind it.
                          const bool framed = pic.bands > 1 || pic.mark == kNone;
                          if (framed) {
                            p.setPen(QPen(fill.darker(125), 1));
                            p.setBrush(fill);
                            const qreal round = pic.width > 40 ? 3 : 2;
                            // The half-pixel inset puts the one pixel wide outline on the middle
                            // of the edge pixels; on whole coordinates it would lie across two
                            // rows and be cut at the border.
                            p.drawRoundedRect(band.adjusted(0.5, 0.5, -0.5, -0.5), round, round);
                          }
                          // On a body the ink must stand out from the fill. Without one the mark
                          // itself carries the colour, and as such a picture has one band, that is
                          // the table's tone unchanged.
                          const QColor ink = framed ? Ink(fill) : fill;
                          DrawMark(p, band, pic.mark, ink, tone);
                        });
}

}  // namespace

int main(int argc, char** argv) {
  SkinPictures out("drawpictures");
  // Open comes first: anything but 0 ends the run as the exit code, before a picture is drawn.
  if (const int r = out.Open(argc, argv)) return r;
  for (const Picture& pic : kPictures) Draw(out, pic);
  // Called after the last picture. The prefix together with a table name forms the path used at
  // run time, so it must match the paths in the program's code.
  return out.Finish(QStringLiteral("recaster_pictures"), "/Recaster/Resources");
}
