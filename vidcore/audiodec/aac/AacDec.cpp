// The three calls of the AAC-LC decoder: transport headers (ADTS, ADIF) and
// the raw data block with its elements.
#include "audiodec/aac/AacDec.h"

#include "audiodec/aac/AacState.h"
#include "audiodec/aac/AacTables.h"

#include <cstring>
#include <initializer_list>

using namespace aac;

namespace {

// Turns one AAC frame per call into interleaved 16-bit PCM, keeping all state in a block the
// caller provides. The caller asks for the size, sets the block's address, creates the decoder in
// it and then decodes repeatedly. The first decode call settles the transport format; after that
// Control carries what must survive between calls, such as the raw blocks still owed by an ADTS
// header, while State holds headers, channel slots and side data. The header readers fix the
// channel count and sample rate before the block reader parses and reconstructs. Internal helpers
// return 0 for success so that callers can test "if (r)", whereas the public calls return
// AUDIODEC_OK, which is 1.
constexpr uint32_t kOk = 0;

uint32_t ReadAdtsHeader(BitReader& br, Control& ctl, State& st)
{
    AdtsHeader& h = st.adts;
    const uint32_t sync = br.Read(12);
    h.id = uint8_t(br.Read(1));
    h.layer = uint8_t(br.Read(2));
    h.protectionAbsent = uint8_t(br.Read(1));
    h.profile = uint8_t(br.Read(2));
    h.sfIndex = uint8_t(br.Read(4));
    h.privateBit = uint8_t(br.Read(1));
    h.channelConfig = uint8_t(br.Read(3));
    h.originalCopy = uint8_t(br.Read(1));
    h.home = uint8_t(br.Read(1));
    h.copyrightBit = uint8_t(br.Read(1));
    h.copyrightStart = uint8_t(br.Read(1));
    h.frameLength = uint16_t(br.Read(13));
    h.bufferFullness = uint16_t(br.Read(11));
    // The field holds the block count minus one, so 0 means one block and 3 means four.
    h.rawBlocks = uint8_t(br.Read(2) + 1);
    // Block 0 has no stored position: with three blocks, two 16-bit positions come before the CRC.
    if (!h.protectionAbsent) {
        // With several blocks the header check carries the block positions.
        for (int i = 1; i < h.rawBlocks; ++i)
            h.blockPosition[i] = uint16_t(br.Read(16));
        h.crc = uint16_t(br.Read(16));
    }
    br.ByteAlign();
    // Checked ahead of the overrun test, so a header cut off early, whose missing bits read as
    // zero, usually fails here on its profile. The range test on sfIndex must also stay ahead of
    // the kSampleRates lookup.
    if (sync != 0xFFF || h.layer != 0 || h.profile != 1 || h.sfIndex >= 12)
        return AACDEC_E_ADTS;
    if (br.Overrun())
        return AACDEC_E_BITSTREAM;
    // Once a trial parse in AACDEC_Decode has counted the channels, later headers must not replace
    // that count.
    if (!st.channelsFixed)
        st.channels = kConfigChannels[h.channelConfig];
    st.sfIndex = h.sfIndex;
    ctl.sampleRate = kSampleRates[h.sfIndex];
    ctl.profile = h.profile;
    ctl.rawBlocksLeft = h.rawBlocks;
    return kOk;
}

uint32_t ReadAdifHeader(BitReader& br, Control& ctl, State& st)
{
    AdifHeader& h = st.adif;
    // Stays 0 on every error return, so a failed header leaves no usable channel count.
    st.channels = 0;
    for (const char c : {'A', 'D', 'I', 'F'})
        if (br.Read(8) != uint8_t(c))
            return AACDEC_E_ADIF;
    h.copyrightIdPresent = uint8_t(br.Read(1));
    if (h.copyrightIdPresent)
        for (uint8_t& b : h.copyrightId)
            b = uint8_t(br.Read(8));
    h.originalCopy = uint8_t(br.Read(1));
    h.home = uint8_t(br.Read(1));
    h.bitstreamType = uint8_t(br.Read(1));
    h.bitrate = br.Read(23);
    h.numPce = uint8_t(br.Read(4) + 1);
    int channels = 0;
    for (int i = 0; i < h.numPce; ++i) {
        if (h.bitstreamType == 0)
            h.bufferFullness = br.Read(20);
        Pce& p = st.pce[i];
        uint32_t r = ReadPce(br, p);
        if (r)
            return r;
        // All programs must share the first one's sample rate, because only one rate is kept for
        // the stream.
        if (p.profile != 1 || p.numCoupling != 0 || p.sfIndex >= 12 || p.sfIndex != st.pce[0].sfIndex)
            return AACDEC_E_ADIF;
        // Each element counts once here, and the loops below add one more for each entry whose bit
        // 4 marks a pair. One front element flagged as a pair gives 1 + 1 = 2 channels.
        channels += p.numFront + p.numSide + p.numBack + p.numLfe;
        for (int k = 0; k < p.numFront; ++k)
            channels += p.front[k] >> 4;
        for (int k = 0; k < p.numSide; ++k)
            channels += p.side[k] >> 4;
        for (int k = 0; k < p.numBack; ++k)
            channels += p.back[k] >> 4;
    }
    br.ByteAlign();
    if (br.Overrun())
        return AACDEC_E_BITSTREAM;
    st.channels = channels;
    st.sfIndex = st.pce[0].sfIndex;
    ctl.sampleRate = kSampleRates[st.sfIndex];
    ctl.profile = st.pce[0].profile;
    return kOk;
}

uint32_t ReadDse(BitReader& br, State& st)
{
    br.Read(4);
    const bool align = br.Read(1) != 0;
    int count = int(br.Read(8));
    // 255 is an escape that adds a second byte, so the count reaches at most 255 + 255 = 510,
    // which st.dse has to hold.
    if (count == 255)
        count += int(br.Read(8));
    if (align)
        br.ByteAlign();
    st.dseCount = uint16_t(count);
    for (int i = 0; i < count; ++i)
        st.dse[i] = uint8_t(br.Read(8));
    return br.Overrun() ? uint32_t(AACDEC_E_BITSTREAM) : kOk;
}

uint32_t ReadFil(BitReader& br, Control& ctl, State& st)
{
    int count = int(br.Read(4));
    // 15 is an escape: the next byte is added less one, so a byte of 0 gives 14 and 255 gives 269.
    if (count == 15)
        count += int(br.Read(8)) - 1;
    st.filCount = uint16_t(count);
    for (int i = 0; i < count; ++i)
        st.fil[i] = uint8_t(br.Read(8));
    // Points into State, not at a copy, so the next fill element overwrites what the caller of
    // this data sees.
    ctl.fillData = st.fil;
    ctl.fillLen = uint32_t(count);
    return br.Overrun() ? uint32_t(AACDEC_E_BITSTREAM) : kOk;
}

// Reads one SCE/LFE (count 1) or CPE (count 2) into the channel slots from `first`.
uint32_t ReadChannels(BitReader& br, State& st, int count, int first)
{
    br.Read(4);  // element_instance_tag
    if (count == 1) {
        st.commonWindow = 0;
        st.msMaskPresent = 0;
        return ReadChannelStream(br, st, st.ch[first], false);
    }
    st.commonWindow = uint8_t(br.Read(1));
    st.msMaskPresent = 0;
    if (st.commonWindow) {
        // A shared window is read once into slot 0 and copied to slot 1, so both channels have the
        // same band layout before the mask is read.
        uint32_t r = ReadIcsInfo(br, st, st.ch[0].ics);
        if (r)
            return r;
        st.ch[1].ics = st.ch[0].ics;
        const IcsInfo& ics = st.ch[0].ics;
        st.msMaskPresent = uint8_t(br.Read(2));
        // Only mask value 1 is followed by flags, one for each band of each group: 2 groups of 10
        // bands take 20 bits.
        if (st.msMaskPresent == 1)
            for (int i = 0; i < ics.numGroups * ics.maxSfb; ++i)
                st.msUsed[i] = uint8_t(br.Read(1));
    }
    uint32_t r = ReadChannelStream(br, st, st.ch[0], st.commonWindow != 0);
    if (!r)
        r = ReadChannelStream(br, st, st.ch[1], st.commonWindow != 0);
    return r;
}

int ElementChannels(int id)
{
    return id == ID_SCE || id == ID_LFE ? 1 : id == ID_CPE ? 2 : 0;
}

// Reads (and, with out set, reconstructs and outputs) one raw data block.
// `carried` receives the channels the block held.
uint32_t ReadRawBlock(BitReader& br, Control& ctl, State& st, int16_t* out, int& carried)
{
    carried = 0;
    // Distance between two samples of the same channel in the output; the trial parse may arrive
    // with no real count, hence the floor of 1.
    const int step = st.channels > 0 ? st.channels : 1;
    for (;;) {
        const int id = int(br.Read(3));
        ctl.prevElementId = ctl.curElementId;
        ctl.curElementId = id;
        // Past the end the reader yields zeros, which would pass for further elements, so this
        // test is what ends the loop on truncated input.
        if (br.Overrun())
            return AACDEC_E_BITSTREAM;
        if (id == ID_END)
            return kOk;
        const int n = ElementChannels(id);
        if (n) {
            // When writing PCM, the block may not hold more channels than the output step, or
            // samples would land on a neighbour's place. The trial parse has no output and is
            // bound only by the two slots.
            const int limit = out ? step : 2;
            if (carried + n > limit || carried + n > 2)
                return AACDEC_E_CHANNELS;
            // Peeked, not read, because ReadChannels consumes the same four bits itself.
            ctl.elementTag = int32_t(br.Peek(4));
            // Parse into slots 0 (and 1); slot 1 for a second single channel.
            const int first = n == 2 ? 0 : carried;
            uint32_t r = ReadChannels(br, st, n, first);
            if (r)
                return r;
            // The order matters: both channels are dequantised before the stereo tools combine
            // them, noise is filled in before TNS filters the spectrum, and synthesis comes last.
            // For stereo, the second channel writes from out + 1 in steps of 2.
            if (out) {
                for (int c = first; c < first + n; ++c)
                    Dequantise(st, st.ch[c]);
                if (n == 2) {
                    ApplyMs(st);
                    ApplyIntensity(st);
                }
                ApplyPns(st, first, n);
                for (int c = first; c < first + n; ++c) {
                    ApplyTns(st, st.ch[c]);
                    Synthesise(st, st.ch[c], carried + (c - first), out + carried + (c - first), step);
                }
            }
            carried += n;
            continue;
        }
        uint32_t r = kOk;
        switch (id) {
        case ID_CCE:
            break;  // not decoded; nothing of it is read
        case ID_DSE:
            r = ReadDse(br, st);
            break;
        case ID_PCE:
            r = ReadPce(br, st.pce[0]);
            break;
        case ID_FIL:
            r = ReadFil(br, ctl, st);
            break;
        default:
            break;
        }
        if (r)
            return r;
    }
}

} // namespace

