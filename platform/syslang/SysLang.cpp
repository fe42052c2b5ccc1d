#include "SysLang.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

const char* LocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

}  // namespace

int Suite_GetSystemDefaultLangID() {
  if (const char* forced = std::getenv("SUITE_SYSTEM_LANGID")) {
    char* end = nullptr;
    const long id = std::strtol(forced, &end, 10);
    if (end != forced && *end == '\0' && id > 0 && id <= 0xFFFF) return static_cast<int>(id);
  }
  const char* name = LocaleName();
  // "zh_CN", "zh_CN.UTF-8", "zh_CN.GB18030@..." all name Chinese (China).
  if (std::strncmp(name, "zh_CN", 5) == 0 && (name[5] == '\0' || name[5] == '.' || name[5] == '@'))
    return 2052;
  return 1033;
}
