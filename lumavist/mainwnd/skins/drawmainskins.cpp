// Draws the main window's skin images (our own flat set) and the resource
// list that carries them. Run at build time: drawmainskins <output folder>.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

#include "skinpictures.h"

namespace {

// Every picture goes through this one object: main opens it first, Strip and Single draw into it,
// and Finish ends the run.
SkinPictures g_out("drawmainskins");

// Glyph colour per state: normal, hover, pressed, disabled.
const QColor kGlyph[4] = {QColor(168, 175, 180), QColor(232, 236, 238), QColor(51, 153, 255),
                          QColor(70, 78, 82)};
// Strips with three states use these shades, which have no disabled entry.
const QColor kTitleGlyph[3] = {QColor(200, 210, 214), QColor(255, 255, 255), QColor(170, 180, 186)};

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&, int state)>;

// Calls glyph for each state with that state's cell, colour and number. The number indexes a
// palette of three or four entries, so states must not exceed 4.
void Strip(const QString& name, int w, int h, int states, const Glyph& glyph) {
  g_out.DrawStates(name, w, h, states, SkinPictures::Between::Nothing, [&](QPainter& p, const QRectF& r, int s) {
    glyph(p, r, states == 3 ? kTitleGlyph[s] : kGlyph[s], s);
  });
}

// For pictures without states; the paint function chooses its own colours and works in pixels, not
// in At's units.
void Single(const QString& name, int w, int h, const SkinPictures::Paint& paint) { g_out.Draw(name, w, h, paint); }

// The inner square of a cell where the glyph sits, in 0..1 units.
QPointF At(const QRectF& r, qreal x, qreal y) {
  // Scaling both axes by the shorter side keeps glyphs undistorted in oblong cells. In a 48x36
  // cell s is 36, so (0, 0) lands at (6, 0) and (1, 1) at (42, 36); in a 26x26 cell (0.5, 0.5) is
  // (13, 13).
  const qreal s = qMin(r.width(), r.height());
  return QPointF(r.center().x() + (x - 0.5) * s, r.center().y() + (y - 0.5) * s);
}

QPen Line(const QColor& c, const QRectF& r, qreal w = 0.075) {
  // The width follows the cell, 0.075 of 26 being 1.95 pixels, but never falls below 1.2, so that
  // thin lines in small cells stay visible.
  QPen pen(c, qMax<qreal>(1.2, w * qMin(r.width(), r.height())));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Fills the polygon through pts, given in At's units, without an outline, so the shape ends
// exactly at its points.
void Poly(QPainter& p, const QRectF& r, const QColor& c, std::initializer_list<QPointF> pts) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& u : pts) {
    const QPointF q = At(r, u.x(), u.y());
    // The first point must be a moveTo, or the path would start with a line from the origin.
    if (first) path.moveTo(q); else path.lineTo(q);
    first = false;
  }
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
}

// (x0, y0) is the upper left corner and (x1, y1) the lower right; swapped corners would make a
// rectangle of negative size.
void Bar(QPainter& p, const QRectF& r, const QColor& c, qreal x0, qreal y0, qreal x1, qreal y1) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRect(QRectF(At(r, x0, y0), At(r, x1, y1)));
}

void Stroke(QPainter& p, const QRectF& r, const QColor& c, std::initializer_list<QPointF> pts,
            bool closed = false, qreal w = 0.075) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& u : pts) {
    const QPointF q = At(r, u.x(), u.y());
    if (first) path.moveTo(q); else path.lineTo(q);
    first = false;
  }
  if (closed) path.closeSubpath();
  p.setPen(Line(c, r, w));
  // Without this a brush left by an earlier shape would fill the area, as Qt closes open paths
  // when it fills them.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// The radius is in the same units as x and y: 0.27 in a 26-pixel cell is about 7 pixels. An
