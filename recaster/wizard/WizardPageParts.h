// Parts the wizard's source pages share: the path rows with their "..."
// buttons, and the checks of the output folder.
#pragma once
#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class CSkinButton;

// A caption, a read-only edit and a "..." button, with the row's margins.
QHBoxLayout* PathRow(QLabel* caption, QLineEdit* edit, CSkinButton* button, int captionWidth, int bottom);

// Both "..." buttons drawn, and the target edit filled with the configured output folder.
void FinishPathRows(CSkinButton* source, CSkinButton* target, QLineEdit* targetEdit);

// The text key of what is wrong with the output folder (made when missing),
// or nullptr when it can take the output.
const char* TargetFolderProblem(const QString& folder);
