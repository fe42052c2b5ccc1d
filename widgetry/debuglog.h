// Debug lines for a developer watching the program, not for the user.
#pragma once
#include <QString>

namespace widgetry {

// Writes one line to standard error when WIDGETRY_DEBUG is set to anything
// but "0"; otherwise the line goes nowhere.
void DebugLine(const QString& line);

}  // namespace widgetry
