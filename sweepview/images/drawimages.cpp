// Draws the panorama player's button images at build time: a rounded plate
// per state with a simple glyph (an arrow, a sign or a short caption), and
// writes the resource list that puts them under ":/images/".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <functional>

namespace {

// One look of a button; the suffix is added to the image's file name before ".png".
struct State {
  const char* suffix;
  QColor plate, glyph;
};
const State kStates[] = {{"_nor", QColor(0x2c, 0x3a, 0x40), QColor(0xce, 0xcf, 0xd0)},
                         {"_hov", QColor(0x3d, 0x55, 0x60), QColor(0xff, 0xff, 0xff)},
                         {"_click", QColor(0x1e, 0x90, 0xc8), QColor(0xff, 0xff, 0xff)},
                         {"_dis", QColor(0x1a, 0x22, 0x26), QColor(0x55, 0x5e, 0x62)}};

// Direction of an arrow glyph in degrees (0 right, 90 up), or -1.
double ArrowAngle(const QString& name) {
  static const struct {
    const char* n;
    double a;
  } arrows[] = {{"up", 90},   {"down", 270},      {"left", 180},      {"right", 0},     {"upleft", 135},
                {"upright", 45}, {"left-down", 225}, {"right-down", 315}};
  // Only whole names match. Since "right" is 0, a caller has to test for >= 0 and not for a
  // non-zero angle.
  for (const auto& a : arrows)
    if (name == a.n) return a.a;
  return -1;
}

// Text for buttons that aren't arrows. A name without an entry is its own caption, so "FEC" or
// "360+ptz" is drawn as written.
QString Caption(const QString& name) {
  if (name == "add") return "+";
  if (name == "reduce") return "-";
  if (name == "max") return QString::fromUtf8("□");
  if (name == "restore") return QString::fromUtf8("❐");
  if (name == "close") return QString::fromUtf8("×");
  if (name == "pause") return "II";
  if (name == "play") return QString::fromUtf8("▶");
  if (name == "stop") return QString::fromUtf8("■");
  if (name == "step") return QString::fromUtf8("▶|");
  if (name == "stepback") return QString::fromUtf8("|◀");
  if (name == "fast") return QString::fromUtf8("▶▶");
  if (name == "slow") return QString::fromUtf8("◀◀");
  if (name == "voice") return "Vol";
  if (name == "silence") return "Mute";
  if (name == "screen") return "Cap";
  if (name == "magnify") return "Full";
  if (name == "CircleAdjust") return "O";
  if (name == "ptz") return "Auto";
  if (name == "list-hide") return "<";
  if (name == "list-show") return ">";
  if (name == "Ceiling") return "Ceil";
  return name;
}

void DrawButton(const QString& out, const QString& base, int size) {
  // The folder part of base only decides where the image goes; the glyph is chosen by the last
  // part. "other/close" draws the caption for "close" and is saved as images/other/close_nor.png
  // and so on for the other states.
  const QString name = QFileInfo(base).fileName();
  for (const State& s : kStates) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(s.plate);
    // The half-pixel inset keeps the smoothed edge inside the image. The corner radius grows with
    // the button: 5 pixels at size 30.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    const double angle = ArrowAngle(name);
    p.setBrush(s.glyph);
    if (angle >= 0) {
      p.translate(size / 2.0, size / 2.0);
      // QPainter turns clockwise for positive angles because y runs downwards, while ArrowAngle
      // counts counter-clockwise. Negated, 90 turns the right-pointing arrow below upwards.
      p.rotate(-angle);
      QPainterPath arrow;
      // The arrow is built around the origin, which was moved to the middle of the button. At size
      // 32, r is 9.6, so the tip lies at (9.6, 0) and the back corners at about (-5.8, 6.7) and
      // (-5.8, -6.7).
      const double r = size * 0.3;
      arrow.moveTo(r, 0);
      arrow.lineTo(-r * 0.6, r * 0.7);
      arrow.lineTo(-r * 0.6, -r * 0.7);
      arrow.closeSubpath();
      p.drawPath(arrow);
    } else {
      const QString text = Caption(name);
      QFont font("DejaVu Sans");
      // Captions of up to two characters take 0.55 of the button, longer ones shrink with their
      // length. At size 32, "+" gets 17 pixels and "360+3ptz" gets 6; "Wall360+3ptz" would get 4
      // and is raised to the minimum of 6.
      font.setPixelSize(std::max(6, int(size * (text.size() <= 2 ? 0.55 : 1.6 / text.size()))));
      p.setFont(font);
      p.setPen(s.glyph);
      p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    }
    p.end();
    const QString path = out + "/images/" + base + s.suffix + ".png";
    // Saving an image doesn't create folders, so the target folder has to be made first.
    QDir().mkpath(QFileInfo(path).path());
    img.save(path);
  }
}

