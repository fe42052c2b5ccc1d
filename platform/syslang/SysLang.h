// The system's default language identifier, in the numbering the suite's
// settings use: 2052 Chinese (China), 1033 English (United States), and so on.
#pragma once

// SUITE_SYSTEM_LANGID (a decimal number) overrides what the locale says, so
// tests can pose as any system. Otherwise the first of LC_ALL, LC_MESSAGES and
// LANG that is set decides: zh_CN gives 2052, anything else 1033.
int Suite_GetSystemDefaultLangID();
