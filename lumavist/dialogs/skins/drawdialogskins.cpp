// Draws the dialogs' skin images (our own flat set) and the resource list
// that carries them. Run at build time: drawdialogskins <output folder>.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "skinpictures.h"

namespace {

SkinPictures g_out("drawdialogskins");

void Draw(const QString& name, int w, int h, const SkinPictures::Paint& paint) { g_out.Draw(name, w, h, paint); }

// A filled triangle pointing the given way inside the rectangle.
void Arrow(QPainter& p, const QRectF& r, int dir, const QColor& c) {
  const QPointF m = r.center();
  const qreal s = qMin(r.width(), r.height()) / 3.0;
  QPainterPath path;
  switch (dir) {
    case 0:  // up
      path.moveTo(m.x() - s, m.y() + s / 2);
      path.lineTo(m.x() + s, m.y() + s / 2);
      path.lineTo(m.x(), m.y() - s / 2);
      break;
    case 1:  // down
      path.moveTo(m.x() - s, m.y() - s / 2);
      path.lineTo(m.x() + s, m.y() - s / 2);
      path.lineTo(m.x(), m.y() + s / 2);
      break;
    case 2:  // left
      path.moveTo(m.x() + s / 2, m.y() - s);
      path.lineTo(m.x() + s / 2, m.y() + s);
      path.lineTo(m.x() - s / 2, m.y());
      break;
    default:  // right
      path.moveTo(m.x() - s / 2, m.y() - s);
      path.lineTo(m.x() - s / 2, m.y() + s);
      path.lineTo(m.x() + s / 2, m.y());
      break;
  }
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int r = g_out.Open(argc, argv)) return r;

  const QColor states[3] = {QColor(120, 136, 144), QColor(190, 204, 210), QColor(240, 244, 246)};
  const char* suffix[3] = {"_n", "_h", "_p"};

