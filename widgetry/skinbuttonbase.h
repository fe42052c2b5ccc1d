// What every skin button keeps and does alike: the state strips of one
// image, the hover/pressed/selected states, a text in a rectangle of its own
// and the tool tip. Each button adds its own size and painting.
#pragma once
#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "skinface.h"
#include "skinstrips.h"
#include "widgetry_export.h"

class QPainter;

class WIDGETRY_EXPORT SkinButtonBase : public QPushButton {
  Q_OBJECT
 public:
  ~SkinButtonBase() override;

  // The same path again keeps everything, selection included; a new image
  // clears the selection. False when it cannot be loaded (the flags are kept).
  bool SetBitmap(QString path, bool bNoDisabled, bool bNoHover);
  bool SetBottomWndText(QString text, QRect rect, QFont font, QColor normal, QColor hover,
                        QColor pressed, QColor disabled,
                        QFlags<Qt::AlignmentFlag> align = Qt::AlignCenter);
  void SetToolTipText(QString text);
  bool SetSelected(bool selected);
  bool IsSelected() const { return m_bSelected; }

 signals:
  void SetTitleButtonStatus(bool bFlag);

 protected:
  explicit SkinButtonBase(QWidget* parent);

  // Sizes the button to newly loaded strips; nothing by default.
  virtual void FitToStrips();

  // Disabled, then pressed (selected or held down), then hover unless the
  // image has none.
  int PressedFirstState() const;
  // Disabled, then hover where `hoverShown`, then pressed when selected.
  int HoverFirstState(bool hoverShown) const;
  // The state's strip, if any, drawn into `where`.
  void PaintStrip(QPainter& painter, int state, const QRect& where) const;

  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  bool m_bSelected = false;
  bool m_bNoDisabled = false;
  bool m_bNoHover = false;
  widgetry::SkinStrips m_strips;
  QString m_strBitmapPath;
  widgetry::SkinText m_bottom;
  bool m_bHover = false;
  bool m_bPressed = false;
  QString m_strToolTip;
};
