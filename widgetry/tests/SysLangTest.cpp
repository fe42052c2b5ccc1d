// The system language identifier stand-in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SysLang.h"

// The override wins when it is a number; "junk" falls through to the locale. LC_ALL comes before
// LANG, and only zh_CN, alone or followed by a dot, gives 2052.
TEST(SysLang, LocaleAndOverride) {
  struct Case {
    const char* override_;
    const char* lcAll;
    const char* lang;
    int id;
  };
  const Case cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", 2052}, {nullptr, nullptr, "zh_CN", 2052},
      {nullptr, nullptr, "zh_TW.UTF-8", 1033}, {nullptr, nullptr, "en_US.UTF-8", 1033},
      {nullptr, "zh_CN.GB18030", "en_US", 2052}, {nullptr, "C", "zh_CN.UTF-8", 1033},
      {nullptr, nullptr, "zh_CNX", 1033},     {"2052", nullptr, "en_US", 2052},
      {"1041", nullptr, "zh_CN", 1041},       {"junk", nullptr, "zh_CN", 2052},
      {nullptr, nullptr, nullptr, 1033},
  };
  for (const Case& c : cases) {
    auto set = [](const char* name, const char* value) {
      if (value) setenv(name, value, 1); else unsetenv(name);
    };
    set("SUITE_SYSTEM_LANGID", c.override_);
    set("LC_ALL", c.lcAll);
    // LC_MESSAGES ranks between LC_ALL and LANG in the usual locale order, so a value from the
    // machine running the test could otherwise decide the LANG cases.
    unsetenv("LC_MESSAGES");
    set("LANG", c.lang);
    EXPECT_EQ(Suite_GetSystemDefaultLangID(), c.id)
        << (c.override_ ? c.override_ : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}
