// Test side of program and transport streams: a program-stream writer with
// the maker's descriptors and flag byte, readers of the FFmpeg fixtures, the
// NAL-unit cipher the splitter undoes, and a splitter rig with a collector.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "FrameCollector.h"
#include "graph/Splitter.h"
#include "splitter/Mpeg2Splitter.h"

namespace pst {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const char* name);
Bytes ReadFile(const std::string& path);
void Append(Bytes& out, const Bytes& b);

// One row of ffprobe's packet list.
struct Packet {
    int stream = 0;
    int64_t pts = -1;
    int64_t dts = -1;
    uint32_t size = 0;
    int64_t pos = -1;  // of the PES start in the file
    bool key = false;
    Bytes data;
};
// The packets of a csv, with each stream's data cut from its copied-out
// elementary stream (streams without one keep empty data).
std::vector<Packet> ReadPackets(const char* csv, const char* videoEs, const char* audioEs);
// Picture type ('I', 'P', 'B') by presentation time stamp.
char PictureType(const char* csv, int64_t pts);

// ---- descriptors (bytes from the tag on)
struct Date {
    int year = 2014, month = 4, day = 30, hour = 11, minute = 5, second = 57, ms = 769;
};
Bytes DateDescriptor(const Date& d, uint8_t code = 0, const char* mark = "ZQ");
Bytes DeviceDescriptor(const uint32_t words[4], const char* mark = "ZQ");
Bytes VideoDescriptor(uint16_t width, uint16_t height, int bFrames, int interlace, uint32_t intervalTicks);
Bytes AudioDescriptor(int channels, uint32_t sampleRate, uint32_t bitRate);
Bytes DisplayDescriptor(uint16_t value1, uint16_t value2, uint16_t width, uint16_t height);

// ---- program stream
// number < 0: no program number in the stuffing bytes.
Bytes PackHeader(uint64_t scr, int64_t number = -1);
struct MapEntry {
    uint8_t type;
    uint8_t id;
    Bytes descriptors;
};
Bytes ProgramStreamMap(const Bytes& programDescriptors, const std::vector<MapEntry>& entries);
// flagByte < 0: a plain header (no maker's flag byte); pts < 0: none.
Bytes Pes(uint8_t id, int64_t pts, const uint8_t* data, size_t length, int flagByte = -1, uint8_t scrambling = 0);
// A frame as PES packets of at most maxPayload bytes; with maker flags the
// last one marks the end of the frame.
void AppendFrame(Bytes& out, uint8_t id, int64_t pts, const Bytes& frame, bool makerFlags, uint8_t scrambling = 0,
                 size_t maxPayload = 60000);

// ---- transport stream
struct TsStream {
    uint16_t pid;
    uint8_t type;
    Bytes descriptors;
};
struct TsWriter {
    Bytes out;
    uint8_t cc[0x2000] = {};
    // PAT and a PMT of one program (PMT on PID 0x100).
    void Tables(uint16_t program, const Bytes& programDescriptors, const std::vector<TsStream>& streams);
    // One PES (as Pes() makes it) cut into packets; the last one is padded.
    void Packets(uint16_t pid, const Bytes& pes);
};

// ---- encryption the splitter undoes
// Encrypts the NAL units behind each 00 00 00 01 the way the splitter
// decrypts them (3 rounds: first 16 bytes, all of non-slice units).
void EncryptNalUnits(Bytes& au, const uint8_t key[16], int rounds);
// Private data frame: kind, sub-type, value words, and the data behind.
Bytes PrivateFrame(uint16_t kind, uint16_t subType, uint32_t value, const Bytes& data);

// ---- a splitter inside a splitter module with a collector behind it
struct Rig {
    CSplitter module{nullptr, 0};
    gs::CFrameCollector sink;
    CMPEG2Splitter sp;
    Bytes pending;
    std::vector<uint32_t> results;

    explicit Rig(uint32_t format) : sp(&module, 0, format, 0) { module.SetNextModule(&sink); }
    // Feeds bytes as a source does (unused bytes are offered again), sends
    // each frame on, and finishes the last one.
    void Feed(const Bytes& b, bool queued = false, bool flush = true);
};

} // namespace pst