  // Stream key dialog: the lock and the scroll bar arrows.
  Draw(QStringLiteral("playlist_clip_lock_3.png"), 12, 24, [](QPainter& p) {
    p.setPen(QPen(QColor(203, 182, 81), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(2.5, 5, 7, 8), 0, 180 * 16);
    p.drawLine(QPointF(2.5, 9), QPointF(2.5, 12));
    p.drawLine(QPointF(9.5, 9), QPointF(9.5, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(203, 182, 81));
    p.drawRoundedRect(QRectF(1, 11, 10, 8), 1.5, 1.5);
  });
  const char* dirs[4] = {"up", "down", "left", "right"};
  for (int d = 0; d < 4; ++d)
    for (int s = 0; s < 3; ++s)
      Draw(QStringLiteral("tongbubofang_scroll_%1%2.png").arg(QLatin1String(dirs[d]),
                                                               QLatin1String(suffix[s])),
           13, 13, [&](QPainter& p) { Arrow(p, QRectF(0, 0, 13, 13), d, states[s]); });

  // Absolute-time locate dialog: the editor's frame and its drop-down arrow.
  const QColor fields[2] = {QColor(73, 93, 102), QColor(110, 150, 166)};
  for (int s = 0; s < 2; ++s)
    Draw(QStringLiteral("filter_input%1.png").arg(QLatin1String(suffix[s])), 20, 24,
         [&](QPainter& p) {
           p.setPen(QPen(fields[s], 1));
           p.setBrush(QColor(236, 240, 242));
           p.drawRoundedRect(QRectF(0.5, 0.5, 19, 23), 2, 2);
         });
  for (int s = 0; s < 3; ++s)
    Draw(QStringLiteral("search_dropdown%1.png").arg(QLatin1String(suffix[s])), 12, 12,
         [&](QPainter& p) { Arrow(p, QRectF(0, 0, 12, 12), 1, states[2 - s].darker(180)); });

  // Colour dialog: the four grooves, the handle and the Restore button.
  Draw(QStringLiteral("color_adjustment_line_1.png"), 212, 6, [](QPainter& p) {
    QLinearGradient g(0, 0, 212, 0);
    for (int i = 0; i <= 6; ++i) g.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(QRect(0, 0, 212, 6), g);
  });
  const QColor ends[3][2] = {{QColor(40, 40, 40), QColor(220, 220, 220)},
                             {QColor(128, 128, 128), QColor(255, 0, 0)},
                             {QColor(0, 0, 0), QColor(255, 255, 255)}};
  for (int i = 0; i < 3; ++i)
    Draw(QStringLiteral("color_adjustment_line_%1.png").arg(i + 2), 212, 6, [&](QPainter& p) {
      QLinearGradient g(0, 0, 212, 0);
      g.setColorAt(0, ends[i][0]);
      g.setColorAt(1, ends[i][1]);
      p.fillRect(QRect(0, 0, 212, 6), g);
    });
  const QColor handles[2] = {QColor(168, 175, 180), QColor(255, 255, 255)};
  const char* handleNames[2] = {"color_adjustment_poine_n.png", "color_adjustment_poine_p.png"};
  for (int s = 0; s < 2; ++s)
    Draw(QLatin1String(handleNames[s]), 13, 26, [&](QPainter& p) {
      QPainterPath path;
      path.moveTo(1, 1);
      path.lineTo(12, 1);
      path.lineTo(12, 18);
      path.lineTo(6.5, 25);
      path.lineTo(1, 18);
      path.closeSubpath();
      p.setPen(QPen(QColor(0, 28, 39), 1));
      p.setBrush(handles[s]);
      p.drawPath(path);
    });
  Draw(QStringLiteral("BtnTransBkg_3.png"), 130, 90, [](QPainter& p) {
    const QColor edges[3] = {QColor(203, 182, 81), QColor(234, 226, 130), QColor(187, 160, 57)};
    for (int s = 0; s < 3; ++s) {
      p.setPen(QPen(edges[s], 1));
      p.setBrush(s == 2 ? QColor(0, 20, 28) : Qt::transparent);
      p.drawRoundedRect(QRectF(0.5, s * 30 + 0.5, 129, 29), 3, 3);
    }
  });

  // About dialog: the player's logo.
  Draw(QStringLiteral("Lumavist.png"), 128, 128, [](QPainter& p) {
    QLinearGradient g(0, 0, 128, 128);
    g.setColorAt(0, QColor(0, 96, 128));
    g.setColorAt(1, QColor(0, 45, 62));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
    QPainterPath play;
    play.moveTo(48, 34);
    play.lineTo(98, 64);
    play.lineTo(48, 94);
    play.closeSubpath();
    p.setBrush(QColor(240, 244, 246));
    p.drawPath(play);
  });

  // Play window's partial zoom: the magnifier cursor and the overview's reset
  // button (normal, hover, pressed, disabled strips).
  Draw(QStringLiteral("PartZoom_MouseCursor.png"), 32, 32, [](QPainter& p) {
    p.setPen(QPen(QColor(255, 209, 0), 2.5));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QRectF(5, 5, 17, 17));
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.drawLine(QPointF(10, 13.5), QPointF(17, 13.5));
    p.drawLine(QPointF(13.5, 10), QPointF(13.5, 17));
  });
  Draw(QStringLiteral("zoom_reset.png"), 18, 72, [&states](QPainter& p) {
    for (int s = 0; s < 4; ++s) {
      const QColor c = s < 3 ? states[s] : QColor(70, 76, 80);
      p.setPen(QPen(c, 1.6));
      p.setBrush(Qt::NoBrush);
      const QRectF r(3.5, s * 18 + 3.5, 11, 11);
      p.drawArc(r, 60 * 16, 300 * 16);
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      QPainterPath head;
      head.moveTo(r.center().x() + 2, r.top() - 2.5);
      head.lineTo(r.center().x() + 6, r.top() + 0.5);
      head.lineTo(r.center().x() + 1.5, r.top() + 3);
      head.closeSubpath();
      p.drawPath(head);
    }
  });

  // Settings dialog: the three page buttons (normal, hover, pressed strips of
  // 64 x 64) and the Browse button (four strips of 61 x 24).
  const QColor pageEdge[3] = {QColor(5, 33, 43), QColor(36, 70, 82), QColor(18, 52, 64)};
  const char* pageImages[3] = {"settings_general.png", "settings_snapshot.png",
                               "settings_hotkey.png"};
  for (int i = 0; i < 3; ++i)
    Draw(QLatin1String(pageImages[i]), 64, 192, [&](QPainter& p) {
      for (int s = 0; s < 3; ++s) {
        const int top = s * 64;
        p.setPen(Qt::NoPen);
        p.setBrush(pageEdge[s]);
        p.drawRoundedRect(QRectF(1, top + 1, 62, 62), 4, 4);
        const QColor ink = s == 0 ? QColor(150, 157, 163) : QColor(215, 148, 25);
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        const QRectF glyph(20, top + 8, 24, 24);
        if (i == 0) {  // a gear
          p.drawEllipse(glyph.adjusted(5, 5, -5, -5));
          for (int k = 0; k < 8; ++k) {
            p.save();
            p.translate(glyph.center());
            p.rotate(k * 45);
            p.drawLine(QPointF(0, -8), QPointF(0, -12));
            p.restore();
          }
        } else if (i == 1) {  // a camera
          p.drawRoundedRect(glyph.adjusted(0, 5, 0, -2), 3, 3);
          p.drawEllipse(glyph.center() + QPointF(0, 1.5), 5, 5);
        } else {  // a key cap
          p.drawRoundedRect(glyph.adjusted(1, 3, -1, -3), 3, 3);
          p.drawLine(QPointF(glyph.left() + 7, glyph.center().y() + 3),
                     QPointF(glyph.right() - 7, glyph.center().y() + 3));
        }
      }
    });
  Draw(QStringLiteral("btns_5_select.png"), 61, 96, [](QPainter& p) {
    const QColor fills[4] = {QColor(40, 64, 74), QColor(58, 88, 100), QColor(26, 46, 54),
                             QColor(40, 44, 46)};
    for (int s = 0; s < 4; ++s) {
      p.setPen(QPen(QColor(73, 93, 102), 1));
      p.setBrush(fills[s]);
      p.drawRoundedRect(QRectF(0.5, s * 24 + 0.5, 60, 23), 2, 2);
    }
  });

  // Synchronised-playback timelines: zoom buttons (normal and pressed strips
  // of 8 x 8), the slider's handle and grooves, the pointers, the full-screen
  // tab and its buttons (four strips of 26 x 26).
  const char* zoomButtons[2] = {"tongbubofang_point_pinch.png", "tongbubofang_point_spread.png"};
  for (int i = 0; i < 2; ++i)
    Draw(QLatin1String(zoomButtons[i]), 8, 16, [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing, false);
      for (int s = 0; s < 2; ++s) {
        const QColor c = s == 0 ? QColor(150, 157, 163) : QColor(230, 192, 19);
        p.fillRect(QRect(1, s * 8 + 3, 6, 2), c);
        if (i == 1) p.fillRect(QRect(3, s * 8 + 1, 2, 6), c);
      }
    });
  Draw(QStringLiteral("tongbubofang_point_sel.png"), 9, 9, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 192, 19));
    p.drawEllipse(QRectF(0.5, 0.5, 8, 8));
  });
  Draw(QStringLiteral("progress_volume_bg_sel.png"), 120, 2,
       [](QPainter& p) { p.fillRect(QRect(0, 0, 120, 2), QColor(230, 192, 19)); });
  Draw(QStringLiteral("progress_volume_bg.png"), 120, 2,
       [](QPainter& p) { p.fillRect(QRect(0, 0, 120, 2), QColor(53, 72, 80)); });
  // A head the user grabs and a line down across the ruler and the bars.
  const auto pointer = [](QPainter& p, int w, int h, int head) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor c(230, 192, 19);
    QPainterPath tri;
    tri.moveTo(0, 0);
    tri.lineTo(w, 0);
    tri.lineTo(w / 2.0, head);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(tri);
    p.fillRect(QRect(w / 2, head, 1, h - head), c);
  };
  Draw(QStringLiteral("tongbubofang_pointer_1.png"), 15, 120,
       [&](QPainter& p) { pointer(p, 15, 120, 8); });
  Draw(QStringLiteral("tongbubofang_pointer_fullscreen.png"), 12, 70,
       [&](QPainter& p) { pointer(p, 12, 70, 6); });
  Draw(QStringLiteral("tongbubofang_btn_bg_fullscreen.png"), 142, 40, [](QPainter& p) {
    QPainterPath tab;
    tab.moveTo(0, 40);
    tab.lineTo(14, 2);
    tab.quadTo(15, 0, 18, 0);
    tab.lineTo(124, 0);
    tab.quadTo(127, 0, 128, 2);
    tab.lineTo(142, 40);
    tab.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(37, 54, 61));
    p.drawPath(tab);
  });
  const char* tabButtons[3] = {"zhugongjulan_play_sync_fullscreen_play.png",
                               "zhugongjulan_play_sync_fullscreen_pause.png",
                               "zhugongjulan_play_sync_fullscreen_shutdown.png"};
  for (int i = 0; i < 3; ++i)
    Draw(QLatin1String(tabButtons[i]), 26, 104, [&](QPainter& p) {
      const QColor inks[4] = {QColor(190, 204, 210), QColor(255, 255, 255), QColor(230, 192, 19),
                              QColor(80, 88, 92)};
      for (int s = 0; s < 4; ++s) {
        const QRectF r(0, s * 26, 26, 26);
        p.setPen(QPen(inks[s], 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        p.setPen(Qt::NoPen);
        p.setBrush(inks[s]);
        if (i == 0) {
          QPainterPath play;
          play.moveTo(r.left() + 10, r.top() + 8);
          play.lineTo(r.left() + 18, r.top() + 13);
          play.lineTo(r.left() + 10, r.top() + 18);
          play.closeSubpath();
          p.drawPath(play);
        } else if (i == 1) {
          p.drawRect(QRectF(r.left() + 9, r.top() + 8, 3, 10));
          p.drawRect(QRectF(r.left() + 14, r.top() + 8, 3, 10));
        } else {
          p.setPen(QPen(inks[s], 2));
          p.drawLine(r.topLeft() + QPointF(9, 9), r.topLeft() + QPointF(17, 17));
          p.drawLine(r.topLeft() + QPointF(17, 9), r.topLeft() + QPointF(9, 17));
        }
      }
    });

  return g_out.Finish(QStringLiteral("lumavist_dialog_skins"));
}
