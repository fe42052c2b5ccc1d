// The files of a folder and its sub-folders as a file manager lists them: by
// name, numbers by their value (d1_2 before d1_10), case aside.
#pragma once

#include <QString>
#include <QStringList>

// Absolute paths of the files (names with a dot, hidden ones too, no symbolic
// links) of folder, then of each sub-folder in the same order, at most max.
QStringList FolderFilesInNameOrder(const QString& folder, int max);
