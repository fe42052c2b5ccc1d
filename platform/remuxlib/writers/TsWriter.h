// MPEG-2 transport-stream writer: one program, PAT and PMT on demand, PES
// with PTS and DTS in 188-byte packets, adaptation-field stuffing, PCR on
// the clock track, a continuity counter per PID. Times are 90 kHz counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rmxw {

struct TsTrack {
    uint32_t streamType = 0; // 0x1B H.264, 0x10 MPEG-4, 0x0F AAC, 0x03/0x04 MPEG audio
    uint16_t pid = 0;
    uint8_t streamId = 0;    // 0xE0 video, 0xC0 audio
};

// Stream type of a codec code (0x100, 3, 0x2001, 0x2000), 0 when it has none here.
uint32_t TsStreamTypeOfCodec(uint32_t codec);

class TsWriter {
public:
    enum : uint16_t { PMT_PID = 0x1000, VIDEO_PID = 0x100, AUDIO_PID = 0x101 };

    // pcrTrack: the index of the track whose PES carry the PCR.
    TsWriter(const std::vector<TsTrack>& tracks, size_t pcrTrack, uint16_t programNumber = 1);

    void WriteTables(std::vector<uint8_t>& out);
    // One PES of the track; dts < 0: PTS only. key sets the random-access
    // indicator.
    void WritePes(size_t track, const uint8_t* data, size_t length, int64_t pts, int64_t dts, bool key,
                  std::vector<uint8_t>& out);
    // The PCR runs this far ahead of the decode times it is written with.
    static constexpr int64_t PCR_LEAD = 63000;

private:
    void Section(uint16_t pid, const std::vector<uint8_t>& section, std::vector<uint8_t>& out);
    uint8_t NextCc(uint16_t pid);

    std::vector<TsTrack> m_tracks;
    size_t m_pcrTrack;
    uint16_t m_program;
    uint8_t m_cc[0x2000] = {};
};

} // namespace rmxw
