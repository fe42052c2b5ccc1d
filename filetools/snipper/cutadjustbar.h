// Snipper's clip-range bar: a track under the preview with a begin and an end
// cursor over 0 to a total, the span between them highlighted.
#pragma once
#include <QWidget>

class QLabel;
class QVBoxLayout;

class CutAdjustBar : public QWidget {
  Q_OBJECT

 public:
  explicit CutAdjustBar(QWidget* parent = nullptr);
  ~CutAdjustBar() override;

  bool InitCtrl();
  // Refuses 0, because the marks are drawn as fractions of the total.
  bool SetTotal(unsigned nTotal);
  unsigned GetTotal() const { return m_nTotal; }
  bool SetDisable(bool bDisable);
  bool IsBeginSelected() const { return m_bBeginSelected; }
  unsigned GetValue(bool bBeginOrEnd) const { return bBeginOrEnd ? m_nBegin : m_nEnd; }
  bool SetValue(bool bBeginOrEnd, unsigned nValue);

 signals:
  // True stands for the begin mark, false for the end mark; the value is the one just stored.
  bool Sig_ChangeValue(bool bBeginOrEnd, int nValue);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CutAdjustBarTestAccess;
  // False until InitCtrl has built all four parts.
  bool HasChildren() const { return m_pLayout && m_pLabelProgress && m_pLabelCursorEnd && m_pLabelCursorBegin; }
  void Repaint();
  void ShowCursorPictures();
  long long ValueAt(const QPoint& global) const;
  void DragBegin(const QPoint& global);
  void DragEnd(const QPoint& global);

  QVBoxLayout* m_pLayout = nullptr;
  QLabel* m_pLabelProgress = nullptr;
  QLabel* m_pLabelCursorEnd = nullptr;
  QLabel* m_pLabelCursorBegin = nullptr;
  unsigned m_nTotal = 100;
  // Decides which cursor gets the selected picture; it outlasts the drag that set it.
  bool m_bBeginSelected = true;
  // The setters and drags keep begin below end and end at or below the total.
  unsigned m_nBegin = 0;
  unsigned m_nEnd = 100;
  // A press sets one drag flag and clears the other.
  bool m_bDragBegin = false;
  bool m_bDragEnd = false;
  // A new bar is disabled, with its cursors hidden once it is painted.
  bool m_bDisable = true;
};
