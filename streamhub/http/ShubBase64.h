#pragma once
#include <cstdint>

// RFC 4648 base64 (standard alphabet, "=" padding, no line breaks) of length
// bytes, as a newly allocated NUL-terminated text that the caller frees with
// free(); null for null bytes, a negative length or no memory.
char* SHUB_Base64Encode(int32_t length, const void* bytes);
