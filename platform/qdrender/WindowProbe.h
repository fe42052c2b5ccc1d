// What the X server says of a window a view is shown in.
#pragma once

enum class Shown { Viewable, Hidden, Unknown };

// Whether the window is viewable, with its size when it is; Hidden when it
// is unmapped or under an unmapped parent, Unknown when the server cannot
// tell (no display, not a window).
Shown ShownSize(void* window, int* width, int* height);
