// Draws Stitcher's own pictures (our own flat set) and the resource list that
// carries them. Run at build time: drawstitcherskins <output folder>.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "skinpictures.h"

namespace {

SkinPictures g_out("drawstitcherskins");

using Paint = std::function<void(QPainter&, const QRectF&, int state)>;

// `states` pictures of w x h stacked top to bottom (normal, hover, pressed,
// disabled); one state is a plain picture.
void Draw(const QString& name, int w, int h, int states, const Paint& paint) {
  g_out.DrawStates(name, w, h, states, SkinPictures::Between::PainterState, paint);
}

// The small buttons on the light panel: a face by state and a dark mark.
const QColor kFace[4] = {QColor(246, 248, 249), QColor(255, 255, 255), QColor(214, 222, 227),
                         QColor(232, 234, 236)};
const QColor kEdge[4] = {QColor(160, 170, 176), QColor(51, 153, 255), QColor(40, 110, 180),
                         QColor(196, 200, 204)};
const QColor kMark[4] = {QColor(64, 78, 88), QColor(33, 120, 190), QColor(20, 70, 120), QColor(176, 180, 184)};

void Face(QPainter& p, const QRectF& r, int s) {
  p.setPen(QPen(kEdge[s], 1));
  p.setBrush(kFace[s]);
  p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
}

void ArrowButton(QPainter& p, const QRectF& r, int s, bool up) {
  Face(p, r, s);
  const QPointF c = r.center();
  const double d = up ? -1 : 1;
  QPainterPath head;
  head.moveTo(c.x() - 5, c.y() - d * 1);
  head.lineTo(c.x() + 5, c.y() - d * 1);
  head.lineTo(c.x(), c.y() + d * 5);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kMark[s]);
  p.drawPath(head);
  p.drawRect(QRectF(c.x() - 1.5, up ? c.y() - 1 : c.y() - 6, 3, 7));
}

void RemoveButton(QPainter& p, const QRectF& r, int s) {
  Face(p, r, s);
  const QPointF c = r.center();
  p.setPen(QPen(kMark[s], 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
  p.drawLine(QPointF(c.x() + 4.5, c.y() - 4.5), QPointF(c.x() - 4.5, c.y() + 4.5));
}

// The browse button beside the path box: a light key with a grey edge.
void SelectButton(QPainter& p, const QRectF& r, int s) {
  const QColor top[4] = {QColor(96, 112, 128), QColor(116, 134, 150), QColor(70, 84, 98), QColor(150, 156, 162)};
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top[s].lighter(112));
  g.setColorAt(1, top[s].darker(108));
  p.setPen(QPen(top[s].darker(130), 1));
  p.setBrush(g);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

// The output path's frames, light like the panel they sit on; they stand in
// for the library's dark ones of the same names (the field's sheet names
// those). The middle is the field's own white.
void InputFrame(QPainter& p, const QRectF& r, int s) {
  const QColor edge[4] = {QColor(160, 170, 176), QColor(51, 153, 255), QColor(40, 110, 180), QColor(196, 200, 204)};
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(edge[s], 1));
  p.setBrush(s == 3 ? QColor(238, 240, 241) : QColor(255, 255, 255));
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

// Row states: a coloured disc with a white mark.
void Disc(QPainter& p, const QRectF& r, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
}

void Waiting(QPainter& p, const QRectF& r, int) {
  Disc(p, r, QColor(140, 150, 158));
  const QPointF c = r.center();
  p.drawLine(c, QPointF(c.x(), c.y() - 4.5));
  p.drawLine(c, QPointF(c.x() + 3.5, c.y() + 1));
}

void Error(QPainter& p, const QRectF& r, int) {
  Disc(p, r, QColor(214, 58, 48));
  const QPointF c = r.center();
  p.drawLine(QPointF(c.x() - 3.5, c.y() - 3.5), QPointF(c.x() + 3.5, c.y() + 3.5));
  p.drawLine(QPointF(c.x() + 3.5, c.y() - 3.5), QPointF(c.x() - 3.5, c.y() + 3.5));
}

void Working(QPainter& p, const QRectF& r, int) {
  Disc(p, r, QColor(33, 130, 210));
  const QRectF ring = r.adjusted(4, 4, -4, -4);
  p.drawArc(ring, 90 * 16, 270 * 16);
  const QPointF tip(ring.center().x(), ring.top());
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(tip.x() + 3.5, tip.y()), QPointF(tip.x(), tip.y() - 2.5),
                           QPointF(tip.x(), tip.y() + 2.5)}));
}

