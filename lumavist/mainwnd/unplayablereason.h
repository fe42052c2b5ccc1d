// Why a file that the engine would not open cannot be played, told in the
// user's words: the language key of the reason and its English text.
#pragma once
#include <QString>

struct UnplayableReason {
  const char* key;
  const char* text;
};

// Looks at the path and the file's first bytes only.
UnplayableReason FindUnplayableReason(const QString& path);
