// Font families the suite's texts name (Windows families) mapped onto the
// fonts this platform ships, so captions and style sheets find real glyphs.
#pragma once

#include "widgetry_export.h"

namespace widgetry {

// Registers the substitutions once per process; cheap to call again.
WIDGETRY_EXPORT void EnsureFontSubstitutes();

}  // namespace widgetry
