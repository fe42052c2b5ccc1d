/*
 * Reads the start arguments and keeps no state; a miss comes back as a value, -1 or an empty
 * string.
 */
#include "CommandLine.h"

#include <QFile>

int LanguageFromArgument(const QString& argument) {
  bool ok = false;
  const uint number = argument.toUInt(&ok, 10);
  if (!ok || number == 0) return -1;
  return number == 1 ? 0 : 1;
}

QString FindPendingFile(const QStringList& arguments) {
  for (const QString& argument : arguments)
    if (QFile::exists(argument)) return argument;
  return QString();
}
