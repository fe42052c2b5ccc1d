// The stream-type probe: how data without a usable media header is packed
// (the header forms, the maker's block format, MPEG-2 TS and PS, MP4) and
// which codecs it carries.
#pragma once
#include <cstdint>

#include "source/StreamProbeInfo.h"

enum : uint32_t {
    PROBE_OK = 0,
    PROBE_NOT_RECOGNISED = 1,
    PROBE_ERR_PARAM = 0x80000001,
    PROBE_ERR_READ = 0x80000002,
    PROBE_ERR_NO_MEMORY = 0x80000003,
    PROBE_ERR_FORMAT = 0x80000004,
    PROBE_SYSTEM_MP4 = 5,
};

// Header forms or block format, then TS, then PS.
uint32_t StreamProbe_Buffer(const uint8_t* data, uint32_t length, STREAM_PROBE_INFO* out);
// Header analysis of the first MiB, then PS and TS, then a walk as MP4.
uint32_t StreamProbe_File(const char* path, STREAM_PROBE_INFO* out);

// The stages, for tests: true when recognised.
bool ProbeHeader(const uint8_t* data, uint32_t length, STREAM_PROBE_INFO* out);
bool ProbeTransportStream(const uint8_t* data, uint32_t length, STREAM_PROBE_INFO* out);
bool ProbeProgramStream(const uint8_t* data, uint32_t length, STREAM_PROBE_INFO* out);
