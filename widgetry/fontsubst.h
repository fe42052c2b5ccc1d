// Font families the suite's texts name (Windows families) mapped onto the
// fonts this platform ships, so captions and style sheets find real glyphs.
#pragma once

namespace widgetry {

// Registers the substitutions once per process; cheap to call again.
void EnsureFontSubstitutes();

}  // namespace widgetry
