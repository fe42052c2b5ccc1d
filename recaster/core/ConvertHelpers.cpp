/*
 * Holds helpers without shared state for paths, texts and file sizes. BrowseFolder passes its
 * caption and the picked path through the two codec conversions, so one fixed buffer length bounds
 * both. ElideText measures in bytes of the locale's encoding, not in characters. Failures show as
 * an empty string, false or 0.
 */
#include "ConvertHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <cstring>
#include <cwchar>
#include <string>

#include "FolderPicker.h"
#include "TaskRecords.h"

namespace {
// The path lengths the folder browser works in.
constexpr int kBrowsePathChars = 260;
}  // namespace

QString BrowseFolder(QWidget* parent, const QString& caption, const QString&)
{
    if (!parent || caption.isEmpty())
        return QString();
    wchar_t title[kBrowsePathChars];
    if (!AnsiToWide(caption.toLocal8Bit().constData(), title, kBrowsePathChars))
        return QString();
    const QString picked = Suite_PickFolder(parent, QString::fromWCharArray(title), QString());
    if (picked.isEmpty())
        return QString();
    const std::wstring wide = QDir::toNativeSeparators(picked).toStdWString();
    char path[kBrowsePathChars];
    // A path of more than 259 bytes does not fit with its terminator and gives the same empty
    // string as picking nothing.
    if (!WideToAnsi(wide.c_str(), path, kBrowsePathChars))
        return QString();
    return QString::fromLocal8Bit(path);
}

bool AnsiToWide(const char* text, wchar_t* buffer, int capacity)
{
    if (!text || !buffer || capacity <= 0)
        return false;
    const std::wstring wide = QTextCodec::codecForLocale()->toUnicode(text, static_cast<int>(std::strlen(text))).toStdWString();
    // The terminator takes one place, so a capacity of 260 holds 259 characters. On failure the
    // buffer is left as it was.
    if (wide.size() + 1 > static_cast<size_t>(capacity))
        return false;
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return true;
}

bool WideToAnsi(const wchar_t* text, char* buffer, int capacity)
{
    if (!text || !buffer || capacity <= 0)
        return false;
    const QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(QString::fromWCharArray(text));
    if (static_cast<size_t>(bytes.size()) + 1 > static_cast<size_t>(capacity))
        return false;
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    return true;
}

QString GetFileNameOfPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    return QFileInfo(path).fileName();
}

QString GetDirOfPath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.isEmpty())
        return native;
    // Keeping slash + 1 characters includes the separator: "/a/b.mp4" gives "/a/".
    const int slash = native.lastIndexOf(QDir::separator());
    return slash < 0 ? QString() : native.left(slash + 1);
}

QString StripExtension(const QString& text)
{
    // Only the last dot counts: "clip.v1.mp4" becomes "clip.v1", and ".mp4" becomes empty.
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.left(dot);
}

QString ElideText(const QString& text, int maxLen)
{
    // A limit outside 3 to 255 returns the text unchanged.
    if (maxLen < 3 || maxLen >= 256)
        return text;
    const QByteArray all = text.toLocal8Bit();
    QByteArray bytes = all.left(static_cast<int>(Utf8PrefixLength(all.constData(), all.size(), 255)));
    if (bytes.size() > maxLen) {
        // Three bytes stay free for the dots: with maxLen 10, twenty ASCII letters become the
        // first seven and "...".
        const size_t keep = Utf8PrefixLength(bytes.constData(), bytes.size(), static_cast<size_t>(maxLen - 3));
        bytes = bytes.left(static_cast<int>(keep)) + "...";
    }
    return QString::fromLocal8Bit(bytes);
}

int64_t GetFileSize(const QString& path)
{
    if (path.isEmpty())
        return 0;
    QFile file(QDir::toNativeSeparators(path));
    // Opening the file tests that it is readable. An empty file gives 0 too, so callers can't tell
    // it from a failure.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}

QString FormatFileSize(int64_t bytes)
{
    // The quotient is a 32-bit float before it is printed.
    if (bytes >= (int64_t(1) << 30))
        return QString::asprintf("%.2f GB", static_cast<double>(static_cast<float>(bytes / 1073741824.0)));
    if (bytes >= (int64_t(1) << 20))
        return QString::asprintf("%.2f MB", static_cast<double>(static_cast<float>(bytes / 1048576.0)));
    // 1536 bytes give "1.50 KB", while 1023 stay "1023 B".
    if (bytes >= 1024)
        return QString::asprintf("%.2f KB", static_cast<double>(static_cast<float>(bytes / 1024.0)));
    return QStringLiteral("%1 B").arg(bytes);
}
