// Draws Castdesk's own pictures (our own flat set) and the resource list that
// carries them. Run at build time: drawcastdeskskins <output folder>.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "skinpictures.h"

namespace {

// Shared by the whole run: main opens it first, Draw passes each picture to it, and Finish comes
// last, after all the pictures.
SkinPictures g_out("drawcastdeskskins");

using Paint = std::function<void(QPainter&, const QRectF&)>;

// Gives the painter function the whole picture as a rectangle starting at (0, 0), so one pixel is
// one unit. The lambda holds paint, w and h by reference and is valid only during this call.
void Draw(const QString& name, int w, int h, const Paint& paint) {
  g_out.Draw(name, w, h, [&](QPainter& p) { paint(p, QRectF(0, 0, w, h)); });
}

// The small table buttons by state: normal, hover, disabled.
const QColor kMark[3] = {QColor(96, 112, 128), QColor(33, 120, 190), QColor(190, 196, 200)};

// A waste bin.
void Delete(QPainter& p, const QRectF& r, const QColor& c) {
  // The strokes are laid out for 16 x 16 pixels. The farthest coordinate is 14 and half the pen
  // adds 0.7, so nothing is cut at the edge.
  p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double l = r.left(), t = r.top();
  p.drawLine(QPointF(l + 2.5, t + 4), QPointF(l + 13.5, t + 4));
  p.drawLine(QPointF(l + 6, t + 4), QPointF(l + 6.5, t + 2));
  p.drawLine(QPointF(l + 6.5, t + 2), QPointF(l + 9.5, t + 2));
  p.drawLine(QPointF(l + 9.5, t + 2), QPointF(l + 10, t + 4));
  // The path is left open at the top, so the outline has no stroke there and the lid line at t + 4
  // stays separate from it.
  QPainterPath bin;
  bin.moveTo(l + 4, t + 5.5);
  bin.lineTo(l + 5, t + 14);
  bin.lineTo(l + 11, t + 14);
  bin.lineTo(l + 12, t + 5.5);
  p.drawPath(bin);
  p.drawLine(QPointF(l + 7, t + 7), QPointF(l + 7, t + 12));
  p.drawLine(QPointF(l + 9, t + 7), QPointF(l + 9, t + 12));
}

// A broom sweeping lines away.
void Clear(QPainter& p, const QRectF& r, const QColor& c) {
  p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double l = r.left(), t = r.top();
  // Three lines at 4, 8 and 12 below the top, each ending at x 9 to leave the right side free for
  // the two strokes below.
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(l + 2, t + 4 + i * 4), QPointF(l + 9, t + 4 + i * 4));
  // These two strokes cross at (12, 12), level with the lowest line.
  p.drawLine(QPointF(l + 10, t + 10), QPointF(l + 14, t + 14));
  p.drawLine(QPointF(l + 14, t + 10), QPointF(l + 10, t + 14));
}

// A white triangle on a green disc. It takes no colour because there is one picture of it, not one
// for each state.
void Play(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(46, 160, 80));
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
  QPainterPath head;
  // In a 20 x 20 picture the centre is (10, 10), so the tip is at x 15 and the back edge at x 7,
  // from y 5 to 15.
  const QPointF c = r.center();
  head.moveTo(c.x() + 5, c.y());
  head.lineTo(c.x() - 3, c.y() - 5);
  head.lineTo(c.x() - 3, c.y() + 5);
  head.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(head);
}

// Uses the same disc inset as Play, so the two pictures have discs of equal size and can replace
// each other without a jump.
void Pause(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(33, 120, 190));
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
  const QPointF c = r.center();
  p.setBrush(Qt::white);
  // The bars cover x 6 to 9 and 11 to 14 in a 20-pixel picture, leaving a gap of 2 centred on x
  // 10.
  p.drawRect(QRectF(c.x() - 4, c.y() - 5, 3, 10));
  p.drawRect(QRectF(c.x() + 1, c.y() - 5, 3, 10));
}

// A hint mark: an "i" in an orange ring.
void Remind(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(240, 150, 30));
  p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  p.setBrush(Qt::white);
  const double cx = r.center().x();
  // The dot ends at 5.7 and the stem starts at 6.8, which keeps them apart at this size.
  p.drawEllipse(QPointF(cx, r.top() + 4.5), 1.2, 1.2);
  p.drawRoundedRect(QRectF(cx - 1.1, r.top() + 6.8, 2.2, 6), 1, 1);
}

