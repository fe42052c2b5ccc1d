/*
 * Walks MPEG-2 program or transport stream packets in the caller's buffer and hands out PES
 * payloads as units that point back into it. PSDMX_GetMemSize sizes the work memory, PSDMX_Create
 * lays out the context, program and stream records in it, and PSDMX_InputData runs the loop for
 * the chosen kind. Maps and tables must come first, because they fill the stream records that PES
 * packets are matched against. The context holds a single unit which the next hand-out overwrites.
 * No packet bytes are kept between calls, so the caller presents the last nLeft bytes again,
 * followed by new data.
 */
#include "splitter/PsDemux.h"

#include <cstring>

#include "demux/ProgramDescriptors.h"

namespace {
const uint32_t kNoTime = PSDMX_NO_TIME;
const uint32_t kTsPacket = 188;

uint32_t BE16(const uint8_t* p) { return ((uint32_t)p[0] << 8) | p[1]; }
uint32_t BE32(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Bits 32..1 of a 33-bit time stamp coded in five PES header bytes.
uint32_t ReadPesTime(const uint8_t* p)
{
    // The 33 bits lie in groups of 3, 15 and 15, with a marker bit after each group that the right
    // shifts drop. The final shift halves the 90 kHz value so that it fits 32 bits: one second,
    // 90000 ticks, comes out as 45000.
    uint64_t t = ((uint64_t)(p[0] >> 1) & 7) << 30;
    t |= (uint64_t)(BE16(p + 1) >> 1) << 15;
    t |= BE16(p + 3) >> 1;
    return (uint32_t)(t >> 1);
}

// Bits 32..1 of the SCR base of a pack header.
uint32_t ReadScr(const uint8_t* p)
{
    // The base is split 3 + 2 + 8 + 5 + 2 + 8 + 5 bits over bytes 4 to 8. Bit 2 of bytes 4 and 6
    // is a marker and must be stepped over. The result has the same halved scale as ReadPesTime,
    // so clock and time stamps can be compared.
    uint64_t t = ((uint64_t)(p[4] >> 3) & 7) << 30;
    t |= (uint64_t)(p[4] & 3) << 28;
    t |= (uint64_t)p[5] << 20;
    t |= (uint64_t)(p[6] >> 3) << 15;
    t |= (uint64_t)(p[6] & 3) << 13;
    t |= (uint64_t)p[7] << 5;
    t |= p[8] >> 3;
    return (uint32_t)(t >> 1);
}

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// The descriptors of a map or table entry; false when one does not fit.
bool ParseDescriptors(PSDMX_PROGRAM* prog, PSDMX_STREAM* st, const uint8_t* p, uint32_t len)
{
    // Descriptors applied before a misfit stay applied. Both callers ignore the result, so a bad
    // tail does not reject the map or table.
    uint32_t pos = 0;
    while (pos < len) {
        if (len - pos < 2)
            return false;
        const uint8_t* d = p + pos;
        // The length byte does not count the tag and itself, so a descriptor with length 14 takes
        // 16 bytes.
        uint32_t size = d[1] + 2u;
        if (size > len - pos)
            return false;
        // Read anew for each descriptor: a date or device descriptor earlier in the same area
        // already lets the following ones count, while a stream descriptor ahead of the first mark
        // is passed over.
        bool marked = (prog->nDescFlags & PSDMX_DESC_MARK) != 0;
        switch (d[0]) {
        case DESC_TAG_DATE:
            // Tag, exact length and mark must agree before the fields are read, since other makers
            // may use the same tag for something else.
            if (d[1] == DESC_LEN_DATE && HasCompanyMark(d)) {
                DESC_DATE dt;
                ReadDateDescriptor(d, &dt);
                prog->stDesc.nYear = dt.nYear;
                prog->stDesc.nMonth = dt.nMonth;
                prog->stDesc.nDay = dt.nDay;
                prog->stDesc.nHour = dt.nHour;
                prog->stDesc.nMinute = dt.nMinute;
                prog->stDesc.nSecond = dt.nSecond;
                prog->stDesc.nMillisecond = dt.nMillisecond;
                prog->stDesc.nEncryptKind = dt.nCode;
                prog->nDescFlags |= PSDMX_DESC_MARK;
            }
            break;
        case DESC_TAG_DEVICE:
            if (d[1] == DESC_LEN_DEVICE && HasCompanyMark(d)) {
                ReadDeviceDescriptor(d, prog->stDesc.dwDevice);
                prog->nDescFlags |= PSDMX_DESC_MARK;
            }
            break;
        case DESC_TAG_VIDEO:
            // st is null while the program's own area is parsed, so stream descriptors found there
            // are ignored.
            if (st && marked && d[1] == DESC_LEN_VIDEO) {
                DESC_VIDEO v;
                ReadVideoDescriptor(d, &v);
                st->stDesc.nWidth = v.nWidth;
                st->stDesc.nHeight = v.nHeight;
                st->stDesc.nInterlace = v.nInterlace;
                st->stDesc.nBCount = v.nBFrames;
                st->stDesc.nCode3 = v.nCodeG;
                // The interval is in 90 kHz ticks: 3600 gives 25.0 frames per second. An interval
                // of 0 gives 0.0 instead of a division by zero.
                st->stDesc.fFrameRate = v.nInterval ? (float)(90000.0 / v.nInterval) : 0.0f;
            }
            break;
        case DESC_TAG_AUDIO:
            if (st && marked && d[1] == DESC_LEN_AUDIO) {
                DESC_AUDIO a;
                ReadAudioDescriptor(d, &a);
                st->stDesc.nFirst = a.nChannels;
                // The sample width is not taken from the descriptor; it is set to 16 for any audio
                // descriptor accepted here.
                st->stDesc.nWidth = 16;
                st->stDesc.nHeight = a.nSampleRate;
                st->stDesc.nInterlace = a.nBitRate;
            }
            break;
        case DESC_TAG_DISPLAY:
            if (st && marked && d[1] == DESC_LEN_DISPLAY) {
                DESC_DISPLAY s;
                ReadDisplayDescriptor(d, &s);
                // Tells the reader that dwValues was filled. Nothing here clears it again, so it
                // outlasts later maps without this descriptor.
                st->stDesc.nFlags |= PSDMX_DESC_DISPLAY;
                st->stDesc.dwValues[0] = s.nValue1;
                st->stDesc.dwValues[1] = s.nValue2;
                st->stDesc.dwValues[2] = s.nWidth;
                st->stDesc.dwValues[3] = s.nHeight;
            }
            break;
        default:
            break;
        }
        // Unknown or rejected descriptors are stepped over by their length as well, so they do not
        // stop the ones behind them.
        pos += size;
    }
    return true;
}

// Fills the context's one unit from the current program and stream records. The time stamps must
// therefore be set in the stream record before the call.
void HandOut(PSDMX_CONTEXT* ctx, uint32_t progIndex, uint32_t streamIndex, const uint8_t* data, uint32_t len,
             const uint8_t* packet)
{
    PSDMX_PROGRAM* prog = &ctx->pPrograms[progIndex];
    PSDMX_STREAM* st = &prog->pStreams[streamIndex];
    PSDMX_UNIT* u = &ctx->stUnit;
    // Clearing also leaves pExtra null, which is how the receiver sees that the program has no
    // company mark.
    std::memset(u, 0, sizeof(*u));
    // Program 2, stream 3 gives 0x00020003.
    u->nIndex = (progIndex << 16) | streamIndex;
    u->nStreamType = st->nStreamType;
    // A private stream matched through a record without a type would otherwise be handed out as
    // type 0, so its stream id stands in.
    if (u->nStreamType == 0 && (st->nStreamId == 0xBD || st->nStreamId == 0xBF))
        u->nStreamType = st->nStreamId;
    u->nClock = prog->nClock;
    u->nPts = st->nPts;
    u->nDts = st->nDts;
    u->pData = data;
    u->nLength = len;
    if (prog->nDescFlags & PSDMX_DESC_MARK) {
        u->stExtra.nFlagBit1 = (st->nFlagWord >> 1) & 1;
        u->stExtra.nEndOfFrame = st->nFlagWord & 1;
        u->stExtra.nFlagBit2 = (st->nFlagWord >> 2) & 1;
        u->stExtra.nScrambling = st->nScrambling;
        // Limited to the video ids, because for audio nFirst holds the channel count, which this
        // would overwrite.
        if (st->nStreamId >= 0xE0 && st->nStreamId <= 0xEF)
            st->stDesc.nFirst = prog->nNumber;
        // These point at the live records, not at copies: a later map or table changes what an
        // older unit shows.
        u->stExtra.pProgramDesc = &prog->stDesc;
        u->stExtra.pStreamDesc = &st->stDesc;
        u->pExtra = &u->stExtra;
    }
    ctx->pLastPacket = packet;
    // pLastUnit is set only without a callback; the input loops then pass it on through the
    // cursor.
    if (ctx->pfnUnit)
        ctx->pfnUnit(u, ctx->pUser);
    else
        ctx->pLastUnit = u;
}

// ---------------------------------------------------------------------------
// Program stream

uint32_t ParsePsPes(PSDMX_CONTEXT* ctx, uint32_t si, const uint8_t* p, uint32_t n, uint32_t* size)
{
    // Nothing is stored until the whole packet is present, so the same packet can be parsed again
    // from its start once more bytes have come.
    if (n < 6)
        return PSDMX_E_INCOMPLETE;
    uint32_t L = BE16(p + 4);
    if (n < 6 + L)
        return PSDMX_E_INCOMPLETE;
    PSDMX_PROGRAM* prog = &ctx->pPrograms[0];
    PSDMX_STREAM* st = &prog->pStreams[si];
    uint8_t id = p[3];
    st->nStreamId = id;
    // With a length of 0 the packet ends at byte 5, and byte 6 may lie outside the buffer.
    st->nScrambling = L >= 1 ? (p[6] >> 4) & 3 : 0;
    *size = 6 + L;
    // Packets with these ids have no optional PES header: the payload starts right after the
    // length field and there is no time stamp to read.
    if (id == 0xF0 || id == 0xF1 || id == 0xF2 || id == 0xF8) {
        st->nPts = st->nDts = kNoTime;
        HandOut(ctx, 0, si, p + 6, L, p);
        return 0;
    }
    // The size is already set, so the caller steps over the packet without a unit; 0xBE is
    // padding.
    if (id == 0xBE || id == 0xFE)
        return 0;
    // The top bits 10 mark an MPEG-2 PES header, whose fixed part takes three bytes after the
    // length field.
    if (L < 3 || (p[6] & 0xC0) != 0x80)
        return PSDMX_E_BROKEN;
    uint32_t H = p[8];
    // Keeps the header inside the packet, so the payload length below cannot wrap. With L = 20 and
    // H = 5 the payload starts at byte 14 and has 12 bytes, ending at 26 = 6 + L.
    if (H > L - 3)
        return PSDMX_E_BROKEN;
    bool marked = (prog->nDescFlags & PSDMX_DESC_MARK) != 0;
    if (id == 0xBF) {
        st->nDts = kNoTime;
        // Private stream 2 borrows the latest PTS read from any stream; its own header is not
        // searched for one.
        st->nPts = ctx->nLastPts;
        st->nFlagWord = (uint8_t)~p[8 + H];
    } else {
        uint32_t flags = p[7] >> 6;
        // Cleared first, so a packet without a stamp does not inherit the one of the packet before
        // it.
        st->nPts = st->nDts = kNoTime;
        // Bit 1 announces a PTS and bit 0 a DTS in addition. Each takes five header bytes, hence
        // the minimum of 5 or 10; a lone DTS bit leaves both times unset.
        if (flags & 2) {
            if (H < 5)
                return PSDMX_E_BROKEN;
            st->nPts = ReadPesTime(p + 9);
            ctx->nLastPts = st->nPts;
            if (flags & 1) {
                if (H < 10)
                    return PSDMX_E_BROKEN;
                st->nDts = ReadPesTime(p + 14);
            }
        }
        if (marked)
            st->nFlagWord = (uint8_t)~p[8 + H];
    }
    HandOut(ctx, 0, si, p + 9 + H, L - 3 - H, p);
    return 0;
}

// Adds the streams of a program stream map to program 0. The checksum is not verified, and entries
// taken before a broken one remain.
uint32_t ParsePsMap(PSDMX_CONTEXT* ctx, const uint8_t* p, uint32_t n, uint32_t* size)
{
    if (n < 6)
        return PSDMX_E_INCOMPLETE;
    uint32_t L = BE16(p + 4);
    if (n < 6 + L)
        return PSDMX_E_INCOMPLETE;
    // The smallest map has 10 bytes after the length: two of flags, two length fields of two bytes
    // each and a four-byte checksum.
    if (L < 10 || L > 1018 || !(p[7] & 1))
        return PSDMX_E_BROKEN;
    *size = 6 + L;
    uint32_t end = 6 + L;
    PSDMX_PROGRAM* prog = &ctx->pPrograms[0];
    uint32_t pil = BE16(p + 8);
    if (pil > L - 10)
        return PSDMX_E_BROKEN;
    ParseDescriptors(prog, nullptr, p + 10, pil);
    uint32_t pos = 10 + pil;
    if (pos + 2 > end)
        return PSDMX_E_BROKEN;
    uint32_t esml = BE16(p + pos);
    pos += 2;
    if (pos + esml > end)
        return PSDMX_E_BROKEN;
    uint32_t esEnd = pos + esml;
    while (pos + 4 <= esEnd) {
        uint32_t type = p[pos], id = p[pos + 1], info = BE16(p + pos + 2);
        if (pos + 4 + info > esEnd)
            return PSDMX_E_BROKEN;
        // Matching on type and id makes a repeated map find its old records, so stream indexes and
        // time stamps survive it.
        uint32_t i = 0;
        while (i < prog->nKnown && !(prog->pStreams[i].nStreamType == type && prog->pStreams[i].nStreamId == id))
            ++i;
        if (i == prog->nKnown) {
            // With the table full the remaining entries are dropped, yet the map still counts as
            // parsed.
            if (prog->nKnown >= prog->nStreamLimit)
                break;
            ++prog->nKnown;
            prog->pStreams[i].nStreamType = type;
            prog->pStreams[i].nStreamId = id;
        }
        prog->nCurStream = i;
        ParseDescriptors(prog, &prog->pStreams[i], p + pos + 4, info);
        pos += 4 + info;
    }
    return 0;
}

// Steps over a packet by its length field without looking inside, but only once it is complete.
uint32_t SkipByLength(const uint8_t* p, uint32_t n, uint32_t* size)
{
    if (n < 6)
        return PSDMX_E_INCOMPLETE;
    uint32_t L = BE16(p + 4);
    if (n < 6 + L)
        return PSDMX_E_INCOMPLETE;
    *size = 6 + L;
    return 0;
}

// Handles one packet at p. size is meaningful only when the result is 0; on an error the caller
// searches for the next start itself.
uint32_t ParsePsPacket(PSDMX_CONTEXT* ctx, const uint8_t* p, uint32_t n, uint32_t* size)
{
    if (n < 4)
        return PSDMX_E_INCOMPLETE;
    // Codes up to 0xB8 belong to the video data inside the payloads and do not start a program
    // stream packet.
    if (!IsStartCode(p) || p[3] <= 0xB8)
        return PSDMX_E_NOT_START;
    uint8_t id = p[3];
    PSDMX_PROGRAM* prog = &ctx->pPrograms[0];
    switch (id) {
    // The end code is just these four bytes, with no length field behind it.
    case 0xB9:
        *size = 4;
        return 0;
    case 0xBA: {
        if (n < 14)
            return PSDMX_E_INCOMPLETE;
        // Bits 01 mark the MPEG-2 form of the pack header; the shorter MPEG-1 form is reported as
        // broken.
        if ((p[4] & 0xC0) != 0x40)
            return PSDMX_E_BROKEN;
        uint32_t stuffing = p[13] & 7;
        if (n < 14 + stuffing)
            return PSDMX_E_INCOMPLETE;
        ctx->nCurProgram = 0;
        prog->nClock = ReadScr(p);
        // Six stuffing bytes occupy bytes 14 to 19, and the last four of them are read as the
        // program number. The check above has ensured that all 20 bytes are present.
        if (stuffing == 6)
            prog->nNumber = BE32(p + 16);
        *size = 14 + stuffing;
        return 0;
    }
    case 0xBC:
        if (ctx->nCurProgram == 0)
            return ParsePsMap(ctx, p, n, size);
        return SkipByLength(p, n, size);
    case 0xBB:
    case 0xFF:
        return SkipByLength(p, n, size);
    default:
        break;
    }
    for (uint32_t i = 0; i < prog->nKnown; ++i) {
        uint32_t sid = prog->pStreams[i].nStreamId;
        // The first match wins. A record whose id is still 0 accepts a private stream, and
        // ParsePsPes then writes the real id into it.
        if (sid == id || ((id == 0xBD || id == 0xBF) && sid == 0))
            return ParsePsPes(ctx, i, p, n, size);
    }
    // No map has named this id yet, so its payload is dropped.
    return SkipByLength(p, n, size);
}

// Next 00 00 01 xx with xx above 0xB8 at or after from; -1 when none.
int64_t FindPsStart(const uint8_t* p, uint32_t n, uint32_t from)
{
    // The 64-bit index keeps i + 4 from wrapping for lengths close to the 32-bit limit.
    for (uint64_t i = from; i + 4 <= n; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] > 0xB8)
            return (int64_t)i;
    return -1;
}

// With a callback this runs through the whole buffer; without one it returns after a single good
// packet, and a pack header or map then yields no unit.
uint32_t InputPs(PSDMX_CURSOR* cur, PSDMX_CONTEXT* ctx)
{
    const uint8_t* p = cur->pData;
    uint32_t n = cur->nBytes;
    uint32_t result = 0;
    for (;;) {
        uint32_t size = 0;
        uint32_t r = ParsePsPacket(ctx, p, n, &size);
        // The incomplete packet stays with the caller as the tail. result still reports a
        // resynchronisation that happened earlier in this call.
        if (r == PSDMX_E_INCOMPLETE) {
            cur->nLeft = n;
            return result;
        }
        if (r != 0) {
            result = PSDMX_RESYNCED;
            // Starting at 1 ensures progress: the rejected packet may itself begin with a valid
            // start code, which would be found again.
            int64_t at = n > 1 ? FindPsStart(p, n, 1) : -1;
            if (at < 0) {
                // The last three bytes may be 00 00 01 with the code byte still to come, so they
                // are kept for the next call.
                cur->nLeft = n < 3 ? n : 3;
                ctx->pLastUnit = nullptr;
                return result;
            }
            p += at;
            n -= (uint32_t)at;
            continue;
        }
        p += size;
        n -= size;
        if (!ctx->pfnUnit) {
            cur->nLeft = n;
            cur->pUnit = ctx->pLastUnit;
            return result;
        }
    }
}

// ---------------------------------------------------------------------------
// Transport stream

void ParsePat(PSDMX_CONTEXT* ctx, const uint8_t* p, uint32_t n)
{
    // Accepts only a section with table id 0 that lies wholly in this packet's payload; sections
    // are not joined across packets.
    if (n < 8 || p[0] != 0 || (p[1] & 0x40))
        return;
    uint32_t sl = BE16(p + 1) & 0x0FFF;
    if (sl < 9 || sl > 1021 || 3 + sl > n)
        return;
    // Leaves out the four checksum bytes, which are not verified. A section length of 13 gives end
    // = 12 and so one entry, at bytes 8 to 11.
    uint32_t end = 3 + sl - 4;
    for (uint32_t pos = 8; pos + 4 <= end; pos += 4) {
        uint32_t number = BE16(p + pos), pid = BE16(p + pos + 2) & 0x1FFF;
        // Number 0 names the network table, and in the records here it means a free slot, so it
        // must not be stored.
        if (number == 0)
            continue;
        // A record that already has the number goes first, so a repeated table updates it in
        // place. Only then is a free one used; with none left the program is ignored.
        PSDMX_PROGRAM* take = nullptr;
        for (uint32_t i = 0; i < ctx->nPrograms && !take; ++i)
            if (ctx->pPrograms[i].nNumber == number)
                take = &ctx->pPrograms[i];
        for (uint32_t i = 0; i < ctx->nPrograms && !take; ++i)
            if (ctx->pPrograms[i].nNumber == 0)
                take = &ctx->pPrograms[i];
        if (take) {
            take->nNumber = number;
            take->nPmtPid = pid;
        }
    }
}

// Fills the program's stream records by position: the first table entry goes to record 0, whatever
// that held before. This differs from ParsePsMap, which looks for a matching record.
void ParsePmt(PSDMX_PROGRAM* prog, const uint8_t* p, uint32_t n)
{
    if (n < 12 || p[0] != 2 || (p[1] & 0x40))
        return;
    uint32_t sl = BE16(p + 1) & 0x0FFF;
    if (sl < 13 || sl > 1021 || 3 + sl > n)
        return;
    // The table must carry this program's number and be its only section, as both section number
    // and last section number have to be 0.
    if (BE16(p + 3) != prog->nNumber || p[6] != 0 || p[7] != 0)
        return;
    uint32_t pil = BE16(p + 10) & 0x0FFF;
    // 13 is nine header bytes after the length field plus the four-byte checksum, so the
    // descriptors cannot reach past the section.
    if (pil > sl - 13)
        return;
    ParseDescriptors(prog, nullptr, p + 12, pil);
    uint32_t end = 3 + sl - 4;
    uint32_t i = 0;
    for (uint32_t pos = 12 + pil; pos + 5 <= end && i < prog->nStreamLimit; ++i) {
        uint32_t info = BE16(p + pos + 3) & 0x0FFF;
        if (pos + 5 + info > end)
            return;
        PSDMX_STREAM* st = &prog->pStreams[i];
        st->nStreamType = p[pos];
        st->nPid = BE16(p + pos + 1) & 0x1FFF;
        prog->nCurStream = i;
        // The count only grows; after a shorter table the records behind its last entry stay as
        // they were.
        if (i >= prog->nKnown)
            prog->nKnown = i + 1;
        ParseDescriptors(prog, st, p + pos + 5, info);
        pos += 5 + info;
    }
}

// Parses the start of a PES packet that begins in this transport packet. The PES length field is
// not used: n is what this packet holds, and the rest follows as further units.
uint32_t ParseTsPes(PSDMX_CONTEXT* ctx, uint32_t pi, uint32_t si, const uint8_t* p, uint32_t n,
                    const uint8_t* packet)
{
    if (n < 6 || !IsStartCode(p) || p[3] <= 0xB8)
        return PSDMX_E_NOT_START;
    PSDMX_PROGRAM* prog = &ctx->pPrograms[pi];
    PSDMX_STREAM* st = &prog->pStreams[si];
    uint8_t id = p[3];
    st->nStreamId = id;
    // Unlike in a program stream, 0xBF is treated here as having no header, so its unit carries no
    // time.
    if (id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 || id == 0xF8) {
        st->nPts = st->nDts = kNoTime;
        HandOut(ctx, pi, si, p + 6, n - 6, packet);
        return 0;
    }
    if (id == 0xBE || id == 0xFE)
        return 0;
    if (n < 9 || (p[6] & 0xC0) != 0x80)
        return PSDMX_E_BROKEN;
    st->nScrambling = (p[6] >> 4) & 3;
    uint32_t H = p[8];
    if (9 + H > n)
        return PSDMX_E_INCOMPLETE;
    uint32_t flags = p[7] >> 6;
    st->nPts = st->nDts = kNoTime;
    if (flags & 2) {
        if (H < 5)
            return PSDMX_E_BROKEN;
        st->nPts = ReadPesTime(p + 9);
        ctx->nLastPts = st->nPts;
        if (flags & 1) {
            if (H < 10)
                return PSDMX_E_BROKEN;
            st->nDts = ReadPesTime(p + 14);
        }
    }
    if (prog->nDescFlags & PSDMX_DESC_MARK)
        st->nFlagWord = (uint8_t)~p[8 + H];
    // The fixed header ends at byte 9, so with n = 184 and H = 5 the payload is the last 170
    // bytes.
    HandOut(ctx, pi, si, p + 9 + H, n - 9 - H, packet);
    return 0;
}

// Needs the full 188 bytes at p, which InputTs ensures. Packets without a payload, or for an
// unknown PID, return 0 and produce no unit.
uint32_t ParseTsPacket(PSDMX_CONTEXT* ctx, const uint8_t* p)
{
    if (p[0] != 0x47)
        return PSDMX_E_NOT_START;
    uint32_t pid = BE16(p + 1) & 0x1FFF;
    bool start = (p[1] & 0x40) != 0;
    uint32_t afc = (p[3] >> 4) & 3, cc = p[3] & 0x0F;
    uint32_t pos = 4;
    bool hasPcr = false;
    uint32_t pcr = 0;
    if (afc & 2) {
        uint32_t alen = p[4];
        // The adaptation field may fill the packet exactly: a length of 183 gives pos = 188 and an
        // empty payload.
        if (5 + alen > kTsPacket)
            return PSDMX_E_BROKEN;
        // A PCR needs the flag byte and six more, hence 7. The first four PCR bytes are bits 32..1
        // of its base, the same scale as the PES times.
        if (alen >= 7 && (p[5] & 0x10)) {
            hasPcr = true;
            pcr = BE32(p + 6);
        }
        pos = 5 + alen;
    }
    if (!(afc & 1))
        return 0;
    const uint8_t* pay = p + pos;
    uint32_t n = kTsPacket - pos;
    if (pid == 0) {
        if (start) {
            // The first payload byte of a starting section tells how many bytes to skip before the
            // table, and the skip must stay within the packet.
            if (n < 1 || 1u + pay[0] > n)
                return PSDMX_E_BROKEN;
            n -= 1u + pay[0];
            pay += 1u + pay[0];
        }
        ParsePat(ctx, pay, n);
        return 0;
    }
    if (pid <= 15 || pid == 0x1FFF)
        return 0;
    // Table PIDs are tested before stream PIDs, so a PID in both roles is read as a table.
    for (uint32_t i = 0; i < ctx->nPrograms; ++i) {
        PSDMX_PROGRAM* prog = &ctx->pPrograms[i];
        if (prog->nNumber == 0 || prog->nPmtPid != pid)
            continue;
        if (start) {
            if (n < 1 || 1u + pay[0] > n)
                return PSDMX_E_BROKEN;
            n -= 1u + pay[0];
            pay += 1u + pay[0];
        }
        ParsePmt(prog, pay, n);
        return 0;
    }
    for (uint32_t i = 0; i < ctx->nPrograms; ++i) {
        PSDMX_PROGRAM* prog = &ctx->pPrograms[i];
        for (uint32_t j = 0; j < prog->nKnown; ++j) {
            PSDMX_STREAM* st = &prog->pStreams[j];
            if (st->nPid != pid)
                continue;
            ctx->nCurProgram = i;
            prog->nCurStream = j;
            if (hasPcr)
                prog->nClock = pcr;
            st->nContinuity = (st->nContinuity + 1) & 0x0F;
            if (st->nContinuity != cc)
                st->nContinuity = cc;
            if (start)
                return ParseTsPes(ctx, i, j, pay, n, p);
            // A continuation has no header of its own, so its unit repeats the times and flags
            // that the last PES start left in the stream record.
            HandOut(ctx, i, j, pay, n, p);
            return 0;
        }
    }
    return 0;
}

// A 0x47 with another 188 bytes later, at or after from; -1 when none.
int64_t FindTsSync(const uint8_t* p, uint32_t n, uint32_t from)
{
    // The second sync byte must lie in the buffer too, so a search from 1 needs at least 190
    // bytes.
    for (uint64_t i = from; i + kTsPacket < n; ++i)
        if (p[i] == 0x47 && p[i + kTsPacket] == 0x47)
            return (int64_t)i;
    return -1;
}

// Takes whole 188-byte packets; a shorter tail goes back to the caller in nLeft. Without a
// callback it stops after one packet, even if that gave no unit.
uint32_t InputTs(PSDMX_CURSOR* cur, PSDMX_CONTEXT* ctx)
{
    const uint8_t* p = cur->pData;
    uint32_t n = cur->nBytes;
    uint32_t result = 0;
    while (n >= kTsPacket) {
        uint32_t r = ParseTsPacket(ctx, p);
        if (r == PSDMX_E_NOT_START || r == PSDMX_E_BROKEN) {
            result = PSDMX_RESYNCED;
            ctx->pLastUnit = nullptr;
            int64_t at = FindTsSync(p, n, 1);
            if (at < 0) {
                // No pair of sync bytes could be confirmed in the last 188 bytes, so they are
                // kept. If exactly 188 were left, nothing is consumed and the caller has to add
                // data.
                cur->nLeft = kTsPacket;
                return result;
            }
            p += at;
            n -= (uint32_t)at;
            continue;
        }
        // A PES header running past its packet yields nothing.
        p += kTsPacket;
        n -= kTsPacket;
        if (!ctx->pfnUnit) {
            cur->nLeft = n;
            cur->pUnit = ctx->pLastUnit;
            return result;
        }
    }
    cur->nLeft = n;
    return result;
}
} // namespace

