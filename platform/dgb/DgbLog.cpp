#include "DgbLog.h"

#include <cstdio>
#include <cstdlib>

namespace dgb {

void Log(const std::string& text)
{
    static const bool on = getenv("DGB_DEBUG") != nullptr;
    if (on)
        fprintf(stderr, "DGB %s\n", text.c_str());
}

} // namespace dgb