// Draws a single shape without states or glyph. Here the file name comes complete with its
// extension, unlike the base name DrawButton takes. A disc is inset by half a pixel for its
// smoothed edge, while a rectangle covers the whole image.
void DrawPlain(const QString& out, const QString& file, int w, int h, const QColor& c, bool round) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  if (round)
    p.drawEllipse(QRectF(0.5, 0.5, w - 1, h - 1));
  else
    p.drawRect(0, 0, w, h);
  p.end();
  const QString path = out + "/images/" + file;
  QDir().mkpath(QFileInfo(path).path());
  img.save(path);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before fonts can be used, and DrawButton draws text.
  QGuiApplication app(argc, argv);
  if (argc < 2) return 1;
  const QString out = argv[1];
  struct Button {
    const char* base;
    int size;
  };
  // Paths are relative to the images folder and sizes are the side of the square in pixels. Each
  // entry yields one file per state in kStates.
  const Button buttons[] = {
      {"max", 20},
      {"restore", 20},
      {"other/close", 20},
      {"other/CircleAdjust", 16},
      {"other/screen", 24},
      {"other/magnify", 24},
      {"PlayComponent/list-hide", 24},
      {"PlayComponent/list-show", 24},
      {"PlayComponent/slow", 30},
      {"PlayComponent/stepback", 30},
      {"PlayComponent/pause", 54},
      {"PlayComponent/play", 54},
      {"PlayComponent/stop", 30},
      {"PlayComponent/step", 30},
      {"PlayComponent/fast", 30},
      {"PlayComponent/voice", 20},
      {"PlayComponent/silence", 20},
      {"Ceiling", 35},
      {"Wall", 35},
      {"Floor", 35},
      {"FEC", 32},
      {"180", 32},
      {"360", 32},
      {"360+ptz", 32},
      {"360+3ptz", 32},
      {"360+6ptz", 32},
      {"360+8ptz", 32},
      {"2ptz", 32},
      {"4ptz", 32},
      {"FEC+3ptz", 32},
      {"FEC+8ptz", 32},
      {"Wall360", 32},
      {"Wall360+3ptz", 32},
      {"Wall360+8ptz", 32},
      {"CradleHead/upleft", 32},
      {"CradleHead/up", 32},
      {"CradleHead/upright", 32},
      {"CradleHead/left", 32},
      {"CradleHead/ptz", 32},
      {"CradleHead/right", 32},
      {"CradleHead/left-down", 32},
      {"CradleHead/down", 32},
      {"CradleHead/right-down", 32},
      {"CradleHead/add", 32},
      {"CradleHead/reduce", 32},
  };
  for (const Button& b : buttons) DrawButton(out, b.base, b.size);
  // Fold arrows and the slider parts.
  QImage up(16, 16, QImage::Format_ARGB32_Premultiplied);
  for (const char* dir : {"up", "down"}) {
    // The same image serves both arrows, so it is wiped first; otherwise the down arrow would be
    // drawn over the up arrow.
    up.fill(Qt::transparent);
    QPainter p(&up);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xce, 0xcf, 0xd0));
    QPainterPath tri;
    if (QString(dir) == "up") {
      // y grows downwards: a tip at 4 above a base at 11 points up, and the other branch mirrors
      // it with the tip at 12 and the base at 5.
      tri.moveTo(8, 4);
      tri.lineTo(13, 11);
      tri.lineTo(3, 11);
    } else {
      tri.moveTo(8, 12);
      tri.lineTo(13, 5);
      tri.lineTo(3, 5);
    }
    tri.closeSubpath();
    p.drawPath(tri);
    p.end();
    QDir().mkpath(out + "/images/other");
    up.save(out + "/images/other/" + dir + ".png");
  }
  DrawPlain(out, "PlayComponent/progress_volume_point_normal.png", 16, 16, QColor(0xce, 0xcf, 0xd0), true);
  DrawPlain(out, "PlayComponent/progress_volume_point.png", 16, 16, QColor(0x1e, 0x90, 0xc8), true);
  DrawPlain(out, "PlayComponent/progress_volume_bg.png", 8, 3, QColor(0x4a, 0x55, 0x5a), false);
  DrawPlain(out, "PlayComponent/progress_volume_bg_sel.png", 8, 3, QColor(0x1e, 0x90, 0xc8), false);

  // Plain text-button plates of the calibration dialog, 60 x 24.
  for (const char* base : {"other/btn1", "other/btn"})
    for (const State& st : kStates)
      DrawPlain(out, QString(base) + st.suffix + ".png", 60, 24, st.plate, false);

  // The resource list, every file under the prefix "/".
  QFile qrc(out + "/sweepview_images.qrc");
  // Opening doesn't create the output folder either; the drawing above has already done so. If the
  // list can't be written, the exit code is 1.
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream t(&qrc);
  t << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
  QStringList files;
  QDir root(out);
  // Held in a std::function so that the lambda can call itself for subfolders. The paths it
  // collects are relative to the output folder, such as "images/other/close_nor.png", and sorting
  // by name keeps the order the same from run to run.
  std::function<void(const QString&)> walk = [&](const QString& rel) {
    QDir d(out + "/" + rel);
    for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
      const QString r = rel + "/" + f.fileName();
      if (f.isDir())
        walk(r);
      else
        files << r;
    }
  };
  // Has to run after all drawing, because the list is made from what is on disk. Files left in the
  // images folder by an earlier run are therefore listed too.
  walk("images");
  for (const QString& f : files) t << "  <file>" << f << "</file>\n";
  t << "</qresource>\n</RCC>\n";
  return 0;
}
