// Reading of the channel streams and program configuration elements.
#include "audiodec/aac/AacDec.h"
#include "audiodec/aac/AacState.h"
#include "audiodec/aac/AacTables.h"

#include <cstring>

namespace aac {

namespace {

// Canonical Huffman decode of one symbol of book 0..11.
int Huffman(BitReader& br, int book)
{
    // The code grows one bit at a time: first is the lowest code of length len, and index counts
    // the symbols of shorter codes. With one code of length 1 and two of length 2, the bits 10
    // fail at length 1 (1 - 0 is not below 1), then first becomes 2 and index 1, so code 2 yields
    // sym[1]. Peek takes 19 bits because that is the longest length a count row holds; only the
    // matched length is consumed.
    const uint16_t* count = kHcbCounts + book * 20;
    const uint16_t* sym = kHcbSymbols + kHcbOffset[book];
    const int maxLen = kHcbMaxLen[book];
    const uint32_t bits = br.Peek(19);
    uint32_t first = 0, index = 0;
    for (int len = 1; len <= maxLen; ++len) {
        const uint32_t code = bits >> (19 - len);
        const uint32_t c = count[len];
        if (code - first < c) {
            br.Skip(len);
            return sym[index + code - first];
        }
        index += c;
        first = (first + c) << 1;
    }
    return -1;  // the books are complete prefix codes: not reached
}

// Fills ch.cb run by run, each run being a codebook number and a length in bands. ReadScaleFactors
// and ReadSpectralData both depend on it, since the codebook decides what is stored for a band.
uint32_t ReadSectionData(BitReader& br, const IcsInfo& ics, Channel& ch)
{
    const bool isShort = ics.windowSequence == EIGHT_SHORT;
    const int bits = isShort ? 3 : 5;
    const uint32_t esc = (1u << bits) - 1;
    for (int g = 0; g < ics.numGroups; ++g) {
        int k = 0;
        while (k < ics.maxSfb) {
            const uint8_t cb = uint8_t(br.Read(4));
            int len = 0;
            uint32_t inc;
            do {
                // A length field of all ones means that another field follows and is added. With 5
                // bits, 40 bands are sent as 31 then 9, and exactly 31 as 31 then 0.
                inc = br.Read(bits);
                len += int(inc);
            } while (inc == esc && !br.Overrun());
            if (br.Overrun())
                return AACDEC_E_BITSTREAM;
            // Checked before the write, so a run cannot spill into the next group or past the
            // kMaxBands entries of cb.
            if (k + len > ics.maxSfb)
                return AACDEC_E_SYNTAX;
            for (int i = 0; i < len; ++i)
                ch.cb[g * ics.maxSfb + k + i] = cb;
            k += len;
        }
    }
    return 0;
}

void ReadScaleFactors(BitReader& br, const IcsInfo& ics, Channel& ch, int globalGain)
{
    // Scale factors, intensity positions and noise energies are three separate running sums that
    // share one pass over the bands. None of them restarts at a group boundary.
    int sf = globalGain, isPos = 0, noise = globalGain - 90 - 256;
    bool noiseFirst = true;
    ch.hasNoise = ch.hasIntensity = 0;
    for (int g = 0; g < ics.numGroups; ++g) {
        for (int b = 0; b < ics.maxSfb; ++b) {
            const int idx = g * ics.maxSfb + b;
            const int cb = ch.cb[idx];
            if (cb == ZERO_HCB || cb == 12) {
                ch.sf[idx] = 0;
            } else if (cb == INTENSITY_HCB || cb == INTENSITY_HCB2) {
                // Symbol 60 stands for no change, so 57 lowers the running value by 3.
                isPos += Huffman(br, 0) - 60;
                ch.sf[idx] = int16_t(isPos);
                ch.hasIntensity = 1;
            } else if (cb == NOISE_HCB) {
                // Only the first noise band of the channel is sent as a plain 9-bit number; later
                // ones are Huffman differences. With a global gain of 150 and a first value of
                // 300, the energy is 150 - 90 - 256 + 300 = 104.
                if (noiseFirst) {
                    noise += int(br.Read(9));
                    noiseFirst = false;
                } else {
                    noise += Huffman(br, 0) - 60;
                }
                ch.sf[idx] = int16_t(noise);
                ch.hasNoise = 1;
            } else {
                sf += Huffman(br, 0) - 60;
                ch.sf[idx] = int16_t(sf);
            }
        }
    }
}

// Parses the filters that ApplyTns runs later. A filter of order 0 keeps its length, because that
// length still moves the start of the next filter down.
void ReadTnsData(BitReader& br, const IcsInfo& ics, TnsData& tns)
{
    const bool isShort = ics.windowSequence == EIGHT_SHORT;
    const int windows = isShort ? 8 : 1;
    const int maxOrder = isShort ? kMaxTnsOrderShort : kMaxTnsOrderLong;
    for (int w = 0; w < windows; ++w) {
        tns.nFilt[w] = uint8_t(br.Read(isShort ? 1 : 2));
        if (!tns.nFilt[w])
            continue;
        tns.coefRes[w] = uint8_t(br.Read(1));
        for (int f = 0; f < tns.nFilt[w]; ++f) {
            TnsFilter& flt = tns.filt[isShort ? w : f];
            flt.length = uint8_t(br.Read(isShort ? 4 : 6));
            const int order = int(br.Read(isShort ? 3 : 5));
            // Orders above the LC maximum are read in full but kept only up to it.
            flt.order = uint8_t(order < maxOrder ? order : maxOrder);
            if (!order)
                continue;
            flt.direction = uint8_t(br.Read(1));
            flt.compress = uint8_t(br.Read(1));
            // Compression drops one bit from each coefficient but does not change the table used.
            // With coefRes 1 and compress 1, 3 bits give -4 to 3, which still index the 4-bit
            // table around its centre.
            const int bits = tns.coefRes[w] + 3 - flt.compress;
            for (int i = 0; i < order; ++i) {
                const int8_t c = int8_t(br.ReadSigned(bits));
                if (i < maxOrder)
                    flt.coef[i] = c;
            }
        }
    }
}

// Nothing but maxBand is kept, yet the field sizes must be followed exactly, because the spectral
// data starts right after.
void ReadGainControl(BitReader& br, const IcsInfo& ics, GainControl& gc)
{
    gc.maxBand = uint8_t(br.Read(2));
    int windows = 1;
    if (ics.windowSequence == LONG_START || ics.windowSequence == LONG_STOP)
        windows = 2;
    else if (ics.windowSequence == EIGHT_SHORT)
        windows = 8;
    for (int bd = 1; bd <= gc.maxBand; ++bd) {
        for (int wd = 0; wd < windows; ++wd) {
            const int adjust = int(br.Read(3));
            int locBits = 5;
            if (ics.windowSequence == LONG_START)
                locBits = wd == 0 ? 4 : 2;
            else if (ics.windowSequence == EIGHT_SHORT)
                locBits = 2;
            else if (ics.windowSequence == LONG_STOP)
                locBits = wd == 0 ? 4 : 5;
            // Each adjustment takes 4 bits plus locBits of location. Three adjustments in the
            // first window of LONG_START skip 3 * (4 + 4) = 24 bits.
            br.Skip(int64_t(adjust) * (4 + locBits));
        }
    }
}

// Escape of book 11: at most 8 leading ones, so a magnitude below 8192.
bool ReadEscape(BitReader& br, int32_t& v)
{
    // The count of leading ones sets the size of the number that follows. The bits 110 and then
    // 000101 give n = 2 and 64 + 5 = 69; the largest value is 4096 + 4095 = 8191 at n = 8.
    int n = 0;
    while (br.Read(1)) {
        if (++n > 8)
            return false;
    }
    v = int32_t((1u << (n + 4)) + br.Read(n + 4));
    return true;
}

uint32_t ReadSpectralData(BitReader& br, const State& st, const IcsInfo& ics, Channel& ch)
{
    const uint16_t* off = SwbOffsets(st, ics);
    // Bands without spectral codewords are skipped below, so they rely on this clearing.
    std::memset(ch.spec, 0, sizeof(ch.spec));
    int win = 0;
    for (int g = 0; g < ics.numGroups; ++g) {
        for (int b = 0; b < ics.maxSfb; ++b) {
            const int cb = ch.cb[g * ics.maxSfb + b];
            if (cb == ZERO_HCB || cb > ESC_HCB)
                continue;
            const bool quad = cb <= 4;
            const bool unsig = cb == 3 || cb == 4 || cb >= 7;
            const int lav = cb <= 2 ? 1 : cb <= 4 ? 2 : cb <= 6 ? 4 : cb <= 8 ? 7 : cb <= 10 ? 12 : 16;
            // A symbol packs two or four values as digits in base mod, which is 3 for the quads.
            // Signed books are shifted by lav: in book 5 mod is 9, so symbol 40 splits into 4 and
            // 4 and gives the pair 0, 0.
            const int mod = unsig ? lav + 1 : 2 * lav + 1;
            const int offs = unsig ? 0 : lav;
            for (int w = 0; w < ics.groupLen[g]; ++w) {
                // The stream holds a band for all windows of a group before the next band; writing
                // at window * 128 puts the lines in window order. Long blocks have a single window
                // at 0.
                int32_t* x = ch.spec + (win + w) * 128;
                for (int k = off[b]; k < off[b + 1]; k += quad ? 4 : 2) {
                    int idx = Huffman(br, cb);
                    int32_t v[4];
                    const int dim = quad ? 4 : 2;
                    if (quad) {
                        v[0] = idx / 27 - offs;
                        v[1] = idx / 9 % 3 - offs;
                        v[2] = idx / 3 % 3 - offs;
                        v[3] = idx % 3 - offs;
                    } else {
                        v[0] = idx / mod - offs;
                        v[1] = idx % mod - offs;
                    }
                    // Unsigned books send one sign bit per nonzero value straight after the
                    // codeword. Both signs come before the escapes, which is why the escape test
                    // below accepts 16 and -16.
                    if (unsig) {
                        for (int i = 0; i < dim; ++i)
                            if (v[i] && br.Read(1))
                                v[i] = -v[i];
                    }
                    if (cb == ESC_HCB) {
                        for (int i = 0; i < 2; ++i) {
                            if (v[i] == 16 || v[i] == -16) {
                                int32_t e;
                                if (!ReadEscape(br, e))
                                    return AACDEC_E_SYNTAX;
                                v[i] = v[i] < 0 ? -e : e;
                            }
                        }
                    }
                    for (int i = 0; i < dim; ++i)
                        x[k + i] = v[i];
                }
            }
            if (br.Overrun())
                return AACDEC_E_BITSTREAM;
        }
        win += ics.groupLen[g];
    }
    return 0;
}

uint32_t ApplyPulses(const State& st, Channel& ch)
{
    const PulseData& p = ch.pulse;
    const uint16_t* off = SwbOffsets(st, ch.ics);
    int k = off[p.startSfb];
    for (int i = 0; i < p.number; ++i) {
        k += p.offset[i];
        if (k > 1023)
            return AACDEC_E_SYNTAX;
        // A pulse enlarges the magnitude of a quantised value: with an amplitude of 2, 3 becomes 5
        // and -3 becomes -5. A zero goes negative, to -2.
        if (ch.spec[k] > 0)
            ch.spec[k] += p.amp[i];
        else
            ch.spec[k] -= p.amp[i];
    }
    return 0;
}

} // namespace

// st.sfIndex must already be a valid index into the 12 entries of kBands; it is not checked here
// or in SwbOffsets.
int NumSwb(const State& st, const IcsInfo& ics)
{
    return ics.windowSequence == EIGHT_SHORT ? kBands[st.sfIndex].numShort : kBands[st.sfIndex].numLong;
}

const uint16_t* SwbOffsets(const State& st, const IcsInfo& ics)
{
    return ics.windowSequence == EIGHT_SHORT ? kBands[st.sfIndex].shortOffsets : kBands[st.sfIndex].longOffsets;
}

uint32_t ReadIcsInfo(BitReader& br, State& st, IcsInfo& ics)
{
    ics.reservedBit = uint8_t(br.Read(1));
    ics.windowSequence = uint8_t(br.Read(2));
    ics.windowShape = uint8_t(br.Read(1));
    ics.predictorPresent = 0;
    if (ics.windowSequence == EIGHT_SHORT) {
        ics.maxSfb = uint8_t(br.Read(4));
        ics.grouping = uint8_t(br.Read(7));
        ics.numGroups = 1;
        ics.groupLen[0] = 1;
        // The top bit of grouping belongs to window 1, and a set bit joins a window to the one
        // before. 1100110 gives groups of 3, 1, 3 and 1; the lengths add up to 8 whatever the bits
        // are.
        for (int w = 1; w < 8; ++w) {
            if (ics.grouping & (1 << (7 - w))) {
                ++ics.groupLen[ics.numGroups - 1];
            } else {
                ics.groupLen[ics.numGroups] = 1;
                ++ics.numGroups;
            }
        }
    } else {
        ics.maxSfb = uint8_t(br.Read(6));
        ics.numGroups = 1;
        ics.groupLen[0] = 1;
        ics.predictorPresent = uint8_t(br.Read(1));
        if (ics.predictorPresent) {
            ics.predictorReset = uint8_t(br.Read(1));
            if (ics.predictorReset)
                ics.predictorResetGroup = uint8_t(br.Read(5));
            // max_sfb has not been validated yet at this point, so the table limit is also what
            // bounds the writes to predictionUsed.
            const int limit = ics.maxSfb < kPredSfbMax[st.sfIndex] ? ics.maxSfb : kPredSfbMax[st.sfIndex];
            for (int b = 0; b < limit; ++b)
                ics.predictionUsed[b] = uint8_t(br.Read(1));
        }
    }
    // A corrupt max_sfb would index past the band tables.
    if (ics.maxSfb > NumSwb(st, ics))
        return AACDEC_E_SYNTAX;
    return br.Overrun() ? uint32_t(AACDEC_E_BITSTREAM) : 0u;
}

uint32_t ReadChannelStream(BitReader& br, State& st, Channel& ch, bool commonWindow)
{
    // The calls below follow the order of the stream and cannot be rearranged. With commonWindow
    // set, ch.ics must be filled in by the caller beforehand, as no window information is read
    // here.
    const int globalGain = int(br.Read(8));
    uint32_t r;
    if (!commonWindow && (r = ReadIcsInfo(br, st, ch.ics)) != 0)
        return r;
    const IcsInfo& ics = ch.ics;
    if ((r = ReadSectionData(br, ics, ch)) != 0)
        return r;
    ReadScaleFactors(br, ics, ch, globalGain);

    PulseData& p = ch.pulse;
    p.present = uint8_t(br.Read(1));
    if (p.present) {
        p.number = uint8_t(br.Read(2) + 1);
        p.startSfb = uint8_t(br.Read(6));
        for (int i = 0; i < p.number; ++i) {
            p.offset[i] = uint8_t(br.Read(5));
            p.amp[i] = uint8_t(br.Read(4));
        }
        if (p.startSfb > NumSwb(st, ics))
            return AACDEC_E_SYNTAX;
    }
    // Clears the previous block's filters, so that fields ReadTnsData passes over read as zero.
    std::memset(&ch.tns, 0, sizeof(ch.tns));
    ch.tns.present = uint8_t(br.Read(1));
    if (ch.tns.present)
        ReadTnsData(br, ics, ch.tns);
    ch.gain.present = uint8_t(br.Read(1));
    if (ch.gain.present)
        ReadGainControl(br, ics, ch.gain);
    // ReadScaleFactors, ReadTnsData and ReadGainControl report no errors themselves; this check
    // covers them before the spectrum is decoded.
    if (br.Overrun())
        return AACDEC_E_BITSTREAM;
    if ((r = ReadSpectralData(br, st, ics, ch)) != 0)
        return r;
    // Pulses go onto quantised integers, hence before Dequantise. For short windows they are
    // parsed but not applied.
    if (p.present && ics.windowSequence != EIGHT_SHORT && (r = ApplyPulses(st, ch)) != 0)
        return r;
    return 0;
}

uint32_t ReadPce(BitReader& br, Pce& pce)
{
    pce.tag = uint8_t(br.Read(4));
    pce.profile = uint8_t(br.Read(2));
    pce.sfIndex = uint8_t(br.Read(4));
    pce.numFront = uint8_t(br.Read(4));
    pce.numSide = uint8_t(br.Read(4));
    pce.numBack = uint8_t(br.Read(4));
    pce.numLfe = uint8_t(br.Read(2));
    pce.numData = uint8_t(br.Read(3));
    pce.numCoupling = uint8_t(br.Read(4));
    // Bit 4 marks the field as present, so a transmitted 0 is stored as 0x10 and an absent field
    // as 0.
    pce.monoMixdown = uint8_t(br.Read(1) ? 0x10 | br.Read(4) : 0);
    pce.stereoMixdown = uint8_t(br.Read(1) ? 0x10 | br.Read(4) : 0);
    pce.matrixMixdown = uint8_t(br.Read(1) ? 0x10 | br.Read(3) : 0);
    auto elements = [&](uint8_t* dst, int n, bool withFlag) {
        for (int i = 0; i < n; ++i) {
            // The flag is read in its own statement because two reads in one expression would have
            // no defined order. The counts come from 2, 3 or 4-bit fields, so they cannot exceed
            // the arrays of 3, 7 and 15 entries.
            const uint8_t flag = withFlag ? uint8_t(br.Read(1)) : 0;
            dst[i] = uint8_t((flag << 4) | br.Read(4));
        }
    };
    elements(pce.front, pce.numFront, true);
    elements(pce.side, pce.numSide, true);
    elements(pce.back, pce.numBack, true);
    elements(pce.lfe, pce.numLfe, false);
    elements(pce.data, pce.numData, false);
    elements(pce.coupling, pce.numCoupling, true);
    // The comment length starts on a byte boundary. Its text, up to 255 bytes, is skipped and not
    // stored.
    br.ByteAlign();
    const int comment = int(br.Read(8));
    br.Skip(int64_t(comment) * 8);
    return br.Overrun() ? uint32_t(AACDEC_E_BITSTREAM) : 0u;
}

} // namespace aac
