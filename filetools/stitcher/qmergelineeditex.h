// The styled line edit that shows Stitcher's output path.
#pragma once
#include <QLineEdit>

class QMergeLineEditEx : public QLineEdit {
  Q_OBJECT
 public:
  explicit QMergeLineEditEx(QWidget* parent = nullptr);
  ~QMergeLineEditEx() override;
};