// The desktop task's picture: a monitor showing windows, with a signal
// going out from it.
void Desktop(QPainter& p, const QRectF& r) {
  // For 138 x 93 the screen is 110 x 63 at (14, 8). Its lower edge at 71 leaves 22 pixels for the
  // stand, which ends at 84.
  const QRectF screen(r.left() + 14, r.top() + 8, r.width() - 28, r.height() - 30);
  p.setPen(QPen(QColor(60, 72, 84), 3));
  p.setBrush(QColor(224, 236, 244));
  p.drawRoundedRect(screen, 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(33, 120, 190));
  p.drawRect(QRectF(screen.left() + 8, screen.top() + 8, screen.width() * 0.45, screen.height() * 0.5));
  p.setBrush(QColor(96, 170, 220));
  // Drawn after the darker window so that it lies on top where they overlap, here from x 60.2 to
  // 71.5.
  p.drawRect(QRectF(screen.left() + screen.width() * 0.42, screen.top() + screen.height() * 0.35,
                    screen.width() * 0.45, screen.height() * 0.5));
  p.setBrush(QColor(60, 72, 84));
  p.drawRect(QRectF(r.center().x() - 6, screen.bottom() + 1, 12, 8));
  p.drawRoundedRect(QRectF(r.center().x() - 22, screen.bottom() + 9, 44, 4), 2, 2);
  p.setPen(QPen(QColor(46, 160, 80), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QPointF o(screen.right() - 4, screen.top() + 4);
  // drawArc counts in sixteenths of a degree, so 90 * 16 is a quarter circle, from the right round
  // to the top. The radii are 6 and 12 about the same point.
  for (int i = 1; i <= 2; ++i) p.drawArc(QRectF(o.x() - 6 * i, o.y() - 6 * i, 12 * i, 12 * i), 0, 90 * 16);
}

// The title icon: a screen sending waves.
void TitleIcon(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(214, 230, 238));
  p.drawRoundedRect(QRectF(r.left() + 2, r.top() + 8, 20, 15), 2, 2);
  p.setBrush(QColor(88, 180, 240));
  p.drawRect(QRectF(r.left() + 4, r.top() + 10, 16, 11));
  p.setBrush(QColor(214, 230, 238));
  p.drawRect(QRectF(r.left() + 9, r.top() + 23, 6, 3));
  p.drawRect(QRectF(r.left() + 6, r.top() + 26, 12, 2));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Quarter circles of radius 5 and 10 about (22, 8), the top right corner of the body.
  for (int i = 1; i <= 2; ++i) p.drawArc(QRectF(r.left() + 22 - 5 * i, r.top() + 8 - 5 * i, 10 * i, 10 * i), 0, 90 * 16);
}

// The table header's background: a light band with a soft lower edge.
void ListHeader(QPainter& p, const QRectF& r) {
  // Smoothing is off so that the one-pixel lower line stays sharp.
  p.setRenderHint(QPainter::Antialiasing, false);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(250, 251, 252));
  g.setColorAt(1, QColor(226, 232, 236));
  p.fillRect(r, g);
  // QRectF's bottom is top plus height, 32 here, so this fills the last row, y 31 to 32.
  p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), QColor(206, 212, 216));
}

}  // namespace

int main(int argc, char** argv) {
  // A non-zero result ends the program with that code before anything is drawn.
  if (const int r = g_out.Open(argc, argv)) return r;

  Draw(QStringLiteral("Shub_TitleIcon.png"), 32, 32, TitleIcon);
  // The order must match kMark, since s picks both the file name and the colour: 0 gives "nor" and
  // the grey-blue mark.
  const char* states[3] = {"nor", "hov", "dis"};
  for (int s = 0; s < 3; ++s) {
    Draw(QStringLiteral("delete_%1.png").arg(QLatin1String(states[s])), 16, 16,
         [s](QPainter& p, const QRectF& r) { Delete(p, r, kMark[s]); });
    Draw(QStringLiteral("clear_%1.png").arg(QLatin1String(states[s])), 16, 16,
         [s](QPainter& p, const QRectF& r) { Clear(p, r, kMark[s]); });
  }
  Draw(QStringLiteral("play.png"), 20, 20, Play);
  Draw(QStringLiteral("pause.png"), 20, 20, Pause);
  Draw(QStringLiteral("remind.png"), 16, 16, Remind);
  // The desktop dialog shows this in a label fixed at 138 x 93, so change both sizes together.
  Draw(QStringLiteral("Desktop.png"), 138, 93, Desktop);
  Draw(QStringLiteral("transcoding_list_bg.png"), 8, 32, ListHeader);
  return g_out.Finish(QStringLiteral("castdesk_skins"));
}