// outlined circle reaches half a pen width further than a filled one.
void Circle(QPainter& p, const QRectF& r, const QColor& c, qreal x, qreal y, qreal radius, bool fill,
            qreal w = 0.075) {
  const qreal s = qMin(r.width(), r.height());
  p.setPen(fill ? Qt::NoPen : Line(c, r, w));
  p.setBrush(fill ? QBrush(c) : Qt::NoBrush);
  p.drawEllipse(At(r, x, y), radius * s, radius * s);
}

void Speaker(QPainter& p, const QRectF& r, const QColor& c) {
  // The points left of 0.32 form the speaker's box, and the cone widens from there to 0.50.
  Poly(p, r, c, {{0.18, 0.40}, {0.32, 0.40}, {0.50, 0.24}, {0.50, 0.76}, {0.32, 0.60}, {0.18, 0.60}});
}

void Wave(QPainter& p, const QRectF& r, const QColor& c, qreal radius) {
  const qreal s = qMin(r.width(), r.height());
  p.setPen(Line(c, r, 0.06));
  p.setBrush(Qt::NoBrush);
  const QPointF m = At(r, 0.50, 0.50);
  // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at -50
  // degrees and spanning 100 ends at +50, so the wave opens evenly to the right of the cell's
  // centre.
  p.drawArc(QRectF(m.x() - radius * s, m.y() - radius * s, 2 * radius * s, 2 * radius * s), -50 * 16, 100 * 16);
}

}  // namespace

