/*
 * Reads the environment afresh on each call, and treats an empty WIDGETRY_DEBUG like an unset one.
 */
#include "debuglog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace widgetry {

void DebugLine(const QString& line) {
  const char* flag = std::getenv("WIDGETRY_DEBUG");
  if (!flag || !*flag || std::strcmp(flag, "0") == 0) return;
  const QByteArray text = line.toUtf8();
  std::fprintf(stderr, "%s\n", text.constData());
}

}  // namespace widgetry
