// The progress slider of the control bar: a painted groove with the played
// part, a handle shown while hovered, and the A and B marks of A-B repeat.
// It only reports; the main window seeks.
#pragma once
#include <QPoint>
#include <QRect>
#include <QWidget>

class QHBoxLayout;
class QLabel;

class CustomPlayerSlider : public QWidget {
  Q_OBJECT
 public:
  explicit CustomPlayerSlider(QWidget* parent = nullptr);
  ~CustomPlayerSlider() override;

  bool Init();
  bool SetupUI();
  bool InitPoint();

  void SetMinimum(int value);
  void SetMaximum(int value);
  int GetMinimum() const { return m_nMinimum; }
  int GetMaximum() const { return m_nMaximum; }
  void SetValue(int value);
  int GetValue() const { return m_nValue; }

  bool SetRepeatAPoint(unsigned int value);
  bool SetRepeatBPoint(unsigned int value);
  bool ClearRepeatPoints();
  bool IsAPointSet() const { return m_bAPointSet; }
  bool IsBPointSet() const { return m_bBPointSet; }
  unsigned int GetAPoint() const { return m_nAPoint; }
  unsigned int GetBPoint() const { return m_nBPoint; }
  bool SetActive(bool active);
  bool IsActive() const { return m_bActive; }

  bool UpdateSlider();
  void UpdatePointPos(bool show);
  QRect GetGrooveRect() const;
  bool SetValueByPos(QPoint pos);
  bool GetValueByPos(QPoint pos, unsigned int& value) const;

  QLabel* Groove() const { return m_pLabelGroove; }
  QLabel* Handle() const { return m_pLabelPoint; }
  QLabel* APointLabel() const { return m_pLabelAPoint; }
  QLabel* BPointLabel() const { return m_pLabelBPoint; }

 signals:
  void Sig_ChangeValue(int nPos);
  void Sig_MousePress();
  void Sig_MouseRelease();
  void Sig_ChangeRepeatValue(bool bPointAOrPointB, unsigned int nValue);
  void Sig_MouseMoveValue(bool bShowGlobalTimeTips, QPoint ptMouse, unsigned int nMouseMoveValue);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Pixel offset of a value on the groove; the range is taken in double so
  // a full 32-bit span cannot overflow.
  int PixelOf(double offset) const;
  QLabel* MakeMark(const QString& image);

  QHBoxLayout* m_pHLayout = nullptr;
  QLabel* m_pLabelGroove = nullptr;
  QLabel* m_pLabelPoint = nullptr;
  QLabel* m_pLabelAPoint = nullptr;
  QLabel* m_pLabelBPoint = nullptr;
  unsigned int m_nAPoint = 0;
  unsigned int m_nBPoint = 0;
  bool m_bAPointSet = false;
  bool m_bBPointSet = false;
  bool m_bDragAPoint = false;
  bool m_bDragBPoint = false;
  int m_nMaximum = 100;
  int m_nMinimum = 0;
  int m_nValue = 0;
  bool m_bPressed = false;
  bool m_bHover = false;
  bool m_bActive = true;
};
