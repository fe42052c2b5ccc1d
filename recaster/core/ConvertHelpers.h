// The program's small path, text and file helpers. 8-bit texts are the
// locale's encoding (UTF-8 on this platform).
#pragma once
#include <QString>
#include <cstdint>

class QWidget;

// The folder the user picks, or an empty string (also for a null parent or an
// empty caption). The third argument is not used.
QString BrowseFolder(QWidget* parent, const QString& caption, const QString& unused = QString());

// Conversions through the locale codec. Both fail for a null text or buffer, a
// capacity of 0 or less, and a result that does not fit with its terminator.
bool AnsiToWide(const char* text, wchar_t* buffer, int capacity);
bool WideToAnsi(const wchar_t* text, char* buffer, int capacity);

QString GetFileNameOfPath(const QString& path);
// The folder part with its trailing "/"; empty for a path without a folder.
QString GetDirOfPath(const QString& path);
// The text before its last "." (a "." in a folder name counts).
QString StripExtension(const QString& text);
// At most maxLen bytes of the 8-bit form, the tail replaced by "..." when it is
// longer; a character is never cut.
QString ElideText(const QString& text, int maxLen);
// Size in bytes; 0 for a missing or unreadable file.
int64_t GetFileSize(const QString& path);
QString FormatFileSize(int64_t bytes);
