// The command line of the file tools: an optional language number first,
// then the files to work on.
#pragma once
#include <QString>
#include <QStringList>

struct FileToolArgs {
  bool bHasArgs = false;      // at least one argument came
  bool bHasLanguage = false;  // the first argument is a language number other than 0
  int nLanguage = 0;
  QStringList files;          // every argument, the first included, that names an existing file
};

// args: the arguments without the program's own name.
FileToolArgs ReadFileToolArgs(const QStringList& args);

// The plug-in folder beside the program, as every program of the suite sets it.
void AddFileToolPluginFolder();

// One debug line naming what the start-up took from its command line.
void DebugFileToolArgs(const char* program, const FileToolArgs& args);
