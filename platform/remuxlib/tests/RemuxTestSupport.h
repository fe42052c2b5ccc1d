// Runs a Remuxlib handle over a recording as the publishers feed it (the
// header block, then the file from byte 0 in 16 KiB blocks, again at every
// rewind) and keeps every detail record.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "RemuxlibApi.h"

namespace rmxt {

using Bytes = std::vector<uint8_t>;

struct Record {
    uint16_t type, kind;
    uint32_t ts;
    Bytes data;
};

struct Collector {
    std::mutex mx;
    std::vector<Record> records;
    static int32_t Callback(RMXL_DETAIL_DATA* r, void* user);
};

Bytes Header(uint16_t system, uint16_t video, uint16_t audio, uint8_t channels = 0, uint32_t rate = 0);
Bytes ReadAll(const std::string& path);
std::string FixturePath(const std::string& name);
std::string TempPath(const std::string& name);

// Feeds a recording (its first 40 bytes the header) `passes` times; the
// header once more at the end hands out what is pending.
std::vector<Record> Run(const Bytes& recording, uint32_t target, int passes, size_t block = 16384);
// Bare packets (one per call) after the header, `passes` times.
std::vector<Record> RunPackets(const Bytes& header, const std::vector<Bytes>& packets, uint32_t target, int passes);

// The maker's program stream of an H.264 clip with G.711 (0x90 A-law, 0x91
// mu-law) in 20 ms frames, packed by the engine's packer; and the same as a
// transport stream of the stream types the engine's parser reads.
Bytes MakersPsWithG711(const std::string& clip, const Bytes& g711, bool alaw);
Bytes TsWithG711(const std::string& clip, const Bytes& g711, bool alaw);

// Takes the SPS and PPS out of an H.264 RTP packet (alone, or inside an
// aggregation packet); true when there were any. A packet left empty keeps
// only its 12-byte header.
bool StripParameterSets(Bytes* packet);

void WriteRecords(const std::vector<Record>& recs, const std::string& path);
// The Python checker: "rtp" or "ts", the reference source FFmpeg reads.
int Check(const std::string& kind, const std::vector<Record>& recs, const std::string& source, int passes,
          const std::string& audio);

} // namespace rmxt
