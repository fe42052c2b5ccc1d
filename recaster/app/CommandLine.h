// The converter's command line: the shared language number, then any
// arguments, the first existing file among them preloaded into the add page.
#pragma once
#include <QString>
#include <QStringList>

// The stored language for the first argument: 0 for the number 1, 1 for any
// other non-zero number; -1 (leave the language alone) for 0 or a text that
// is not an unsigned decimal number.
int LanguageFromArgument(const QString& argument);

// The first of `arguments` (those after the program name, the language number
// included) that names an existing file; empty when none does.
QString FindPendingFile(const QStringList& arguments);