int main(int argc, char** argv) {
  // A non-zero result from Open becomes the exit code before anything is drawn. Open comes before
  // QGuiApplication, which removes the options it knows from argv.
  if (const int r = g_out.Open(argc, argv)) return r;
  // The marks carry a letter, and text needs the application's fonts.
  QGuiApplication app(argc, argv);

  // ---- title bar
  Strip(QStringLiteral("top_more.png"), 24, 24, 3, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    // Bars 0.07 high at a pitch of 0.18: their tops are at 0.30, 0.48 and 0.66, and the last ends
    // at 0.73.
    for (int i = 0; i < 3; ++i) Bar(p, r, c, 0.25, 0.30 + i * 0.18, 0.75, 0.37 + i * 0.18);
  });
  Strip(QStringLiteral("BtnTransBkg.png"), 80, 15, 4, [](QPainter& p, const QRectF& r, const QColor&, int s) {
    // This is a button background rather than a glyph, so it ignores the palette colour and looks
    // up its own fill and edge by state.
    const QColor fill[4] = {QColor(0, 45, 62), QColor(12, 66, 86), QColor(0, 30, 42), QColor(0, 40, 54)};
    const QColor edge[4] = {QColor(52, 80, 92), QColor(90, 130, 146), QColor(51, 153, 255), QColor(40, 56, 64)};
    p.setPen(QPen(edge[s], 1));
    p.setBrush(fill[s]);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole edge inside
    // the cell and on full pixels: 80x15 becomes 79x14, starting at 0.5.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  });

  // ---- play-list tool bar
  Strip(QStringLiteral("playlist_add.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Stroke(p, r, c, {{0.50, 0.28}, {0.50, 0.72}});
    Stroke(p, r, c, {{0.28, 0.50}, {0.72, 0.50}});
  });
  Strip(QStringLiteral("playlist_remove.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Stroke(p, r, c, {{0.28, 0.50}, {0.72, 0.50}});
  });
  Strip(QStringLiteral("playlist_cycle.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Stroke(p, r, c, {{0.26, 0.56}, {0.26, 0.36}, {0.70, 0.36}});
    Poly(p, r, c, {{0.66, 0.27}, {0.78, 0.36}, {0.66, 0.45}});
    // The second arrow is the first one turned by half a circle, each point (x, y) becoming (1-x,
    // 1-y): (0.26, 0.56) gives (0.74, 0.44). Change both together.
    Stroke(p, r, c, {{0.74, 0.44}, {0.74, 0.64}, {0.30, 0.64}});
    Poly(p, r, c, {{0.34, 0.55}, {0.22, 0.64}, {0.34, 0.73}});
  });
  Strip(QStringLiteral("filter.png"), 48, 36, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    // The cell is 48x36, and At would scale the glyph to 36. This centred 26x26 square, at (11,
    // 5), keeps it the size of the tool bar's other glyphs.
    const QRectF cell(r.center().x() - 13, r.center().y() - 13, 26, 26);
    Circle(p, cell, c, 0.44, 0.44, 0.18, false);
    Stroke(p, cell, c, {{0.58, 0.58}, {0.76, 0.76}}, false, 0.1);
  });

  // ---- status bar tools
  Strip(QStringLiteral("FEC.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Circle(p, r, c, 0.5, 0.5, 0.27, false);
    Circle(p, r, c, 0.5, 0.5, 0.10, true);
    // The line ends at 0.23 and 0.77, just where the ring of radius 0.27 around 0.5 lies.
    Stroke(p, r, c, {{0.23, 0.50}, {0.77, 0.50}}, false, 0.05);
  });
  Strip(QStringLiteral("dingbugongjulan_zoom.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Circle(p, r, c, 0.44, 0.44, 0.19, false);
    // The handle starts on the lens rim, which crosses the diagonal at about 0.44 + 0.19 x 0.71 =
    // 0.57. The plus below shares the centre 0.44, so moving the lens means moving all three.
    Stroke(p, r, c, {{0.58, 0.58}, {0.77, 0.77}}, false, 0.1);
    Stroke(p, r, c, {{0.44, 0.35}, {0.44, 0.53}}, false, 0.06);
    Stroke(p, r, c, {{0.35, 0.44}, {0.53, 0.44}}, false, 0.06);
  });
  // Shared by the single and the multiple snapshot pictures, so a change here alters both.
  auto camera = [](QPainter& p, const QRectF& r, const QColor& c) {
    Stroke(p, r, c, {{0.20, 0.36}, {0.38, 0.36}, {0.43, 0.28}, {0.57, 0.28}, {0.62, 0.36}, {0.80, 0.36},
                     {0.80, 0.74}, {0.20, 0.74}}, true, 0.06);
    Circle(p, r, c, 0.5, 0.55, 0.11, false, 0.06);
  };
  Strip(QStringLiteral("dingbugongjulan_snapshot.png"), 26, 26, 4,
        [&](QPainter& p, const QRectF& r, const QColor& c, int) { camera(p, r, c); });
  Strip(QStringLiteral("dingbugongjulan_snapshot_multiple.png"), 26, 26, 4,
        [&](QPainter& p, const QRectF& r, const QColor& c, int) {
          // Moving the camera 1.5 pixels right and down makes room for the corner line, which
          // hints at a second picture behind it. The body's left edge goes from 5.2 to 6.7, with
          // the line at 3.64.
          camera(p, r.translated(1.5, 1.5), c);
          Stroke(p, r, c, {{0.14, 0.66}, {0.14, 0.28}, {0.30, 0.28}}, false, 0.05);
        });
  auto pin = [](QPainter& p, const QRectF& r, const QColor& c) {
    Poly(p, r, c, {{0.36, 0.22}, {0.64, 0.22}, {0.60, 0.46}, {0.70, 0.56}, {0.30, 0.56}, {0.40, 0.46}});
    Stroke(p, r, c, {{0.50, 0.56}, {0.50, 0.80}}, false, 0.06);
  };
  Strip(QStringLiteral("dingbugongjulan_front.png"), 26, 26, 4,
        [&](QPainter& p, const QRectF& r, const QColor& c, int) { pin(p, r, c); });
  Strip(QStringLiteral("dingbugongjulan_front_n.png"), 26, 26, 4, [&](QPainter& p, const QRectF& r, const QColor& c, int s) {
    // The pin keeps its yellow in the first three states and turns grey only when disabled, so
    // hover and press show in the triangle alone.
    pin(p, r, s == 3 ? c : QColor(237, 209, 24));
    Poly(p, r, c, {{0.70, 0.64}, {0.86, 0.74}, {0.70, 0.84}});
  });
  Strip(QStringLiteral("dingbugongjulan_front_ shizhongzhiding.png"), 26, 26, 4,
        [&](QPainter& p, const QRectF& r, const QColor& c, int s) {
          // As above, a fixed blue marks this mode, and only the bar over the pin follows hover
          // and press.
          pin(p, r, s == 3 ? c : QColor(51, 153, 255));
          Bar(p, r, c, 0.24, 0.14, 0.76, 0.18);
        });
  Strip(QStringLiteral("dingbugongjulan_fullscreen.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    // Each bracket has its elbow on the outer corner, at 0.22 or 0.78, so the four point outwards;
    // the picture after this one puts the elbows at 0.40 and 0.60 to point inwards.
    Stroke(p, r, c, {{0.22, 0.40}, {0.22, 0.22}, {0.40, 0.22}});
    Stroke(p, r, c, {{0.60, 0.22}, {0.78, 0.22}, {0.78, 0.40}});
    Stroke(p, r, c, {{0.78, 0.60}, {0.78, 0.78}, {0.60, 0.78}});
    Stroke(p, r, c, {{0.40, 0.78}, {0.22, 0.78}, {0.22, 0.60}});
  });
  Strip(QStringLiteral("dingbugongjulan_fullscreen_back.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          Stroke(p, r, c, {{0.22, 0.40}, {0.40, 0.40}, {0.40, 0.22}});
          Stroke(p, r, c, {{0.60, 0.22}, {0.60, 0.40}, {0.78, 0.40}});
          Stroke(p, r, c, {{0.78, 0.60}, {0.60, 0.60}, {0.60, 0.78}});
          Stroke(p, r, c, {{0.40, 0.78}, {0.40, 0.60}, {0.22, 0.60}});
        });

  // ---- control bar, left
  Strip(QStringLiteral("zhugongjulan_left_playlist_folder.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          for (int i = 0; i < 3; ++i) Bar(p, r, c, 0.38, 0.28 + i * 0.2, 0.80, 0.34 + i * 0.2);
          // The tip at 0.18 makes the arrow point left; the next picture keeps the bars and puts
          // the tip at 0.30 to point right.
          Poly(p, r, c, {{0.30, 0.36}, {0.18, 0.50}, {0.30, 0.64}});
        });
  Strip(QStringLiteral("zhugongjulan_left_playlist_unfolder.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          for (int i = 0; i < 3; ++i) Bar(p, r, c, 0.38, 0.28 + i * 0.2, 0.80, 0.34 + i * 0.2);
          Poly(p, r, c, {{0.18, 0.36}, {0.30, 0.50}, {0.18, 0.64}});
        });
  Strip(QStringLiteral("zhugongjulan_left_open.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Stroke(p, r, c, {{0.18, 0.30}, {0.40, 0.30}, {0.46, 0.38}, {0.82, 0.38}, {0.82, 0.74}, {0.18, 0.74}}, true, 0.06);
  });
  Strip(QStringLiteral("zhugongjulan_left_tools.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    // Squares of 0.22 at a pitch of 0.30 cover 0.24 to 0.46 and 0.54 to 0.76, which centres the
    // grid on 0.5.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) Bar(p, r, c, 0.24 + j * 0.30, 0.24 + i * 0.30, 0.46 + j * 0.30, 0.46 + i * 0.30);
  });

  // ---- control bar, middle
  Strip(QStringLiteral("zhugongjulan_middle_backwards.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          Poly(p, r, c, {{0.70, 0.28}, {0.70, 0.72}, {0.34, 0.50}});
          Bar(p, r, c, 0.24, 0.28, 0.31, 0.72);
        });
  Strip(QStringLiteral("zhugongjulan_middle_slow_down.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          Poly(p, r, c, {{0.50, 0.30}, {0.50, 0.70}, {0.20, 0.50}});
          Poly(p, r, c, {{0.80, 0.30}, {0.80, 0.70}, {0.50, 0.50}});
        });
  Strip(QStringLiteral("zhugongjulan_middle_speedup.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          // The mirror image of the slow-down glyph about 0.5; in both, the two triangles touch at
          // the middle.
          Poly(p, r, c, {{0.20, 0.30}, {0.20, 0.70}, {0.50, 0.50}});
          Poly(p, r, c, {{0.50, 0.30}, {0.50, 0.70}, {0.80, 0.50}});
        });
  Strip(QStringLiteral("zhugongjulan_middle_butui.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Bar(p, r, c, 0.26, 0.30, 0.33, 0.70);
    Poly(p, r, c, {{0.74, 0.30}, {0.74, 0.70}, {0.38, 0.50}});
  });
  Strip(QStringLiteral("zhugongjulan_middle_bujin.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    // Mirrors the picture before it: the bar at 0.26 to 0.33 becomes 0.67 to 0.74, and the
    // triangle's tip moves from 0.38 to 0.62.
    Poly(p, r, c, {{0.26, 0.30}, {0.26, 0.70}, {0.62, 0.50}});
    Bar(p, r, c, 0.67, 0.30, 0.74, 0.70);
  });
  Strip(QStringLiteral("zhugongjulan_middle_stop.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Bar(p, r, c, 0.32, 0.32, 0.68, 0.68);
  });
  Strip(QStringLiteral("zhugongjulan_middle_play_sync.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          Poly(p, r, c, {{0.18, 0.30}, {0.18, 0.62}, {0.42, 0.46}});
          // The same triangle again, shifted by 0.36 across and 0.08 down.
          Poly(p, r, c, {{0.54, 0.38}, {0.54, 0.70}, {0.78, 0.54}});
        });
  auto round = [](QPainter& p, const QRectF& r, int s) {
    const QColor ring[4] = {QColor(73, 93, 102), QColor(120, 160, 176), QColor(51, 153, 255), QColor(46, 54, 58)};
    const QColor fill[4] = {QColor(0, 34, 46), QColor(8, 50, 66), QColor(0, 24, 34), QColor(20, 26, 30)};
    p.setPen(QPen(ring[s], 2));
    p.setBrush(fill[s]);
    // The inset of 2 less half of the 2-pixel pen leaves one clear pixel around the ring, so it is
    // not cut off at the cell's edge.
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
  };
  Strip(QStringLiteral("zhugongjulan_middle_play.png"), 50, 50, 4, [&](QPainter& p, const QRectF& r, const QColor& c, int s) {
    // The disc is filled, so it must be drawn before the glyph or it would cover it.
    round(p, r, s);
    // The tip reaches 0.70 while the back is at 0.40, which puts the triangle's centre of mass,
    // (0.40 + 0.40 + 0.70) / 3, at 0.50.
    Poly(p, r, c, {{0.40, 0.32}, {0.40, 0.68}, {0.70, 0.50}});
  });
  Strip(QStringLiteral("zhugongjulan_middle_pause.png"), 50, 50, 4, [&](QPainter& p, const QRectF& r, const QColor& c, int s) {
    round(p, r, s);
    Bar(p, r, c, 0.37, 0.33, 0.45, 0.67);
    Bar(p, r, c, 0.55, 0.33, 0.63, 0.67);
  });

  // ---- control bar, right
  Strip(QStringLiteral("zhugongjulan_right_volume.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Speaker(p, r, c);
    Wave(p, r, c, 0.14);
  });
  Strip(QStringLiteral("zhugongjulan_right_volume_2.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          Speaker(p, r, c);
          Wave(p, r, c, 0.14);
          Wave(p, r, c, 0.26);
        });
  Strip(QStringLiteral("zhugongjulan_right_mute.png"), 26, 26, 4, [](QPainter& p, const QRectF& r, const QColor& c, int) {
    Speaker(p, r, c);
    Stroke(p, r, c, {{0.60, 0.40}, {0.78, 0.60}}, false, 0.06);
    Stroke(p, r, c, {{0.78, 0.40}, {0.60, 0.60}}, false, 0.06);
  });
  Strip(QStringLiteral("zhugongjulan_right_multiple_screen.png"), 26, 26, 4,
        [](QPainter& p, const QRectF& r, const QColor& c, int) {
          Stroke(p, r, c, {{0.22, 0.26}, {0.78, 0.26}, {0.78, 0.74}, {0.22, 0.74}}, true, 0.06);
          Stroke(p, r, c, {{0.50, 0.26}, {0.50, 0.74}}, false, 0.05);
          Stroke(p, r, c, {{0.22, 0.50}, {0.78, 0.50}}, false, 0.05);
        });

  // ---- progress slider, its marks and the time tip
  Single(QStringLiteral("progress_point.png"), 16, 16, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    // A translucent halo fills the 16-pixel picture, and the opaque 8-pixel core is painted over
    // its centre.
    p.setBrush(QColor(237, 209, 24, 90));
    p.drawEllipse(QRectF(0, 0, 16, 16));
    p.setBrush(QColor(255, 236, 120));
    p.drawEllipse(QRectF(4, 4, 8, 8));
  });
  const QColor markColour[2] = {QColor(237, 209, 24), QColor(83, 168, 236)};
  const char* markText[2] = {"A", "B"};
  for (int i = 0; i < 2; ++i) {
    // Index 0 gives progress_cycle_1.png with the letter A, index 1 progress_cycle_2.png with B.
    Single(QStringLiteral("progress_cycle_%1.png").arg(i + 1), 17, 23, [&](QPainter& p) {
      QPainterPath flag;
      flag.addRoundedRect(QRectF(1, 0, 15, 12), 3, 3);
      flag.moveTo(5, 12);
      // The flag's tip and the stem below, from x 8 to 9, share the centre 8.5 of the 17-pixel
      // width, so the stem marks the exact position.
      flag.lineTo(8.5, 17);
      flag.lineTo(12, 12);
      p.setPen(Qt::NoPen);
      p.setBrush(markColour[i]);
      p.drawPath(flag);
      // The stem starts at y 15, above the flag's tip at 17, so that no gap shows between them.
      p.fillRect(QRectF(8, 15, 1, 8), markColour[i]);
      QFont f(QStringLiteral("DejaVu Sans"));
      // A size in pixels keeps the letter within the 12-pixel box whatever the screen's
      // resolution.
      f.setPixelSize(10);
      f.setBold(true);
      p.setFont(f);
      // Text is drawn with the pen, which was switched off for the flag.
      p.setPen(QColor(0, 22, 30));
      p.drawText(QRectF(1, 0, 15, 12), Qt::AlignCenter, QLatin1String(markText[i]));
    });
  }
  Single(QStringLiteral("tips_time.png"), 140, 36, [](QPainter& p) {
    QPainterPath tip;
    tip.addRoundedRect(QRectF(0.5, 0.5, 139, 27), 4, 4);
    tip.moveTo(63, 27.5);
    tip.lineTo(70, 35);
    tip.lineTo(77, 27.5);
    p.setPen(QPen(QColor(82, 99, 107), 1));
    p.setBrush(QColor(0, 28, 39, 235));
    // simplified() merges the box and its pointer into one outline; without it the border would
    // also run across the pointer's base at y 27.5.
    p.drawPath(tip.simplified());
  });
  const char* volumePoints[2] = {"progress_volume_point_normal.png", "progress_volume_point.png"};
  for (int i = 0; i < 2; ++i) {
    Single(QLatin1String(volumePoints[i]), 17, 16, [i](QPainter& p) {
      p.setPen(Qt::NoPen);
      // The first picture has a fully transparent halo, so both keep the same size and dot
      // position and only the second one glows.
      p.setBrush(i ? QColor(51, 153, 255, 80) : QColor(0, 0, 0, 0));
      p.drawEllipse(QRectF(0.5, 0, 16, 16));
      p.setBrush(i ? QColor(255, 255, 255) : QColor(200, 208, 212));
      p.drawEllipse(QRectF(4.5, 4, 8, 8));
    });
  }

  // Must come after the last picture; its result is the program's exit code, which tells the build
  // whether the run succeeded.
  return g_out.Finish(QStringLiteral("lumavist_main_skins"));
}
