#include "Headline.h"

Headline::Headline(QWidget* parent) : QWidget(parent) {}

// Any button folds or unfolds the section.
void Headline::mousePressEvent(QMouseEvent*) { emit SignalMousePressed(); }
