/*
 * Keeps a label's look in one generated style sheet: the constructor sets a default, and a later
 * SetFontCfg call replaces the whole sheet.
 */
#include "mergetextlabel.h"

#include "fontsubst.h"

MergeTextLabel::MergeTextLabel(QWidget* parent) : QLabel(nullptr, Qt::WindowFlags()) {
  widgetry::EnsureFontSubstitutes();
  setParent(parent);
  SetFontCfg(QColor(0, 0, 0, 0), QStringLiteral("Arial"), 10, false);
}

MergeTextLabel::~MergeTextLabel() = default;

bool MergeTextLabel::SetFontCfg(QColor color, QString family, int pixelSize, bool bold) {
  const QString weight = bold ? QStringLiteral("bold") : QStringLiteral("normal");
  // An empty family falls back to Arial, so the sheet does not name an empty font.
  if (family.isEmpty()) family = QStringLiteral("Arial");
  // The sheet selects by object name, so this must equal the id after "#" or the rule matches
  // nothing.
  setObjectName(tr("MergeTextLabel"));
  setStyleSheet(QStringLiteral("#MergeTextLabel{font-family: \"%1\"; font-size: %2px; font-weight: %3; "
                               "color: rgb(%4,%5,%6);}")
                    .arg(family)
                    .arg(pixelSize)
                    .arg(weight)
                    .arg(color.red())
                    .arg(color.green())
                    .arg(color.blue()));
  return true;
}