void Complete(QPainter& p, const QRectF& r, int) {
  Disc(p, r, QColor(46, 160, 80));
  p.drawPolyline(QPolygonF({QPointF(r.left() + 4, r.top() + 8.5), QPointF(r.left() + 7, r.top() + 11.5),
                            QPointF(r.left() + 12, r.top() + 5)}));
}

// The title icon: two clips joined into one, on the dark title bar.
void TitleIcon(QPainter& p, const QRectF& r, int) {
  const QColor light(214, 230, 238), accent(88, 180, 240);
  p.setPen(Qt::NoPen);
  p.setBrush(light);
  p.drawRoundedRect(QRectF(r.left() + 2, r.top() + 9, 12, 14), 2, 2);
  p.setBrush(accent);
  p.drawRoundedRect(QRectF(r.left() + 18, r.top() + 9, 12, 14), 2, 2);
  p.setBrush(QColor(0, 45, 62));
  for (int i = 0; i < 3; ++i) {
    p.drawRect(QRectF(r.left() + 4 + i * 3.5, r.top() + 11, 2, 2));
    p.drawRect(QRectF(r.left() + 4 + i * 3.5, r.top() + 19, 2, 2));
    p.drawRect(QRectF(r.left() + 20 + i * 3.5, r.top() + 11, 2, 2));
    p.drawRect(QRectF(r.left() + 20 + i * 3.5, r.top() + 19, 2, 2));
  }
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(r.left() + 14, r.top() + 16), QPointF(r.left() + 18, r.top() + 16));
}

// The table header's background, tiled across each section.
void ListHeader(QPainter& p, const QRectF& r, int) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(250, 251, 252));
  g.setColorAt(1, QColor(226, 231, 234));
  p.fillRect(r, g);
}

// The transcoding check box: normal, hover, checked.
void CheckBoxLook(QPainter& p, const QRectF& r, int look) {
  const QColor edge = look == 1 ? QColor(51, 153, 255) : QColor(140, 150, 158);
  p.setPen(QPen(edge, 1));
  p.setBrush(look == 2 ? QColor(33, 130, 210) : QColor(255, 255, 255));
  p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
  if (look != 2) return;
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(r.left() + 4, r.top() + 8.5), QPointF(r.left() + 7, r.top() + 11),
                            QPointF(r.left() + 12, r.top() + 5)}));
}

}  // namespace

int main(int argc, char** argv) {
  if (const int r = g_out.Open(argc, argv)) return r;

  Draw(QStringLiteral("Stitcher_TitleIcon.png"), 32, 32, 1, TitleIcon);
  Draw(QStringLiteral("combine_waiting.png"), 16, 16, 1, Waiting);
  Draw(QStringLiteral("combine_error.png"), 16, 16, 1, Error);
  Draw(QStringLiteral("combine_working.png"), 16, 16, 1, Working);
  Draw(QStringLiteral("combine_complete.png"), 16, 16, 1, Complete);
  Draw(QStringLiteral("combine_remove.png"), 24, 24, 4, RemoveButton);
  Draw(QStringLiteral("combine_move_up.png"), 24, 24, 4,
       [](QPainter& p, const QRectF& r, int s) { ArrowButton(p, r, s, true); });
  Draw(QStringLiteral("combine_move_down.png"), 24, 24, 4,
       [](QPainter& p, const QRectF& r, int s) { ArrowButton(p, r, s, false); });
  Draw(QStringLiteral("btns_5_select.png"), 50, 23, 4, SelectButton);
  Draw(QStringLiteral("transcoding_list_bg.png"), 8, 32, 1, ListHeader);
  const char* looks[3] = {"n", "h", "r"};
  for (int look = 0; look < 3; ++look)
    Draw(QStringLiteral("transcoding_checkbox_%1.png").arg(QLatin1String(looks[look])), 16, 16, 1,
         [look](QPainter& p, const QRectF& r, int) { CheckBoxLook(p, r, look); });
  const char* states[4] = {"n", "h", "p", "d"};
  for (int s = 0; s < 4; ++s)
    Draw(QStringLiteral("controls_input_bg_%1.png").arg(QLatin1String(states[s])), 90, 24, 1,
         [s](QPainter& p, const QRectF& r, int) { InputFrame(p, r, s); });
  return g_out.Finish(QStringLiteral("stitcher_skins"));
}
