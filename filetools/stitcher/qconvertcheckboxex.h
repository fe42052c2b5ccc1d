// A check box drawn with the transcoding check-box pictures.
#pragma once
#include <QCheckBox>

class QConvertCheckBoxEx : public QCheckBox {
  Q_OBJECT
 public:
  explicit QConvertCheckBoxEx(QWidget* parent = nullptr);
  ~QConvertCheckBoxEx() override;
};