uint32_t PSDMX_GetMemSize(PSDMX_PARAM* param)
{
    if (!param || (param->nKind != PSDMX_KIND_PS && param->nKind != PSDMX_KIND_TS))
        return PSDMX_E_PARAM;
    // Written back to the caller's record: whatever program count was given, a program stream has
    // one.
    if (param->nKind == PSDMX_KIND_PS)
        param->nPrograms = 1;
    if (param->nPrograms < 1 || param->nPrograms > PSDMX_MAX_PROGRAMS || param->nStreams < 1 ||
        param->nStreams > PSDMX_MAX_STREAMS)
        return PSDMX_E_PARAM;
    // One block holds the context, then the program records, then the stream records of each
    // program in turn; PSDMX_Create relies on this order.
    param->nMemSize = (uint32_t)(sizeof(PSDMX_CONTEXT) + param->nPrograms * sizeof(PSDMX_PROGRAM) +
                                 (size_t)param->nPrograms * param->nStreams * sizeof(PSDMX_STREAM));
    return 0;
}

uint32_t PSDMX_Create(PSDMX_PARAM* param, PSDMX_CONTEXT** context)
{
    if (!param || !context || !param->pMemory)
        return PSDMX_E_PARAM;
    // The size is recomputed on a copy, so the caller's record is not changed and its nMemSize is
    // only compared.
    PSDMX_PARAM check = *param;
    if (PSDMX_GetMemSize(&check) != 0 || param->nMemSize < check.nMemSize)
        return PSDMX_E_PARAM;
    // Zero is a meaningful start here: program number 0 marks a free record and nKnown = 0 means
    // no streams yet. The memory must be aligned for the records placed in it.
    std::memset(param->pMemory, 0, check.nMemSize);
    uint8_t* mem = static_cast<uint8_t*>(param->pMemory);
    auto* ctx = reinterpret_cast<PSDMX_CONTEXT*>(mem);
    auto* progs = reinterpret_cast<PSDMX_PROGRAM*>(mem + sizeof(PSDMX_CONTEXT));
    auto* streams = reinterpret_cast<PSDMX_STREAM*>(mem + sizeof(PSDMX_CONTEXT) + check.nPrograms * sizeof(PSDMX_PROGRAM));
    ctx->nKind = param->nKind;
    ctx->pfnUnit = param->pfnUnit;
    ctx->pUser = param->pUser;
    ctx->pPrograms = progs;
    ctx->nPrograms = check.nPrograms;
    ctx->nLastPts = kNoTime;
    for (uint32_t i = 0; i < check.nPrograms; ++i) {
        progs[i].pOwner = ctx;
        progs[i].pStreams = streams + (size_t)i * check.nStreams;
        progs[i].nStreamLimit = check.nStreams;
        for (uint32_t j = 0; j < check.nStreams; ++j) {
            PSDMX_STREAM* st = &progs[i].pStreams[j];
            st->pOwner = ctx;
            // 0 is a valid time, so the absence of one has to be set explicitly after the
            // clearing.
            st->nPts = st->nDts = kNoTime;
        }
    }
    *context = ctx;
    return 0;
}

uint32_t PSDMX_InputData(PSDMX_CURSOR* cursor, PSDMX_CONTEXT* ctx)
{
    if (!ctx || !cursor || (ctx->nKind != PSDMX_KIND_PS && ctx->nKind != PSDMX_KIND_TS))
        return PSDMX_E_NO_CONTEXT;
    // The outputs are reset before parsing, so an early return cannot show the unit of the
    // previous call. A null data pointer counts as empty input and succeeds.
    cursor->pUnit = nullptr;
    cursor->nLeft = cursor->pData ? cursor->nBytes : 0;
    ctx->pLastUnit = nullptr;
    if (!cursor->pData)
        return 0;
    return ctx->nKind == PSDMX_KIND_PS ? InputPs(cursor, ctx) : InputTs(cursor, ctx);
}
