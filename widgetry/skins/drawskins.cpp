// Draws the library's skin images (our own simple flat set) and the resource
// list that carries them. Run at build time: drawskins <output folder>.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "skinpictures.h"

namespace {

// One look per state: normal, hover, pressed, disabled.
struct Shade {
  QColor fill, edge, mark;
};

const Shade kTitle[4] = {{QColor(0, 45, 62), QColor(0, 45, 62), QColor(200, 210, 214)},
                         {QColor(24, 78, 98), QColor(40, 96, 116), QColor(255, 255, 255)},
                         {QColor(0, 30, 42), QColor(0, 30, 42), QColor(170, 180, 186)},
                         {QColor(0, 45, 62), QColor(0, 45, 62), QColor(90, 104, 110)}};

// PerState takes its colours from this table whatever the picture, and the row order matches its
// suffixes _n, _h, _p and _d.
const Shade kControl[4] = {{QColor(0, 28, 39), QColor(73, 93, 102), QColor(168, 175, 180)},
                           {QColor(8, 42, 56), QColor(110, 150, 166), QColor(220, 226, 228)},
                           {QColor(0, 20, 28), QColor(51, 153, 255), QColor(255, 255, 255)},
                           {QColor(30, 36, 40), QColor(60, 66, 70), QColor(96, 100, 104)}};

using Painter = std::function<void(QPainter&, const QRectF&, const Shade&, int state)>;

SkinPictures g_out("drawskins");

// A strip image: `states` strips of w x h stacked top to bottom.
bool Strip(const QString& name, int w, int h, int states, const Shade* shades, const Painter& draw) {
  // With Between::Nothing the painter is neither saved nor clipped between strips. Pen and brush
  // carry over from one state to the next, so a draw function has to set its own before it paints
  // and has to stay inside r.
  return g_out.DrawStates(name, w, h, states, SkinPictures::Between::Nothing,
                          [&](QPainter& p, const QRectF& r, int s) { draw(p, r, shades[s], s); });
}

// One image per state, named <base>_n/_h/_p/_d.png.
bool PerState(const QString& base, int w, int h, const Painter& draw) {
  static const char* suffix[4] = {"_n", "_h", "_p", "_d"};
  bool ok = true;
  for (int s = 0; s < 4; ++s) {
    // The draw stands left of && so that it runs even after an earlier state has failed.
    ok = g_out.Draw(base + QLatin1String(suffix[s]) + QStringLiteral(".png"), w, h,
                    [&](QPainter& p) { draw(p, QRectF(0, 0, w, h), kControl[s], s); }) &&
         ok;
  }
  return ok;
}

// Paints the button body and leaves the painter with the mark pen and no brush. The title-bar
// functions call it first and draw their sign with that pen, so a change to the settings it leaves
// changes all four signs.
void TitleBack(QPainter& p, const QRectF& r, const Shade& sh) {
  p.setPen(Qt::NoPen);
  p.setBrush(sh.fill);
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
  p.setPen(QPen(sh.mark, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
}

void DrawClose(QPainter& p, const QRectF& r, const Shade& sh, int) {
  TitleBack(p, r, sh);
  const QRectF m = r.adjusted(8, 8, -8, -8);
  p.drawLine(m.topLeft(), m.bottomRight());
  p.drawLine(m.topRight(), m.bottomLeft());
}

void DrawMinimize(QPainter& p, const QRectF& r, const Shade& sh, int) {
  TitleBack(p, r, sh);
  p.drawLine(QPointF(r.left() + 7, r.bottom() - 8), QPointF(r.right() - 7, r.bottom() - 8));
}

void DrawMaximize(QPainter& p, const QRectF& r, const Shade& sh, int) {
  TitleBack(p, r, sh);
  p.drawRect(r.adjusted(7, 7, -7, -7));
}

void DrawRestore(QPainter& p, const QRectF& r, const Shade& sh, int) {
  TitleBack(p, r, sh);
  p.drawRect(r.adjusted(6, 9, -9, -6));
  // The back window is the front square, (6, 9) to (15, 18) in the first strip, moved 3 right and
  // 3 up. Only the part outside the front one is drawn: the line starts on the front's top edge at
  // (9, 9) and ends on its right edge at (15, 15).
  p.drawPolyline(QPolygonF({QPointF(r.left() + 9, r.top() + 9), QPointF(r.left() + 9, r.top() + 6),
                            QPointF(r.right() - 6, r.top() + 6),
                            QPointF(r.right() - 6, r.bottom() - 9),
                            QPointF(r.right() - 9, r.bottom() - 9)}));
}

// Push buttons: a blue OK look and a grey-blue secondary look.
Painter PushButton(QColor base) {
  // base is captured by value because the returned function runs after PushButton has ended. The
  // Shade is ignored; the state number alone picks the colour.
  return [base](QPainter& p, const QRectF& r, const Shade&, int state) {
    QColor c = base;
    if (state == 1) c = base.lighter(118);
    // darker(125) divides the HSV value by 1.25, so the blue base goes from 190 to 152 when
    // pressed.
    if (state == 2) c = base.darker(125);
    if (state == 3) c = QColor(160, 164, 168);
    // The gradient runs between this strip's own top and bottom. With fixed points at the first
    // strip, the lower strips would lie past its end and come out in one flat colour.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.lighter(110));
    g.setColorAt(1, c.darker(108));
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(g);
    // The half pixel inset centres the 1 pixel outline on the outermost pixels, so it stays sharp
    // and inside the strip.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  };
}

void DrawTips(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(33, 130, 200));
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
  p.setBrush(Qt::white);
  // In the 34 x 34 picture cx is 17: a dot at y 10 and a bar below it from y 14 to 27 form the
  // letter i.
  const double cx = r.center().x();
  p.drawEllipse(QPointF(cx, r.top() + 10), 2.4, 2.4);
  p.drawRoundedRect(QRectF(cx - 2.2, r.top() + 14, 4.4, 13), 1.5, 1.5);
}

void DrawAdd(QPainter& p, const QRectF& r, const Shade& sh, int) {
  p.setPen(Qt::NoPen);
  p.setBrush(sh.edge);
  p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  p.setPen(QPen(sh.mark, 2, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = r.center();
  p.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
}

Painter CheckBox(bool checked) {
  return [checked](QPainter& p, const QRectF& r, const Shade& sh, int) {
    p.setPen(QPen(sh.edge, 1));
    p.setBrush(sh.fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (!checked) return;
    p.setPen(QPen(sh.mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Fractions of the box keep the tick in proportion; at 16 pixels it runs from (3.5, 8.3)
    // through (6.7, 11.5) to (12.5, 4.5).
    p.drawPolyline(QPolygonF({QPointF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52),
                              QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72),
                              QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.28)}));
  };
}

Painter Radio(bool checked) {
  return [checked](QPainter& p, const QRectF& r, const Shade& sh, int) {
    p.setPen(QPen(sh.edge, 1));
    p.setBrush(sh.fill);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    if (!checked) return;
    p.setPen(Qt::NoPen);
    p.setBrush(sh.mark);
    p.drawEllipse(r.center(), r.width() * 0.22, r.height() * 0.22);
  };
}

void DrawInput(QPainter& p, const QRectF& r, const Shade& sh, int) {
  p.setPen(QPen(sh.edge, 1));
  p.setBrush(sh.fill);
  p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

Painter Arrow(int dir) {  // 0 down, 1 up
  return [dir](QPainter& p, const QRectF& r, const Shade& sh, int) {
    p.setPen(Qt::NoPen);
    p.setBrush(sh.mark);
    const QPointF c = r.center();
    // Half the width and half the height, so the triangle is 8 x 5. It fits the 20 x 10 pictures
    // as well as the 20 x 20 ones: around y 5 it spans 2.5 to 7.5.
    const double w = 4, h = 2.5;
    if (dir == 0)
      p.drawPolygon(QPolygonF({QPointF(c.x() - w, c.y() - h), QPointF(c.x() + w, c.y() - h),
                               QPointF(c.x(), c.y() + h)}));
    else
      p.drawPolygon(QPolygonF({QPointF(c.x() - w, c.y() + h), QPointF(c.x() + w, c.y() + h),
                               QPointF(c.x(), c.y() - h)}));
  };
}

void DrawMenuSelected(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(57, 72, 88), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(r.left() + 9, r.top() + 14), QPointF(r.left() + 13, r.top() + 18),
                            QPointF(r.left() + 20, r.top() + 10)}));
}

bool Single(const QString& name, int w, int h, const std::function<void(QPainter&, const QRectF&)>& draw) {
  return g_out.Draw(name, w, h, [&](QPainter& p) { draw(p, QRectF(0, 0, w, h)); });
}

}  // namespace

// Draws the whole set and then writes the list. The exit status is 2 for a wrong call, 1 when a
// folder or file cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
  if (const int r = g_out.Open(argc, argv)) return r;

  // Each call below stands before && ok, so one failed picture does not stop the others and each
  // failure gets its own message.
  bool ok = true;
  // Title-bar buttons: normal, hover, pressed (no disabled strip), 24 x 24 each.
  ok = Strip(QStringLiteral("top_close.png"), 24, 24, 3, kTitle, DrawClose) && ok;
  ok = Strip(QStringLiteral("top_minimize.png"), 24, 24, 3, kTitle, DrawMinimize) && ok;
  ok = Strip(QStringLiteral("top_max.png"), 24, 24, 3, kTitle, DrawMaximize) && ok;
  ok = Strip(QStringLiteral("top_restore.png"), 24, 24, 3, kTitle, DrawRestore) && ok;
  // Push buttons: four 60 x 24 strips.
  ok = Strip(QStringLiteral("btns_1.png"), 60, 24, 4, kControl, PushButton(QColor(33, 120, 190))) && ok;
  ok = Strip(QStringLiteral("btns_2.png"), 60, 24, 4, kControl, PushButton(QColor(96, 112, 128))) && ok;
  ok = Strip(QStringLiteral("transcoding_add.png"), 16, 16, 4, kControl, DrawAdd) && ok;
  ok = Single(QStringLiteral("tips.png"), 34, 34, DrawTips) && ok;
  ok = Single(QStringLiteral("menu_selected.png"), 29, 28, DrawMenuSelected) && ok;
  ok = PerState(QStringLiteral("controls_check_box"), 16, 16, CheckBox(false)) && ok;
  ok = PerState(QStringLiteral("controls_check_box_2"), 16, 16, CheckBox(true)) && ok;
  ok = PerState(QStringLiteral("controls_radio_btn"), 12, 12, Radio(false)) && ok;
  ok = PerState(QStringLiteral("controls_radio_btn_2"), 12, 12, Radio(true)) && ok;
  ok = PerState(QStringLiteral("controls_input_bg"), 90, 24, DrawInput) && ok;
  ok = PerState(QStringLiteral("controls_dropdown"), 20, 20, Arrow(0)) && ok;
  ok = PerState(QStringLiteral("controls_up"), 20, 10, Arrow(1)) && ok;
  ok = PerState(QStringLiteral("controls_down"), 20, 10, Arrow(0)) && ok;
  if (!ok) return 1;
  // skinorder.cpp calls qInitResources_widgetry_skins and its cleanup twin, so this name and that
  // suffix have to stay in step.
  return g_out.Finish(QStringLiteral("widgetry_skins"));
}
