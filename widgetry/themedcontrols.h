// The dark theme of the standard controls, and a label whose font and colour
// are set in one call.
#pragma once
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QString>

#include "languageparser.h"
#include "widgetry_export.h"

// Declares subclasses of the stock Qt widgets that can stand in wherever their base class is
// accepted. Each constructor takes an optional parent, and under Qt's ownership rules a parent
// deletes its children. Only the menu class adds class-wide state, next to a per-object style
// call.
class WIDGETRY_EXPORT QCheckBoxEx : public QCheckBox {
  Q_OBJECT
 public:
  explicit QCheckBoxEx(QWidget* parent = nullptr);
  ~QCheckBoxEx() override;
};

class WIDGETRY_EXPORT QComboBoxEx : public QComboBox {
  Q_OBJECT
 public:
  explicit QComboBoxEx(QWidget* parent = nullptr);
  ~QComboBoxEx() override;
};

class WIDGETRY_EXPORT QDoubleSpinBoxEx : public QDoubleSpinBox {
  Q_OBJECT
 public:
  explicit QDoubleSpinBoxEx(QWidget* parent = nullptr);
  ~QDoubleSpinBoxEx() override;
};

class WIDGETRY_EXPORT QLineEditEx : public QLineEdit {
  Q_OBJECT
 public:
  explicit QLineEditEx(QWidget* parent = nullptr);
  ~QLineEditEx() override;
};

class WIDGETRY_EXPORT QMenuEx : public QMenu {
  Q_OBJECT
 public:
  explicit QMenuEx(QWidget* parent = nullptr);
  ~QMenuEx() override;

  void UpdateStyle();
  // Static, so it is called without a menu object, whereas UpdateStyle needs one.
  static void SetFont(LANGUAGETYPE type);

  // One string for the whole process, not one per menu.
  static QString m_strStyle;
};

class WIDGETRY_EXPORT QRadioButtonEx : public QRadioButton {
  Q_OBJECT
 public:
  explicit QRadioButtonEx(QWidget* parent = nullptr);
  ~QRadioButtonEx() override;
};

class WIDGETRY_EXPORT TextLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TextLabel(QWidget* parent = nullptr);
  ~TextLabel() override;

  bool SetFontCfg(QColor colour, int pixelSize, bool bold);
  // Argument count selects the overload: (Qt::red, 14, true) takes the one above, (Qt::red,
  // "Arial", 14, true) this one.
  bool SetFontCfg(QColor colour, QString family, int pixelSize, bool bold);
};
