// Draws Snipper's own pictures (our own flat set, in the suite's dark blue)
// and the resource list that carries them. Run at build time:
// drawsnipperskins <output folder>.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "skinpictures.h"

namespace {

// Shared by Draw and main, which opens it first, draws through it and finishes it last.
SkinPictures g_out("drawsnipperskins");

using Paint = std::function<void(QPainter&, const QRectF&, int state)>;

// `states` pictures of w x h stacked top to bottom (normal, hover, pressed,
// disabled); one state is a plain picture.
void Draw(const QString& name, int w, int h, int states, const Paint& paint) {
  // The painters below index tables of four colours by state, so a picture with states may have at
  // most four.
  g_out.DrawStates(name, w, h, states, SkinPictures::Between::PainterStateAndClip, paint);
}

// A key on the dark control bar, its face by state.
void Key(QPainter& p, const QRectF& r, int s, const QColor& base) {
  // The order matches the states: normal, hover, pressed, disabled. The disabled face ignores the
  // base colour, so disabled keys look alike whatever their base.
  const QColor face[4] = {base, base.lighter(125), base.darker(125), QColor(62, 70, 76)};
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, face[s].lighter(110));
  g.setColorAt(1, face[s].darker(110));
  p.setPen(QPen(s == 3 ? QColor(80, 88, 94) : face[s].lighter(140), 1));
  p.setBrush(g);
  // The half pixel puts the middle of the 1 pixel pen on pixel centres, which keeps the edge sharp
  // and inside the key's own cell of the stack.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

const QColor kGreyKey(52, 72, 84);
const QColor kBlueKey(33, 120, 190);
// Indexed by state like the faces in Key, so a mark brightens and dims with its key.
const QColor kMark[4] = {QColor(193, 196, 200), QColor(255, 255, 255), QColor(150, 160, 168), QColor(96, 104, 110)};

void Triangle(QPainter& p, const QRectF& r, int s, bool left) {
  Key(p, r, s, kGreyKey);
  const QPointF c = r.center();
  // The sign mirrors the arrow: for left the tip lies 4 pixels left of the centre and the base 3
  // pixels right of it.
  const double d = left ? -1 : 1;
  QPainterPath head;
  head.moveTo(c.x() + d * 4, c.y());
  head.lineTo(c.x() - d * 3, c.y() - 5);
  head.lineTo(c.x() - d * 3, c.y() + 5);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kMark[s]);
  p.drawPath(head);
  // The bar stands just beyond the tip: from 6 to 4.4 pixels left of the centre, or from 4.5 to
  // 6.1 right of it.
  p.drawRect(QRectF(left ? c.x() - 6 : c.x() + 4.5, c.y() - 5, 1.6, 10));
}

// The source browse key: a folder.
void Folder(QPainter& p, const QRectF& r, int s) {
  Key(p, r, s, kGreyKey);
  // In a 20 x 20 cell this leaves 12 x 10. The tab is 6 wide and 3 high, and the body starts 2
  // down, so they overlap by one pixel and show no gap.
  const QRectF f = r.adjusted(4, 5, -4, -5);
  p.setPen(Qt::NoPen);
  p.setBrush(kMark[s]);
  p.drawRoundedRect(QRectF(f.left(), f.top(), f.width() * 0.5, 3), 1, 1);
  p.drawRoundedRect(QRectF(f.left(), f.top() + 2, f.width(), f.height() - 2), 1.5, 1.5);
}

// A key without a mark, for the buttons that get their caption from the window at run time.
void Plain(QPainter& p, const QRectF& r, int s, const QColor& base) { Key(p, r, s, base); }

// The start page's mark: a film strip cut by scissors' two blades.
void StartIcon(QPainter& p, const QRectF& r, int) {
  // On the 128 x 128 picture the film is 108 x 76, which leaves room above and below it for the
  // cutting lines.
  const QRectF film(r.left() + 10, r.top() + 26, r.width() - 20, r.height() - 52);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(46, 66, 78));
  p.drawRoundedRect(film, 6, 6);
  p.setBrush(QColor(14, 24, 30));
  for (int i = 0; i < 6; ++i) {
    // With a film 108 wide the step is 92 / 5.5, about 16.7, so the sixth hole starts near 91.6
    // and ends near 98.6, still on the film.
    const double x = film.left() + 8 + i * (film.width() - 16) / 5.5;
    p.drawRect(QRectF(x, film.top() + 5, 7, 6));
    p.drawRect(QRectF(x, film.bottom() - 11, 7, 6));
  }
  p.setBrush(QColor(88, 180, 240));
  // The blue span runs from 0.35 to 0.65 of the film's width, and the two lines below use the same
  // fractions, so change them together.
  p.drawRect(QRectF(film.left() + film.width() * 0.35, film.top() + 15, film.width() * 0.3, film.height() - 30));
  p.setPen(QPen(QColor(214, 230, 238), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(film.left() + film.width() * 0.35, r.top() + 12),
             QPointF(film.left() + film.width() * 0.35, r.bottom() - 12));
  p.drawLine(QPointF(film.left() + film.width() * 0.65, r.top() + 12),
             QPointF(film.left() + film.width() * 0.65, r.bottom() - 12));
}

