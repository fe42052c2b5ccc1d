// Debug lines for a developer watching the program, not for the user.
#pragma once
#include <QString>

#include "widgetry_export.h"

namespace widgetry {

// Writes one line to standard error when WIDGETRY_DEBUG is set to anything
// but "0"; otherwise the line goes nowhere.
WIDGETRY_EXPORT void DebugLine(const QString& line);

}  // namespace widgetry
