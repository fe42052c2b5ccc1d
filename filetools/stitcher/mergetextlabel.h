// A label whose font and colour live in its own style sheet.
#pragma once
#include <QColor>
#include <QLabel>
#include <QString>

class MergeTextLabel : public QLabel {
  Q_OBJECT
 public:
  explicit MergeTextLabel(QWidget* parent = nullptr);
  ~MergeTextLabel() override;

  // Only the colour's red, green and blue count. Always true.
  bool SetFontCfg(QColor color, QString family, int pixelSize, bool bold);
};