// The title icon: a clip marked out of a strip.
void TitleIcon(QPainter& p, const QRectF& r, int) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(214, 230, 238));
  // The coordinates are fixed for a 32 x 32 picture: the strip covers 2 to 30 across, and another
  // size would not scale it.
  p.drawRoundedRect(QRectF(r.left() + 2, r.top() + 9, 28, 14), 2, 2);
  p.setBrush(QColor(88, 180, 240));
  p.drawRect(QRectF(r.left() + 11, r.top() + 9, 10, 14));
  p.setBrush(QColor(0, 45, 62));
  // Drawn after the blue span so that the holes show across it; the seventh ends at 28.3, inside
  // the strip.
  for (int i = 0; i < 7; ++i) {
    p.drawRect(QRectF(r.left() + 3.5 + i * 3.8, r.top() + 11, 2, 2));
    p.drawRect(QRectF(r.left() + 3.5 + i * 3.8, r.top() + 19, 2, 2));
  }
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  // The lines at 11 and 21 stand on the edges of the 10 pixel wide blue span.
  p.drawLine(QPointF(r.left() + 11, r.top() + 5), QPointF(r.left() + 11, r.top() + 27));
  p.drawLine(QPointF(r.left() + 21, r.top() + 5), QPointF(r.left() + 21, r.top() + 27));
}

// The clipping page's bar: a sunk groove and its filled form, one size.
void Groove(QPainter& p, const QRectF& r, int) {
  p.setPen(QPen(QColor(20, 34, 42), 1));
  p.setBrush(QColor(40, 58, 65));
  // Filled uses the same inset and radius, so its outline falls on this one when the progress bar
  // draws a part of it on top.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void Filled(QPainter& p, const QRectF& r, int) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(96, 190, 250));
  g.setColorAt(1, QColor(28, 120, 200));
  p.setPen(QPen(QColor(20, 90, 150), 1));
  p.setBrush(g);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// The path box's frames: a light field with a grey or blue edge.
void EditFrame(QPainter& p, const QRectF& r, const QColor& edge) {
  // With antialiasing off, the edge falls on whole pixels.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(r, QColor(246, 248, 249));
  p.setPen(QPen(edge, 2));
  p.setBrush(Qt::NoBrush);
  // A pen 2 wide reaches 1 pixel to each side, so the inset of 1 keeps the whole edge inside the
  // picture.
  p.drawRect(r.adjusted(1, 1, -1, -1));
}

void ResultIcon(QPainter& p, const QRectF& r, bool success) {
  p.setPen(Qt::NoPen);
  p.setBrush(success ? QColor(46, 160, 80) : QColor(214, 58, 48));
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // The width scales both directions, so the picture has to be square. At 22 the tick runs from
  // about (5.9, 11.4) through (9.7, 15) to (16.3, 7.5).
  const double w = r.width();
  if (success) {
    p.drawPolyline(QPolygonF({QPointF(r.left() + w * 0.27, r.top() + w * 0.52),
                              QPointF(r.left() + w * 0.44, r.top() + w * 0.68),
                              QPointF(r.left() + w * 0.74, r.top() + w * 0.34)}));
  } else {
    p.drawLine(QPointF(r.left() + w * 0.32, r.top() + w * 0.32), QPointF(r.left() + w * 0.68, r.top() + w * 0.68));
    p.drawLine(QPointF(r.left() + w * 0.68, r.top() + w * 0.32), QPointF(r.left() + w * 0.32, r.top() + w * 0.68));
  }
}

// The range bar's track: greyed, and the highlighted span's colour.
void Track(QPainter& p, const QRectF& r, const QColor& c) {
  p.setRenderHint(QPainter::Antialiasing, false);
  // A flat colour loses nothing when CutAdjustBar stretches the 64 pixel picture to the track's
  // width.
  p.fillRect(r, c);
}

// A cursor: a pointed marker whose tip stands on the track.
void Cursor(QPainter& p, const QRectF& r, bool selected) {
  QPainterPath body;
  body.moveTo(r.left() + 1, r.top() + 1);
  body.lineTo(r.right() - 1, r.top() + 1);
  body.lineTo(r.right() - 1, r.top() + 12);
  // The tip lies in the middle, 7 across in a picture of 14. CutAdjustBar relies on this: a cursor
  // moved to x points at x + 7, and its track starts 7 pixels in.
  body.lineTo(r.center().x(), r.bottom() - 1);
  body.lineTo(r.left() + 1, r.top() + 12);
  body.closeSubpath();
  p.setPen(QPen(selected ? QColor(255, 255, 255) : QColor(120, 134, 142), 1));
  p.setBrush(selected ? QColor(51, 153, 255) : QColor(193, 196, 200));
  p.drawPath(body);
}

}  // namespace

