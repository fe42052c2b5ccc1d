// Draws the play list's skin images (our own flat set) and the resource list
// that carries them. Run at build time: drawplaylistskins <output folder>.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "skinpictures.h"

namespace {

SkinPictures g_out("drawplaylistskins");

void Draw(const QString& name, int w, int h, const SkinPictures::Paint& paint) { g_out.Draw(name, w, h, paint); }

void Lock(QPainter& p, const QRectF& r, const QColor& c, bool open) {
  p.setPen(QPen(c, r.width() / 8));
  p.setBrush(Qt::NoBrush);
  const QRectF shackle(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.6);
  p.drawArc(shackle.translated(open ? r.width() * 0.25 : 0, 0), 0, 180 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.35, r.width(), r.height() * 0.65), 2, 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int r = g_out.Open(argc, argv)) return r;

  // Row pictures: the empty frame, the frame behind a thumbnail, the locks.
  Draw(QStringLiteral("playlist_clip_default.png"), 70, 54, [](QPainter& p) {
    p.fillRect(QRect(0, 0, 70, 54), QColor(24, 31, 35));
    p.setPen(QColor(73, 93, 102));
    p.drawRect(QRectF(0.5, 0.5, 69, 53));
    QPainterPath film;
    film.moveTo(29, 19);
    film.lineTo(29, 35);
    film.lineTo(43, 27);
    film.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(73, 93, 102));
    p.drawPath(film);
  });
  Draw(QStringLiteral("playlist_clip_bg.png"), 70, 54, [](QPainter& p) {
    p.fillRect(QRect(0, 0, 70, 54), QColor(24, 31, 35));
    p.setPen(QColor(73, 93, 102));
    p.drawRect(QRectF(0.5, 0.5, 69, 53));
  });
  Draw(QStringLiteral("playlist_clip_lock_1.png"), 70, 54,
       [](QPainter& p) { Lock(p, QRectF(27, 15, 16, 22), QColor(203, 182, 81), false); });
  Draw(QStringLiteral("playlist_clip_lock_2.png"), 70, 54,
       [](QPainter& p) { Lock(p, QRectF(27, 15, 16, 22), QColor(120, 190, 120), true); });

  // Remove button: normal, hover, pressed.
  const QColor cross[3] = {QColor(120, 136, 144), QColor(220, 226, 230), QColor(255, 255, 255)};
  Draw(QStringLiteral("playlist_item_remove.png"), 16, 48, [&](QPainter& p) {
    for (int s = 0; s < 3; ++s) {
      p.setPen(QPen(cross[s], 2));
      p.drawLine(QPointF(4, 4 + 16 * s), QPointF(12, 12 + 16 * s));
      p.drawLine(QPointF(12, 4 + 16 * s), QPointF(4, 12 + 16 * s));
    }
  });

  // Drag pictures for one and for several rows.
  for (int many = 0; many < 2; ++many)
    Draw(many ? QStringLiteral("tuozhanpingmu_m_file.png") : QStringLiteral("tuozhanpingmu_single_file.png"), 250,
         77, [&](QPainter& p) {
           if (many) p.fillRect(QRect(6, 6, 244, 71), QColor(38, 48, 53, 160));
           p.fillRect(QRect(0, 0, 242, 69), QColor(38, 48, 53, 200));
         });

  // Search bar: the mode buttons (normal, pressed/selected), the search
  // button (normal, hover, pressed, disabled) and the focused field.
  Draw(QStringLiteral("filter_selected.png"), 90, 48, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 150, 166));
    p.drawRect(QRect(10, 44, 70, 3));
  });
  const QColor search[4] = {QColor(120, 136, 144), QColor(190, 204, 210), QColor(240, 244, 246),
                            QColor(80, 90, 96)};
  Draw(QStringLiteral("filter_search.png"), 24, 96, [&](QPainter& p) {
    for (int s = 0; s < 4; ++s) {
      p.setPen(QPen(search[s], 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(5, 5 + 24 * s, 10, 10));
      p.drawLine(QPointF(14, 14 + 24 * s), QPointF(19, 19 + 24 * s));
    }
  });
  Draw(QStringLiteral("filter_input_p.png"), 20, 24, [](QPainter& p) {
    p.setPen(QPen(QColor(150, 196, 214), 1));
    p.setBrush(QColor(246, 250, 252));
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 23), 2, 2);
  });

  return g_out.Finish(QStringLiteral("lumavist_playlist_skins"));
}
