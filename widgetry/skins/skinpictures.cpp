/*
 * Paints named PNG files into one output folder and then writes the resource list for them. Open
 * has to come first, because it sets the folder. Each successful Save adds a name to m_files, and
 * a failed one clears m_ok, after which Finish writes no list.
 */
#include "skinpictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextStream>
#include <cstdio>

int SkinPictures::Open(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", m_tool);
        return 2;
    }
    m_dir = QString::fromLocal8Bit(argv[1]);
    return QDir().mkpath(m_dir) ? 0 : 1;
}

QImage SkinPictures::Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    return image;
}

bool SkinPictures::Draw(const QString& name, int w, int h, const Paint& paint) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return Save(image, name);
}

bool SkinPictures::DrawStates(const QString& name, int w, int h, int states, Between between,
                              const StatePaint& paint) {
    return Draw(name, w, h * states, [&](QPainter& p) {
        for (int s = 0; s < states; ++s) {
            // Strips are stacked downwards: with h 24, strip 2 starts at y 48.
            const QRectF r(0, s * h, w, h);
            if (between != Between::Nothing) p.save();
            if (between == Between::PainterStateAndClip) p.setClipRect(r);
            paint(p, r, s);
            if (between != Between::Nothing) p.restore();
        }
    });
}

bool SkinPictures::Save(const QImage& image, const QString& name) {
    const QString path = m_dir + QLatin1Char('/') + name;
    // A name may contain a subfolder, so the picture's own folder is made first.
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", m_tool, qPrintable(name));
        m_ok = false;
        return false;
    }
    m_files << name;
    return true;
}

int SkinPictures::Finish(const QString& qrcName, const char* prefix) {
    if (!m_ok) return 1;
    QFile qrc(m_dir + QLatin1Char('/') + qrcName + QStringLiteral(".qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream out(&qrc);
    out.setCodec("UTF-8");
    out << "<RCC>\n  <qresource prefix=\"" << prefix << "\">\n";
    for (const QString& f : m_files) out << "    <file>" << f << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
    // Flushed before the status is read, so that an error in writing the buffered text shows in
    // it.
    out.flush();
    return out.status() == QTextStream::Ok ? 0 : 1;
}