int main(int argc, char** argv) {
  // A non-zero result ends the run at once and becomes the exit code.
  if (const int r = g_out.Open(argc, argv)) return r;

  Draw(QStringLiteral("Snipper_TitleIcon.png"), 32, 32, 1, TitleIcon);
  Draw(QStringLiteral("MainWndIcon.png"), 128, 128, 1, StartIcon);
  Draw(QStringLiteral("Snipper_TrimLast.png"), 20, 20, 4,
       [](QPainter& p, const QRectF& r, int s) { Triangle(p, r, s, true); });
  Draw(QStringLiteral("Snipper_TrimNext.png"), 20, 20, 4,
       [](QPainter& p, const QRectF& r, int s) { Triangle(p, r, s, false); });
  Draw(QStringLiteral("file.png"), 20, 20, 4, Folder);
  Draw(QStringLiteral("btns_5_extra.png"), 64, 24, 4,
       [](QPainter& p, const QRectF& r, int s) { Plain(p, r, s, kGreyKey); });
  Draw(QStringLiteral("btns_5_extra_2.png"), 120, 32, 4,
       [](QPainter& p, const QRectF& r, int s) { Plain(p, r, s, kGreyKey); });
  // 120 wide, the same as the fixed width the window gives its stop button.
  Draw(QStringLiteral("stop_btns.png"), 120, 28, 4,
       [](QPainter& p, const QRectF& r, int s) { Plain(p, r, s, kGreyKey); });
  Draw(QStringLiteral("open_ok_btns.png"), 90, 28, 4,
       [](QPainter& p, const QRectF& r, int s) { Plain(p, r, s, kGreyKey); });
  // The progress bar cuts the filled picture with the groove's rectangle, so both need the same
  // 400 x 14.
  Draw(QStringLiteral("cut_progress2.png"), 400, 14, 1, Groove);
  Draw(QStringLiteral("cut_progress1.png"), 400, 14, 1, Filled);
  Draw(QStringLiteral("LineEdit_Normal.png"), 24, 24, 1,
       [](QPainter& p, const QRectF& r, int) { EditFrame(p, r, QColor(128, 128, 128)); });
  Draw(QStringLiteral("LineEdit_Hover.png"), 24, 24, 1,
       [](QPainter& p, const QRectF& r, int) { EditFrame(p, r, QColor(51, 153, 255)); });
  Draw(QStringLiteral("CutSucc.png"), 22, 22, 1, [](QPainter& p, const QRectF& r, int) { ResultIcon(p, r, true); });
  Draw(QStringLiteral("CutFail.png"), 22, 22, 1, [](QPainter& p, const QRectF& r, int) { ResultIcon(p, r, false); });
  Draw(QStringLiteral("progress_volume_bg.png"), 64, 4, 1,
       [](QPainter& p, const QRectF& r, int) { Track(p, r, QColor(70, 80, 86)); });
  Draw(QStringLiteral("progress_volume_bg_sel.png"), 64, 4, 1,
       [](QPainter& p, const QRectF& r, int) { Track(p, r, QColor(51, 153, 255)); });
  // A QLabel does not scale its pixmap by default, so this size has to match the 14 x 20 cursor
  // labels.
  Draw(QStringLiteral("SnipperCursor_sel.png"), 14, 20, 1,
       [](QPainter& p, const QRectF& r, int) { Cursor(p, r, true); });
  Draw(QStringLiteral("SnipperCursor_nor.png"), 14, 20, 1,
       [](QPainter& p, const QRectF& r, int) { Cursor(p, r, false); });
  // Comes after the last Draw, and its result is the exit code of the build step.
  return g_out.Finish(QStringLiteral("snipper_skins"));
}
