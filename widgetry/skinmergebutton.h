// Fixed-size skinned button: a background picture, a 16 x 16 state icon at
// its left and a caption beside it.
#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include "skinbuttonbase.h"
#include "widgetry_export.h"

class WIDGETRY_EXPORT SkinMergeButton : public SkinButtonBase {
  Q_OBJECT
 public:
  explicit SkinMergeButton(QWidget* parent = nullptr);
  ~SkinMergeButton() override;

  bool SetBkBitmap(QString path, bool bNoDisabled, bool bNoHover);
  bool SetCenterWndText(QString text, QColor color, QFont font);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_pixBackground;
  QString m_strCenterText;
  QColor m_clrCenter;
  QFont m_fontCenter;
  int m_nSliceHeight = 0;
  int m_nSliceWidth = 0;
};
