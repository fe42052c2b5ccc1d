// The probe's container tests and helpers, shared by the entries. Each test returns 0
// when its format matched and any other value when not.
#pragma once

#include <cstdint>
#include <cstdio>

#include "MediaProbe.h"

namespace mediaprobe {

inline uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// Reads up to 0x100000 bytes from the current position into the work buffer; -1 when the
// buffer is too small for the buffered tests.
long FillWorkBuffer(FILE* file, unsigned char* work, int workSize);

// File tests.
int TestMp4File(FILE* file, MEDIA_PROBE_RESULT* result, const unsigned char* work, MEDIA_PROBE_INFO* info);
int TestOrvFile(FILE* file, MEDIA_PROBE_RESULT* result, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info);
int TestMpegFile(FILE* file, MEDIA_PROBE_RESULT* result, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info);
int TestAviFile(FILE* file, MEDIA_PROBE_RESULT* result, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info);
int TestJpegFile(FILE* file, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info);
int TestMp3File(FILE* file, MEDIA_PROBE_INFO* info);
int TestAsfFile(FILE* file, MEDIA_PROBE_INFO* info);
int TestRawVideoFile(FILE* file, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info);

// Memory tests (also run by the file tests over the work buffer).
int TestOrvData(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info);
int TestProgramStream(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info);
int TestTransportStream(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info);
int TestAviData(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info);
int TestRtpData(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result);
int TestMp4Marks(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result);

// Block groups of the maker's stream: 0 when a codec was found.
int ParseOrvGroups(const uint8_t* data, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info);

// The fields at offsets 8 to 23 of a "ZQWB" media header into the result.
void ReadMediaHeaderFields(const uint8_t* header, MEDIA_PROBE_RESULT* result);

// Helpers beside the tests.
int ReadId3v1Area(FILE* file, uint8_t out[128]);
struct Id3v2FrameWalk {
    long offset = 0;  // from the end of the tag header
};
int NextId3v2Frame(const uint8_t* tag, long tagLength, Id3v2FrameWalk* walk, uint8_t id[4], long* frameSize);
int ReadAfterId3v2(FILE* file, uint8_t out[4]);
long FindJpegStart(const uint8_t* data, long length);
bool IsCompleteJpeg(const uint8_t* data, long length);
int WriteExact(FILE* file, const void* data, size_t count);
int64_t CurrentPosition(FILE* file);
char AsciiUpper(char c);
char AsciiLower(char c);

// Seeks with 64-bit offsets.
int SeekTo(FILE* file, int64_t offset, int whence);
// Reads exactly count bytes: 0 or 0x80000002.
int ReadExact(FILE* file, void* out, size_t count);

}  // namespace mediaprobe
