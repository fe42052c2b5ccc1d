/*
 * Lays out a path row, draws the browse buttons and checks the output folder for the source pages.
 */
#include "WizardPageParts.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "LocalConfig.h"
#include "skinbutton.h"

// The row has no parent yet; the caller must add it to a layout, which then owns it.
QHBoxLayout* PathRow(QLabel* caption, QLineEdit* edit, CSkinButton* button, int captionWidth, int bottom) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(13, 12, 66, bottom);
  caption->setFixedWidth(captionWidth);
  caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit->setReadOnly(true);
  edit->setFixedHeight(23);
  button->setFixedSize(30, 23);
  row->addWidget(caption);
  row->addWidget(edit);
  row->addWidget(button);
  return row;
}

void FinishPathRows(CSkinButton* source, CSkinButton* target, QLineEdit* targetEdit) {
  source->SetCenterWndText(QStringLiteral("..."), QFont(), Qt::black, Qt::black, Qt::black, Qt::gray);
  target->SetCenterWndText(QStringLiteral("..."), QFont(), Qt::black, Qt::black, Qt::black, Qt::gray);
  // Without a configuration the edit keeps its text.
  if (CLocalConfig* config = CLocalConfig::Instance()) targetEdit->setText(config->GetOutputDir());
}

const char* TargetFolderProblem(const QString& folder) {
  // The empty name must be caught first: QDir takes it as the current directory, which exists and
  // would pass.
  if (folder.isEmpty()) return "FMT_TargetDirEmptyTip";
  if (!QDir(folder).exists() && !QDir().mkpath(folder)) return "FMT_TargetDirCreateFailTip";
  return nullptr;
}
