// Fixed-size skinned button: a background picture, a 16 x 16 state icon at
// its left and a caption beside it.
#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "skinface.h"
#include "skinstrips.h"
#include "widgetry_export.h"

class WIDGETRY_EXPORT SkinMergeButton : public QPushButton {
  Q_OBJECT
 public:
  explicit SkinMergeButton(QWidget* parent = nullptr);
  ~SkinMergeButton() override;

  bool SetBitmap(QString path, bool bNoDisabled, bool bNoHover);
  bool SetBkBitmap(QString path, bool bNoDisabled, bool bNoHover);
  bool SetCenterWndText(QString text, QColor color, QFont font);
  bool SetBottomWndText(QString text, QRect rect, QFont font, QColor normal, QColor hover,
                        QColor selected, QColor disabled);
  void SetToolTipText(QString text);
  bool SetSelected(bool selected);
  bool IsSelected() const { return m_bSelected; }

 signals:
  void SetTitleButtonStatus(bool bFlag);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_bSelected = false;
  bool m_bNoDisabled = false;
  bool m_bNoHover = false;
  widgetry::SkinStrips m_strips;  // the 16 x 16 state icon
  QPixmap m_pixBackground;
  QString m_strBitmapPath;
  QString m_strCenterText;
  QColor m_clrCenter;
  QFont m_fontCenter;
  widgetry::SkinText m_bottom;
  bool m_bHover = false;
  QString m_strToolTip;
  int m_nSliceHeight = 0;
  int m_nSliceWidth = 0;
};
