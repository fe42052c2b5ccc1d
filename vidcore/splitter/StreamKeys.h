// Keys built into the splitters. One definition, shared by every splitter.
#pragma once

// The 12 characters in front of the sample CRC in the watermark block key.
#define WATERMARK_KEY_STRING "VcWmkChk2026"
static_assert(sizeof(WATERMARK_KEY_STRING) == 13, "the watermark key string is 12 characters");

// The fixed key of the OEM text block in the maker's stream: a build setting
// (CMake cache variable VIDCORE_OEM_TEXT_KEY).
#ifndef VIDCORE_OEM_TEXT_KEY
#define VIDCORE_OEM_TEXT_KEY "qz_plume_ovr_k27"
#endif
#define OEM_TEXT_KEY VIDCORE_OEM_TEXT_KEY
static_assert(sizeof(OEM_TEXT_KEY) == 17, "the OEM text key is 16 characters");
