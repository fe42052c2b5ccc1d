/*
 * Formats a printf-style message and hands it to qDebug, unquoted and without its trailing
 * newlines.
 */
#include "VexLog.h"

#include <QDebug>
#include <QString>
#include <cstdarg>

void VexLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  QString line = QString::vasprintf(format, args);
  va_end(args);
  // Qt ends the line itself.
  while (line.endsWith(QLatin1Char('\n'))) line.chop(1);
  qDebug().noquote() << line;
}
