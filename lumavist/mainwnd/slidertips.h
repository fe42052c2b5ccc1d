// The small floating tip over the progress slider that shows the absolute
// time under the pointer.
#pragma once
#include <QDialog>
#include <QPixmap>

class QVBoxLayout;
class TextLabel;

class SliderTips : public QDialog {
  Q_OBJECT
 public:
  explicit SliderTips(QWidget* parent = nullptr);
  ~SliderTips() override;

  bool Init();
  bool SetupUI();
  void ReTranslateUI();
  void SetText(QString text);
  QString Text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* verticalLayout = nullptr;
  TextLabel* m_pLabelTime = nullptr;
  QPixmap m_pixBkg;
};
