// Keys built into the splitters. One definition, shared by every splitter.
#pragma once

// The 12 characters in front of the sample CRC in the watermark block key.
#define WATERMARK_KEY_STRING "VcWmkChk2026"
static_assert(sizeof(WATERMARK_KEY_STRING) == 13, "the watermark key string is 12 characters");
