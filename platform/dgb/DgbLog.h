#pragma once
// Debug lines for a debugger: to standard error when DGB_DEBUG is set, else nowhere.
#include <string>

namespace dgb {
void Log(const std::string& text);
}