uint32_t AACDEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab)
{
    if (!param || !memtab)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = kWorkBlockSize;
    memtab->nAlignment = 128;
    return AUDIODEC_OK;
}

uint32_t AACDEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle)
{
    if (!param || !memtab)
        return AUDIODEC_E_NULL;
    if (!memtab->pBase)
        return AUDIODEC_E_NULL_BASE;
    // Clears nSize bytes, so the caller's block must be at least that large. The zeroed
    // rawBlocksLeft makes the first ADTS call look for a header.
    std::memset(memtab->pBase, 0, memtab->nSize);
    auto* ctl = static_cast<Control*>(memtab->pBase);
    // State follows Control directly in the same block. The pointer is absolute, so the block must
    // not be moved after creation.
    ctl->state = reinterpret_cast<State*>(static_cast<uint8_t*>(memtab->pBase) + sizeof(Control));
    ctl->prevElementId = -1;
    ctl->curElementId = -1;
    ctl->channels = -1;
    ctl->state->channels = -1;
    if (handle)
        *handle = memtab->pBase;
    return AUDIODEC_OK;
}

uint32_t AACDEC_Decode(void* handle, AUDIODEC_IO* io)
{
    if (!handle)
        return AUDIODEC_E_HANDLE;
    if (!io || !io->pInput || !io->pOutput)
        return AUDIODEC_E_NULL;
    auto* ctl = static_cast<Control*>(handle);
    if (!ctl->state)
        return AACDEC_E_STATE;
    State& st = *ctl->state;
    io->nConsumed = 0;
    io->nProduced = 0;
    BitReader br(io->pInput, io->nInputLen);

    // The format is chosen once, on the first call with at least four bytes; whatever does not
    // begin with "ADIF" is treated as ADTS from then on.
    if (ctl->format == FORMAT_UNKNOWN) {
        if (io->nInputLen < 4)
            return AACDEC_E_BITSTREAM;
        if (std::memcmp(io->pInput, "ADIF", 4) == 0) {
            ctl->format = FORMAT_ADIF;
            uint32_t r = ReadAdifHeader(br, *ctl, st);
            // The format stays ADIF after a failure, so later calls skip the header and end at the
            // channel check below with AACDEC_E_CHANNELS.
            if (r) {
                st.channels = 0;
                ctl->channels = 0;
                return r == AACDEC_E_BITSTREAM ? r : AACDEC_E_ADIF;
            }
        } else {
            ctl->format = FORMAT_ADTS;
        }
    }

    const bool adts = ctl->format == FORMAT_ADTS;
    // While blocks of the last header remain, the input must start at the next raw block, with no
    // header before it.
    if (adts && ctl->rawBlocksLeft <= 0) {
        uint32_t at = 0;
        while (at + 1 < io->nInputLen && !(io->pInput[at] == 0xFF && (io->pInput[at + 1] & 0xF0) == 0xF0))
            ++at;
        if (at + 1 >= io->nInputLen)
            return AACDEC_E_BITSTREAM;
        // Bytes skipped in the search count as consumed, since nConsumed is taken from the
        // reader's position.
        br.SetPosition(int64_t(at) * 8);
        uint32_t r = ReadAdtsHeader(br, *ctl, st);
        if (r)
            return r;
        if (!st.channelsFixed && st.adts.channelConfig == 0) {
            // Count the channels by a trial parse that leaves the position alone.
            BitReader trial = br;
            int carried = 0;
            st.channels = 2;
            r = ReadRawBlock(trial, *ctl, st, nullptr, carried);
            st.channels = -1;
            if (r && r != AACDEC_E_CHANNELS)
                return r;
            // Too many channels is recorded as 3 and fixed, so this and later frames are refused
            // by the 1-or-2 check.
            if (r == AACDEC_E_CHANNELS)
                carried = 3;
            if (carried < 1)
                return AACDEC_E_NO_CHANNEL;
            st.channels = carried;
            st.channelsFixed = 1;
        }
    }
    // Counted before decoding, so a block that fails is still used up.
    if (adts)
        --ctl->rawBlocksLeft;
    ctl->channels = st.channels;
    if (st.channels != 1 && st.channels != 2)
        return AACDEC_E_CHANNELS;

    int carried = 0;
    uint32_t r = ReadRawBlock(br, *ctl, st, io->pOutput, carried);
    if (r)
        return r;
    br.ByteAlign();
    if (adts && !st.adts.protectionAbsent && st.adts.rawBlocks > 1)
        st.adts.blockCrc = uint16_t(br.Read(16));
    if (br.Overrun())
        return AACDEC_E_BITSTREAM;
    // Output only the channels the block carried: a mono block in a stereo
    // stream is packed to mono rather than leaving stale samples between.
    if (carried < st.channels) {
        for (int n = 0; n < 1024 && carried; ++n)
            io->pOutput[n] = io->pOutput[n * st.channels];
    }
    // Set only after the last overrun check, so a failed call reports 0 bytes consumed and
    // produced.
    io->nConsumed = uint32_t(br.Position() >> 3);
    // 1024 samples of 2 bytes per channel: 2048 bytes for mono, 4096 for stereo, and 0 for a block
    // without audio.
    io->nProduced = uint32_t(2048 * carried);
    io->nChannels = uint32_t(carried ? carried : st.channels);
    io->nSampleRate = uint32_t(ctl->sampleRate);
    io->nProfile = uint32_t(ctl->profile);
    return AUDIODEC_OK;
}
