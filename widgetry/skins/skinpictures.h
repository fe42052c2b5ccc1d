// What every skin-drawing tool does around its own pictures: the output
// folder from the command line, each picture saved as PNG and listed, and
// the resource list that carries them. Used at build time only.
#pragma once
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

class SkinPictures {
public:
    explicit SkinPictures(const char* tool) : m_tool(tool) {}

    // The output folder, the one argument, made when missing. 0, else the
    // tool's exit code: 2 (after the usage line) without it, 1 when it
    // cannot be made.
    int Open(int argc, char** argv);
    const QString& Folder() const { return m_dir; }

    using Paint = std::function<void(QPainter&)>;
    using StatePaint = std::function<void(QPainter&, const QRectF&, int state)>;
    // What keeps one state's painting from the next.
    enum class Between { Nothing, PainterState, PainterStateAndClip };

    // One antialiased picture of w x h on a transparent canvas, saved.
    bool Draw(const QString& name, int w, int h, const Paint& paint);
    // `states` pictures of w x h stacked top to bottom (normal, hover,
    // pressed, disabled), each painted in its own rectangle.
    bool DrawStates(const QString& name, int w, int h, int states, Between between, const StatePaint& paint);

    // A transparent canvas of w x h.
    static QImage Canvas(int w, int h);
    // Writes the picture under its name (which may hold folders) and lists it.
    bool Save(const QImage& image, const QString& name);

    // The tool's exit code: 1 when a picture could not be written, else the
    // resource list `<qrcName>.qrc` of every picture under `prefix`, 0 once
    // written.
    int Finish(const QString& qrcName, const char* prefix = "/Resources");

private:
    const char* m_tool;
    QString m_dir;
    QStringList m_files;
    bool m_ok = true;
};
