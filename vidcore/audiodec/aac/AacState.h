// The decoder's work block: the control part the handle points at, followed
// by the stream and channel state. Lives in memory only.
#pragma once
#include "audiodec/aac/AacBits.h"

#include <cstdint>

namespace aac {

enum WindowSequence : uint8_t { ONLY_LONG = 0, LONG_START = 1, EIGHT_SHORT = 2, LONG_STOP = 3 };
enum ElementId : int32_t { ID_SCE = 0, ID_CPE = 1, ID_CCE = 2, ID_LFE = 3, ID_DSE = 4, ID_PCE = 5, ID_FIL = 6, ID_END = 7 };
enum Codebook : uint8_t { ZERO_HCB = 0, ESC_HCB = 11, NOISE_HCB = 13, INTENSITY_HCB2 = 14, INTENSITY_HCB = 15 };
enum Format : int32_t { FORMAT_UNKNOWN = 0, FORMAT_ADTS = 1, FORMAT_ADIF = 2 };

constexpr int kMaxBands = 120;  // 8 groups x 15 short bands, or 51 long bands
constexpr int kMaxTnsOrderLong = 12;
constexpr int kMaxTnsOrderShort = 7;

struct AdtsHeader {
    uint8_t id, layer, protectionAbsent, profile, sfIndex, privateBit, channelConfig;
    uint8_t originalCopy, home, copyrightBit, copyrightStart;
    uint16_t frameLength, bufferFullness;
    uint8_t rawBlocks;            // number_of_raw_data_blocks_in_frame + 1
    uint16_t crc;                 // header CRC
    uint16_t blockPosition[4];    // raw_data_block_position[1..3]
    uint16_t blockCrc;            // CRC after the last raw data block read
};

struct AdifHeader {
    uint8_t copyrightIdPresent, originalCopy, home, bitstreamType;
    uint32_t bitrate;
    uint8_t numPce;               // num_program_config_elements + 1
    uint32_t bufferFullness;
    uint8_t copyrightId[9];
};

struct Pce {
    uint8_t tag, profile, sfIndex;
    uint8_t numFront, numSide, numBack, numLfe, numData, numCoupling;
    uint8_t monoMixdown, stereoMixdown, matrixMixdown;
    // (is_cpe << 4) | tag per element
    uint8_t front[15], side[15], back[15], lfe[3], data[7], coupling[15];
};

struct IcsInfo {
    uint8_t reservedBit, windowSequence, windowShape, maxSfb, grouping;
    uint8_t predictorPresent, predictorReset, predictorResetGroup;
    uint8_t predictionUsed[41];
    uint8_t numGroups;
    uint8_t groupLen[8];
};

struct PulseData {
    uint8_t present, number, startSfb;
    uint8_t offset[4], amp[4];
};

struct TnsFilter {
    uint8_t length, order, direction, compress;
    int8_t coef[kMaxTnsOrderLong];
};

struct TnsData {
    uint8_t present;
    uint8_t nFilt[8], coefRes[8];
    TnsFilter filt[8];            // long window: filters 0..2; short: one per window
};

struct GainControl {
    uint8_t present, maxBand;     // read and skipped, never applied
};

struct Channel {
    IcsInfo ics;
    int16_t sf[kMaxBands];        // scale factor, intensity position or noise energy
    uint8_t cb[kMaxBands];        // codebook per group and band (g * maxSfb + sfb)
    PulseData pulse;
    TnsData tns;
    GainControl gain;
    uint8_t hasNoise, hasIntensity;
    int32_t spec[1024];           // Q4, in window order (window w at w * 128)
};

struct State {
    AdtsHeader adts;
    AdifHeader adif;
    Pce pce[16];
    uint16_t dseCount;
    uint8_t dse[510];
    uint16_t filCount;
    uint8_t fil[269];
    int32_t channels;             // channel setup
    uint8_t channelsFixed;
    uint8_t sfIndex;
    uint8_t commonWindow;
    uint8_t msMaskPresent;
    uint8_t msUsed[kMaxBands];
    uint32_t noiseState;
    int32_t lpc[2][20];           // TNS work: direct-form coefficients, Q24
    Channel ch[2];
    int32_t overlap[2][1024];     // Q4
    uint8_t prevShape[2];
};

struct Control {
    State* state;
    const uint8_t* fillData;
    uint32_t fillLen;
    int32_t prevElementId;
    int32_t curElementId;
    int32_t elementTag;
    int32_t rawBlocksLeft;
    int32_t channels;
    int32_t sampleRate;
    int32_t profile;
    int32_t format;
    uint32_t reserved[5];
};

constexpr uint32_t kWorkBlockSize = 20656;
static_assert(sizeof(Control) + sizeof(State) <= kWorkBlockSize, "work block too small");

// Syntax (AacSyntax.cpp). Each returns 0 or an AACDEC_E_ code.
uint32_t ReadChannelStream(BitReader& br, State& st, Channel& ch, bool commonWindow);
uint32_t ReadIcsInfo(BitReader& br, State& st, IcsInfo& ics);
uint32_t ReadPce(BitReader& br, Pce& pce);
int NumSwb(const State& st, const IcsInfo& ics);
const uint16_t* SwbOffsets(const State& st, const IcsInfo& ics);

// Tools (AacTools.cpp).
void Dequantise(const State& st, Channel& ch);  // spec holds the quantised values on entry
void ApplyMs(State& st);
void ApplyIntensity(State& st);
void ApplyPns(State& st, int first, int count);
void ApplyTns(State& st, Channel& ch);

// Filterbank (AacFilterbank.cpp): writes 1024 samples at out with the given step.
void Synthesise(State& st, Channel& ch, int outChannel, int16_t* out, int step);

} // namespace aac
