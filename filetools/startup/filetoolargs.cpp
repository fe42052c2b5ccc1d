/*
 * Reads a file tool's arguments into a FileToolArgs, can write that result as one debug line, and
 * adds the program's plug-in folder to Qt's search path. The first argument is tried both as a
 * language and as a file.
 */
#include "filetoolargs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "debuglog.h"

FileToolArgs ReadFileToolArgs(const QStringList& args) {
  FileToolArgs out;
  if (args.isEmpty()) return out;
  out.bHasArgs = true;
  bool ok = false;
  // "abc", "-1" and an empty argument all leave ok false, so no language is taken from them.
  const uint number = args.first().toUInt(&ok, 10);
  // A number too big for the language field is no language either.
  out.bHasLanguage = ok && number != 0 && number <= 0x7fffffffu;
  out.nLanguage = out.bHasLanguage ? static_cast<int>(number) : 0;
  // The language argument may itself name a file in the working folder.
  for (const QString& a : args)
    if (!a.isEmpty() && QFile::exists(a)) out.files << a;
  return out;
}

// Needs the application object, which applicationDirPath relies on, and helps only plug-ins loaded
// after this call.
void AddFileToolPluginFolder() {
  QCoreApplication::addLibraryPath(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                                   QDir::separator() + QStringLiteral("plugins") + QDir::separator());
}

void DebugFileToolArgs(const char* program, const FileToolArgs& args) {
  QString line = QStringLiteral("%1 start-up: language %2 %3, %4 file(s)")
                     .arg(QLatin1String(program))
                     .arg(args.bHasLanguage ? QStringLiteral("given") : QStringLiteral("chosen"))
                     .arg(args.nLanguage)
                     .arg(args.files.size());
  // Names are appended and not passed through arg(), so a "%1" inside a file name stays plain
  // text.
  for (const QString& f : args.files) line += QStringLiteral(" [") + f + QLatin1Char(']');
  widgetry::DebugLine(line);
}
