/*
 * Encodes through a std::string, then copies the result into malloc memory so that the caller's
 * free() matches the allocation.
 */
#include "ShubBase64.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Base64.h"

char* SHUB_Base64Encode(int32_t length, const void* bytes)
{
    if (!bytes || length < 0)
        return nullptr;
    const std::string text = rtspcore::Base64Encode(std::string(static_cast<const char*>(bytes), size_t(length)));
    char* out = static_cast<char*>(malloc(text.size() + 1));
    if (!out)
        return nullptr;
    // The extra byte brings the terminating NUL along.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}
