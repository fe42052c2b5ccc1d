// Draws the display area's pictures (the start page and the drop-to-expand
// hint, our own flat set) and the resource list that carries them. Run at
// build time: drawdlgshowskins <output folder>.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

#include "skinpictures.h"

namespace {

SkinPictures g_out("drawdlgshowskins");

void Draw(const QString& name, int w, int h, const SkinPictures::Paint& paint) { g_out.Draw(name, w, h, paint); }

// An n x n grid of cells inside the rectangle.
void Grid(QPainter& p, const QRectF& r, int n, const QColor& fill, const QColor& edge) {
  const qreal gap = 2;
  const qreal cw = (r.width() - gap * (n - 1)) / n, ch = (r.height() - gap * (n - 1)) / n;
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      p.drawRect(QRectF(r.left() + x * (cw + gap) + 0.5, r.top() + y * (ch + gap) + 0.5, cw - 1, ch - 1));
}

// A stack of state strips (normal, hover, pressed) of one button.
void Strips(const QString& name, int w, int h, const QColor (&fill)[3], const QColor& edge,
            const std::function<void(QPainter&, const QRectF&, int)>& extra = nullptr) {
  Draw(name, w, h * 3, [&](QPainter& p) {
    for (int s = 0; s < 3; ++s) {
      const QRectF r(0.5, s * h + 0.5, w - 1, h - 1);
      p.setPen(QPen(edge, 1));
      p.setBrush(fill[s]);
      p.drawRoundedRect(r, 2, 2);
      if (extra) extra(p, r, s);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (const int r = g_out.Open(argc, argv)) return r;

  // Drop-to-expand hint: the panel, plain and highlighted, and the three
  // layouts it offers.
  for (int lit = 0; lit < 2; ++lit)
    Draw(lit ? QStringLiteral("tuozhaipingmu_bg_f.png") : QStringLiteral("tuozhaipingmu_bg_n.png"), 494, 56,
         [lit](QPainter& p) {
           QLinearGradient g(0, 0, 0, 56);
           g.setColorAt(0, lit ? QColor(18, 74, 96, 235) : QColor(10, 30, 38, 220));
           g.setColorAt(1, lit ? QColor(8, 46, 62, 235) : QColor(4, 16, 22, 220));
           p.setBrush(g);
           p.setPen(QPen(lit ? QColor(237, 209, 24) : QColor(60, 84, 94), lit ? 2 : 1));
           p.drawRoundedRect(QRectF(1, 1, 492, 54), 8, 8);
           // A downward arrow at the left: drop here.
           QPainterPath arrow;
           arrow.moveTo(34, 14);
           arrow.lineTo(46, 14);
           arrow.lineTo(46, 26);
           arrow.lineTo(54, 26);
           arrow.lineTo(40, 42);
           arrow.lineTo(26, 26);
           arrow.lineTo(34, 26);
           arrow.closeSubpath();
           p.setPen(Qt::NoPen);
           p.setBrush(lit ? QColor(237, 209, 24) : QColor(150, 170, 178));
           p.drawPath(arrow);
         });
  for (int n : {2, 3, 4})
    Draw(QStringLiteral("tuozhaipingmu_bg_icon_%1.png").arg(n * n), 33, 33, [n](QPainter& p) {
      Grid(p, QRectF(1, 1, 31, 31), n, QColor(237, 209, 24, 90), QColor(237, 209, 24));
    });

  // Start page: two corner ornaments, the centre panel and its buttons.
  Draw(QStringLiteral("chushihuamian_bg_3.png"), 160, 120, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
      p.setBrush(QColor(0, 70 + i * 12, 96 + i * 10, 60 - i * 10));
      p.drawEllipse(QPointF(0, 0), 150 - i * 26, 110 - i * 20);
    }
  });
  Draw(QStringLiteral("chushihuamian_bg_2.png"), 160, 120, [](QPainter& p) {
    p.setPen(QPen(QColor(0, 96, 128, 90), 1.5));
    for (int i = 0; i < 6; ++i) p.drawLine(QPointF(40 + i * 22, 0), QPointF(160, 120 - i * 20));
  });
  Draw(QStringLiteral("chushihuamian_bg_1.png"), 544, 340, [](QPainter& p) {
    QRadialGradient g(272, 150, 260);
    g.setColorAt(0, QColor(6, 44, 58));
    g.setColorAt(1, QColor(0, 12, 17));
    p.fillRect(QRect(0, 0, 544, 340), g);
    // A film frame with a play mark: what the player opens.
    p.setPen(QPen(QColor(40, 120, 150), 3));
    p.setBrush(QColor(0, 30, 40));
    p.drawRoundedRect(QRectF(192, 60, 160, 112), 10, 10);
    p.setBrush(QColor(40, 120, 150));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
      p.drawRect(QRectF(202 + i * 25, 66, 12, 8));
      p.drawRect(QRectF(202 + i * 25, 158, 12, 8));
    }
    QPainterPath play;
    play.moveTo(258, 94);
    play.lineTo(258, 138);
    play.lineTo(296, 116);
    play.closeSubpath();
    p.setBrush(QColor(237, 209, 24));
    p.drawPath(play);
  });
  const QColor open[3] = {QColor(20, 120, 160), QColor(34, 146, 190), QColor(12, 92, 124)};
  Strips(QStringLiteral("chushihuamian_btn_open_2.png"), 171, 23, open, QColor(8, 64, 86));
  Strips(QStringLiteral("chushihuamian_btn_open_2_2.png"), 31, 23, open, QColor(8, 64, 86),
         [](QPainter& p, const QRectF& r, int) {
           QPainterPath a;
           const QPointF m = r.center();
           a.moveTo(m.x() - 5, m.y() - 2.5);
           a.lineTo(m.x() + 5, m.y() - 2.5);
           a.lineTo(m.x(), m.y() + 3.5);
           a.closeSubpath();
           p.setPen(Qt::NoPen);
           p.setBrush(Qt::white);
           p.drawPath(a);
         });
  const QColor menu[3] = {QColor(16, 30, 36), QColor(30, 58, 70), QColor(10, 20, 24)};
  Strips(QStringLiteral("chushihuamian_btn_open_2_3_pop_1.png"), 204, 32, menu, QColor(36, 56, 64));
  Strips(QStringLiteral("chushihuamian_btn_open_2_3_pop_2.png"), 204, 32, menu, QColor(36, 56, 64));

  return g_out.Finish(QStringLiteral("lumavist_dlgshow_skins"));
}
