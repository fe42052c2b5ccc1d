// Draws the dialogs' skin images (our own flat set) and the resource list
// that carries them. Run at build time: drawdialogskins <output folder>.
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <functional>

namespace {

QString g_dir;
QStringList g_files;
bool g_ok = true;

void Draw(const QString& name, int w, int h, const std::function<void(QPainter&)>& paint) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  p.end();
  if (!image.save(g_dir + QLatin1Char('/') + name, "PNG")) {
    std::fprintf(stderr, "drawdialogskins: cannot write %s\n", qPrintable(name));
    g_ok = false;
    return;
  }
  g_files << name;
}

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
  if (argc != 2) {
    std::fprintf(stderr, "usage: drawdialogskins <folder>\n");
    return 2;
  }
  g_dir = QString::fromLocal8Bit(argv[1]);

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

  QFile qrc(g_dir + QStringLiteral("/lumavist_dialog_skins.qrc"));
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream out(&qrc);
  out << "<RCC>\n  <qresource prefix=\"/Resources\">\n";
  for (const QString& f : g_files) out << "    <file>" << f << "</file>\n";
  out << "  </qresource>\n</RCC>\n";
  return g_ok ? 0 : 1;
}
