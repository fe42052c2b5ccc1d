// Test-side program-stream recordings packed by the engine's own packer from
// video access units (x264's unless told otherwise) and MPEG audio frames:
// the maker's (media header, company mark, frame numbers in the pack headers)
// or a plain one without the mark.
#pragma once
#include <cstdint>
#include <vector>

#include "GroupStreamWriter.h"

namespace gs {

struct PsRecordingOptions {
    bool mark = true;
    uint32_t firstNumber = 1000;
    uint32_t basePts = 45000;                              // 45 kHz
    uint32_t startMs = ((11 * 60 + 5) * 60 + 57) * 1000 + 769; // time of day of the first picture
    uint16_t width = 96, height = 64;
    // Display place of each access unit (empty: shown in decoding order); the
    // time stamps then run two frames behind the clock for the reordering.
    std::vector<uint32_t> displayAt;
    // The B-frame count the video descriptor announces; with the mark, the B
    // pictures are then written as the maker's packer writes them, without a
    // pack header of their own.
    uint32_t bFrames = 0;
    // The video's stream type and the media header's video codec.
    uint32_t videoType = 0x1B;
    uint16_t videoCodec = 0x100;
    // The sound: its stream type, the media header's audio codec, frames of
    // `audioFrameBytes` lasting `audioFrameMs` each, and what the audio
    // descriptor and the header say of it (one channel).
    uint32_t audioType = 0x03;
    uint16_t audioCodec = 0x2000;
    uint32_t audioFrameBytes = 288, audioFrameMs = 36;
    // Frames of varying size (ADTS, for one): each one's size in order, in
    // place of audioFrameBytes.
    std::vector<uint32_t> audioFrameSizes;
    uint32_t sampleRate = 32000, bitRate = 64000;
};

// The video at 25 pictures a second (a map before every IDR picture); the
// audio, when given, as frames of the options' size in between (by default
// 288-byte MPEG frames of 36 ms).
Bytes BuildPsRecording(const std::vector<AccessUnit>& aus, const Bytes* audio, const PsRecordingOptions& opt);

// The same program stream with every pack header's stuffing set to 0xFF, for
// FFmpeg: a frame number 1 in the stuffing (00 00 00 01) runs into the next
// start code, and FFmpeg's reader, restarting its search after the false one,
// misses the PES packet behind it.
Bytes WithPlainPackStuffing(Bytes ps);

} // namespace gs
