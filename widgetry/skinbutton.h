// Bitmap skin buttons: the state strips of one image, a centre caption and an
// optional second text in a rectangle of its own.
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

class WIDGETRY_EXPORT CSkinButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CSkinButton(QWidget* parent = nullptr);
  ~CSkinButton() override;

  bool SetBitmap(QString path, bool bNoDisabled, bool bNoHover);
  bool SetCenterWndText(QString text, QFont font, QColor normal, QColor hover, QColor pressed,
                        QColor disabled);
  bool SetBottomWndText(QString text, QRect rect, QFont font, QColor normal, QColor hover,
                        QColor pressed, QColor disabled,
                        QFlags<Qt::AlignmentFlag> align = Qt::AlignCenter);
  void SetToolTipText(QString text);
  bool SetSelected(bool selected);
  bool IsSelected() const { return m_bSelected; }

  // The one caption font of every skin button. Until it is set, each button
  // draws its caption in the font given to SetCenterWndText.
  static void SetFont(QFont font);
  static QFont m_fontCenterText;

 signals:
  void SetTitleButtonStatus(bool bFlag);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_bSelected = false;
  bool m_bNoDisabled = false;
  bool m_bNoHover = false;
  widgetry::SkinStrips m_strips;
  QString m_strBitmapPath;
  widgetry::SkinText m_center;  // its font is used until SetFont sets the common one
  widgetry::SkinText m_bottom;
  bool m_bHover = false;
  bool m_bPressed = false;
  QString m_strToolTip;
};

// CSkinButton's twin for buttons of any width: the strips stretch across it
// and each button keeps its own caption font.
class WIDGETRY_EXPORT StretchSkinButton : public QPushButton {
  Q_OBJECT
 public:
  explicit StretchSkinButton(QWidget* parent = nullptr);
  ~StretchSkinButton() override;

  bool SetBitmap(QString path, bool bNoDisabled, bool bNoHover);
  bool SetCenterWndText(QString text, QFont font, QColor normal, QColor hover, QColor pressed,
                        QColor disabled);
  bool SetBottomWndText(QString text, QRect rect, QFont font, QColor normal, QColor hover,
                        QColor pressed, QColor disabled,
                        QFlags<Qt::AlignmentFlag> align = Qt::AlignCenter);
  void SetToolTipText(QString text);
  bool SetSelected(bool selected);
  bool IsSelected() const { return m_bSelected; }

 signals:
  void SetTitleButtonStatus(bool bFlag);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_bSelected = false;
  bool m_bNoDisabled = false;
  bool m_bNoHover = false;
  widgetry::SkinStrips m_strips;
  QString m_strBitmapPath;
  widgetry::SkinText m_center;
  widgetry::SkinText m_bottom;
  bool m_bHover = false;
  bool m_bPressed = false;
  QString m_strToolTip;
};

// A skin button that paints a 16 x 16 state icon beside its caption.
class WIDGETRY_EXPORT COrvSkinButton : public QPushButton {
  Q_OBJECT
 public:
  explicit COrvSkinButton(QWidget* parent = nullptr);
  ~COrvSkinButton() override;

  bool SetBkBitmap(QString path);
  bool SetBitmap(QString path, bool bNoDisabled, bool bNoHover);
  bool SetCenterWndText(QString text, QColor color, QFont font);
  bool SetBottomWndText(QString text, QRect rect, QFont font, QColor normal, QColor hover,
                        QColor pressed, QColor disabled);
  void SetToolTipText(QString text);
  bool SetSelected(bool selected);
  bool IsSelected() const { return m_bSelected; }

 signals:
  void SetTitleButtonStatus(bool bFlag);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_bSelected = false;
  bool m_bNoDisabled = false;
  bool m_bNoHover = false;
  widgetry::SkinStrips m_strips;  // the 16 x 16 state icon
  QPixmap m_pixBk[2];
  int m_nBkWidth = 0;
  int m_nBkHeight = 0;
  QString m_strBitmapPath;
  QString m_strCenterText;
  QColor m_clrCenter;
  QFont m_fontCenter;
  widgetry::SkinText m_bottom;
  bool m_bHover = false;
  QString m_strToolTip;
};
