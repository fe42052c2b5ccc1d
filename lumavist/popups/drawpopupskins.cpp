// Draws the toolbox and window-count popups' button pictures (our own flat
// set; normal, hover and pressed strips) and the resource list that carries
// them. Run at build time: drawpopupskins <output folder>.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "skinpictures.h"

namespace {

SkinPictures g_out("drawpopupskins");

// Three strips of w x h; the painter draws one strip's picture in the rect.
void Strips(const QString& name, int w, int h, const SkinPictures::StatePaint& paint) {
  g_out.DrawStates(name, w, h, 3, SkinPictures::Between::Nothing, paint);
}

QColor Tone(int state) {
  return state == 0 ? QColor(97, 111, 116) : state == 1 ? QColor(0, 122, 160) : QColor(215, 148, 25);
}

// The tool buttons: a round badge with the tool's sign above the caption.
void Tool(const QString& name, const std::function<void(QPainter&, const QPointF&, const QColor&)>& sign) {
  Strips(name, 58, 70, [&sign](QPainter& p, const QRectF& r, int s) {
    if (s > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 122, 160, s == 1 ? 24 : 44));
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    }
    const QPointF c(r.center().x(), r.top() + 25);
    p.setPen(QPen(Tone(s), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 17, 17);
    sign(p, c, Tone(s));
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (const int r = g_out.Open(argc, argv)) return r;

  // Clip: a pair of scissors.
  Tool(QStringLiteral("tools_clip.png"), [](QPainter& p, const QPointF& c, const QColor& k) {
    p.setPen(QPen(k, 2));
    p.drawEllipse(QPointF(c.x() - 5, c.y() + 6), 3.5, 3.5);
    p.drawEllipse(QPointF(c.x() + 5, c.y() + 6), 3.5, 3.5);
    p.drawLine(QPointF(c.x() - 3, c.y() + 3), QPointF(c.x() + 6, c.y() - 9));
    p.drawLine(QPointF(c.x() + 3, c.y() + 3), QPointF(c.x() - 6, c.y() - 9));
  });
  // Convert: two arrows turning round.
  Tool(QStringLiteral("tools_transcoding.png"), [](QPainter& p, const QPointF& c, const QColor& k) {
    p.setPen(QPen(k, 2));
    p.drawArc(QRectF(c.x() - 8, c.y() - 8, 16, 16), 30 * 16, 150 * 16);
    p.drawArc(QRectF(c.x() - 8, c.y() - 8, 16, 16), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(k);
    QPainterPath a;
    a.moveTo(c.x() + 8, c.y() - 6);
    a.lineTo(c.x() + 11, c.y() + 1);
    a.lineTo(c.x() + 4, c.y() - 1);
    a.closeSubpath();
    a.moveTo(c.x() - 8, c.y() + 6);
    a.lineTo(c.x() - 11, c.y() - 1);
    a.lineTo(c.x() - 4, c.y() + 1);
    a.closeSubpath();
    p.drawPath(a);
  });
  // Merge: two bars joining into one.
  Tool(QStringLiteral("tools_combine.png"), [](QPainter& p, const QPointF& c, const QColor& k) {
    p.setPen(QPen(k, 2));
    p.drawLine(QPointF(c.x() - 9, c.y() - 6), QPointF(c.x() - 1, c.y()));
    p.drawLine(QPointF(c.x() - 9, c.y() + 6), QPointF(c.x() - 1, c.y()));
    p.drawLine(QPointF(c.x() - 1, c.y()), QPointF(c.x() + 9, c.y()));
  });
  // Streaming: waves from a point.
  Tool(QStringLiteral("tools_Shub.png"), [](QPainter& p, const QPointF& c, const QColor& k) {
    p.setPen(QPen(k, 2));
    p.setBrush(k);
    p.drawEllipse(QPointF(c.x() - 6, c.y() + 6), 2, 2);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2; ++i)
      p.drawArc(QRectF(c.x() - 6 - 6 * i, c.y() + 6 - 6 * i, 12 * i, 12 * i), 0, 90 * 16);
  });

  // Window counts: an n x n grid above the caption.
  for (int n = 1; n <= 4; ++n)
    Strips(QStringLiteral("multiple_screen_%1.png").arg(n * n), 26, 36, [n](QPainter& p, const QRectF& r, int s) {
      const QColor k = s == 0 ? QColor(88, 88, 88) : QColor(215, 148, 25);
      const QRectF box(r.left() + 2, r.top() + 1, 22, 22);
      const qreal cell = box.width() / n;
      p.setPen(QPen(k, 1));
      p.setBrush(s == 2 ? QColor(215, 148, 25, 60) : QColor(0, 0, 0, 0));
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
          p.drawRect(QRectF(box.left() + x * cell + 0.5, box.top() + y * cell + 0.5, cell - 1, cell - 1));
    });

  return g_out.Finish(QStringLiteral("lumavist_popup_skins"));
}
