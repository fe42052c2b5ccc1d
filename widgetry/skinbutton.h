// Bitmap skin buttons: the state strips of one image, a centre caption and an
// optional second text in a rectangle of its own.
#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "skinbuttonbase.h"
#include "widgetry_export.h"

class WIDGETRY_EXPORT CSkinButton : public SkinButtonBase {
  Q_OBJECT
 public:
  explicit CSkinButton(QWidget* parent = nullptr);
  ~CSkinButton() override;

  bool SetCenterWndText(QString text, QFont font, QColor normal, QColor hover, QColor pressed,
                        QColor disabled);

  // The one caption font of every skin button. Until it is set, each button
  // draws its caption in the font given to SetCenterWndText.
  static void SetFont(QFont font);
  static QFont m_fontCenterText;

 protected:
  void FitToStrips() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  widgetry::SkinText m_center;  // its font is used until SetFont sets the common one
};

// CSkinButton's twin for buttons of any width: the strips stretch across it
// and each button keeps its own caption font.
class WIDGETRY_EXPORT StretchSkinButton : public SkinButtonBase {
  Q_OBJECT
 public:
  explicit StretchSkinButton(QWidget* parent = nullptr);
  ~StretchSkinButton() override;

  bool SetCenterWndText(QString text, QFont font, QColor normal, QColor hover, QColor pressed,
                        QColor disabled);

 protected:
  void FitToStrips() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  widgetry::SkinText m_center;
};

// A skin button that paints a 16 x 16 state icon beside its caption.
class WIDGETRY_EXPORT COrvSkinButton : public SkinButtonBase {
  Q_OBJECT
 public:
  explicit COrvSkinButton(QWidget* parent = nullptr);
  ~COrvSkinButton() override;

  bool SetBkBitmap(QString path);
  bool SetCenterWndText(QString text, QColor color, QFont font);

 protected:
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_pixBk[2];
  int m_nBkWidth = 0;
  int m_nBkHeight = 0;
  QString m_strCenterText;
  QColor m_clrCenter;
  QFont m_fontCenter;
};
