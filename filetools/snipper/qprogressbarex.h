// The clipping page's progress bar: a background picture stretched over the
// widget and the left part of a foreground picture, in proportion to the value.
#pragma once
#include <QPixmap>
#include <QString>
#include <QWidget>

class QProgressBarEx : public QWidget {
  Q_OBJECT

 public:
  explicit QProgressBarEx(QWidget* parent = nullptr);
  ~QProgressBarEx() override;

  bool SetPixmaps(QString strBackground, QString strForeground);
  bool SetMaxValue(unsigned nMax);
  bool SetValue(unsigned nValue);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class ProgressBarExTestAccess;
  QPixmap m_pixBackground;
  QPixmap m_pixForeground;
  unsigned m_nMaxValue = 100;
  unsigned m_nValue = 0;
};
