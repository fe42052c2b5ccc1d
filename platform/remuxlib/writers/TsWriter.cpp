/*
 * Packs the encoded frames of one program into 188-byte transport packets appended to the caller's
 * buffer. WriteTables emits the PAT and the PMT, one packet each; WritePes wraps one frame in a
 * PES header and spreads it over as many packets as it needs. Both draw on the continuity counters
 * kept per PID, so one writer has to produce the whole stream and its packets must stay in the
 * order written.
 */
#include "writers/TsWriter.h"

#include "source/PsPacker.h"

namespace rmxw {

namespace {
// Spreads the low 33 bits of t over five bytes as groups of 3, 15 and 15 bits, each followed by a
// 1 bit. With prefix 2, 90000 becomes 21 00 05 BF 21 in hexadecimal.
void PutTime(uint8_t* b, uint8_t prefix, int64_t t)
{
    uint64_t v = (uint64_t)t & 0x1FFFFFFFFull;
    b[0] = (uint8_t)((prefix << 4) | ((v >> 29) & 0x0E) | 1);
    b[1] = (uint8_t)(v >> 22);
    b[2] = (uint8_t)(((v >> 14) & 0xFE) | 1);
    b[3] = (uint8_t)(v >> 7);
    b[4] = (uint8_t)(((v << 1) & 0xFE) | 1);
}

void AppendCrc(std::vector<uint8_t>& s)
{
    // The packer's CRC comes with its bytes reversed: least significant
    // byte first lands in the stream's order.
    uint32_t c = PSMUX_Crc32(s.data(), (uint32_t)s.size());
    s.push_back((uint8_t)c);
    s.push_back((uint8_t)(c >> 8));
    s.push_back((uint8_t)(c >> 16));
    s.push_back((uint8_t)(c >> 24));
}
} // namespace

uint32_t TsStreamTypeOfCodec(uint32_t codec)
{
    switch (codec) {
    case 0x100: return 0x1B;
    case 3: return 0x10;
    case 0x2001: return 0x0F;
    case 0x2000: return 0x03;
    default: return 0;
    }
}

TsWriter::TsWriter(const std::vector<TsTrack>& tracks, size_t pcrTrack, uint16_t programNumber)
    : m_tracks(tracks), m_pcrTrack(pcrTrack), m_program(programNumber)
{
}

uint8_t TsWriter::NextCc(uint16_t pid)
{
    uint8_t c = m_cc[pid & 0x1FFF];
    m_cc[pid & 0x1FFF] = (uint8_t)((c + 1) & 0x0F);
    return c;
}

// A section has to fit one packet: 183 bytes remain after the header and pointer field, enough for
// a PMT of 33 tracks (16 + 5 x 33 = 181). What the section leaves free stays at 0xFF, the stuffing
// value.
void TsWriter::Section(uint16_t pid, const std::vector<uint8_t>& section, std::vector<uint8_t>& out)
{
    size_t at = out.size();
    out.resize(at + 188, 0xFF);
    uint8_t* p = &out[at];
    p[0] = 0x47;
    p[1] = (uint8_t)(0x40 | (pid >> 8));
    p[2] = (uint8_t)pid;
    p[3] = (uint8_t)(0x10 | NextCc(pid));
    p[4] = 0; // pointer field
    for (size_t i = 0; i < section.size() && 5 + i < 188; ++i)
        p[5 + i] = section[i];
}

void TsWriter::WriteTables(std::vector<uint8_t>& out)
{
    std::vector<uint8_t> pat = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                (uint8_t)(m_program >> 8), (uint8_t)m_program,
                                (uint8_t)(0xE0 | (PMT_PID >> 8)), (uint8_t)PMT_PID};
    AppendCrc(pat);
    Section(0, pat, out);

    // m_pcrTrack must be a valid index once there are tracks; 0x1FFF tells receivers that no PID
    // carries a PCR.
    uint16_t pcrPid = m_tracks.empty() ? 0x1FFF : m_tracks[m_pcrTrack].pid;
    std::vector<uint8_t> pmt = {0x02, 0xB0, 0x00, (uint8_t)(m_program >> 8), (uint8_t)m_program, 0xC1, 0x00, 0x00,
                                (uint8_t)(0xE0 | (pcrPid >> 8)), (uint8_t)pcrPid, 0xF0, 0x00};
    for (const TsTrack& t : m_tracks)
        pmt.insert(pmt.end(), {(uint8_t)t.streamType, (uint8_t)(0xE0 | (t.pid >> 8)), (uint8_t)t.pid, 0xF0, 0x00});
    // The length counts what follows its own field: the 3 bytes up to there come off, the 4 CRC
    // bytes still to come go on. One track gives 17 - 3 + 4 = 18. It must be in place before
    // AppendCrc, which covers it.
    size_t len = pmt.size() - 3 + 4;
    pmt[1] = (uint8_t)(0xB0 | (len >> 8));
    pmt[2] = (uint8_t)len;
    AppendCrc(pmt);
    Section(PMT_PID, pmt, out);
}

void TsWriter::WritePes(size_t track, const uint8_t* data, size_t length, int64_t pts, int64_t dts, bool key,
                        std::vector<uint8_t>& out)
{
    if (track >= m_tracks.size())
        return;
    const TsTrack& t = m_tracks[track];
    bool withDts = dts >= 0 && dts != pts;
    uint8_t head[19] = {0, 0, 1, t.streamId, 0, 0, 0x84, (uint8_t)(withDts ? 0xC0 : 0x80),
                        (uint8_t)(withDts ? 10 : 5)};
    PutTime(head + 9, withDts ? 3 : 2, pts);
    if (withDts)
        PutTime(head + 14, 1, dts);
    size_t headLen = withDts ? 19 : 14;
    size_t pesLen = headLen - 6 + length;
    // A video PES leaves its length at 0, meaning unbounded. For audio, 400 bytes with a PTS only
    // give 14 - 6 + 400 = 408.
    if (pesLen <= 0xFFFF && (t.streamId & 0xF0) != 0xE0) {
        head[4] = (uint8_t)(pesLen >> 8);
        head[5] = (uint8_t)pesLen;
    }
    bool pcr = track == m_pcrTrack;
    // The lead is 0.7 s, time for a receiver to buffer the frame before decoding it. A decode time
    // below 63000 makes the base negative, and the 33-bit mask further down wraps it.
    int64_t pcrBase = (dts >= 0 ? dts : pts) - PCR_LEAD;

    size_t total = headLen + length, done = 0;
    bool first = true;
    while (done < total) {
        // resize may move the buffer, so p is taken anew for each packet, and data must not point
        // into out.
        size_t at = out.size();
        out.resize(at + 188, 0xFF);
        uint8_t* p = &out[at];
        p[0] = 0x47;
        p[1] = (uint8_t)((first ? 0x40 : 0) | (t.pid >> 8));
        p[2] = (uint8_t)t.pid;
        // Adaptation field: the PCR and random-access flag on the first
        // packet, stuffing on the last.
        size_t afLen = 0; // bytes of the field after its length byte
        uint8_t afFlags = 0;
        if (first && (pcr || key)) {
            afFlags = (uint8_t)((key ? 0x40 : 0) | (pcr ? 0x10 : 0));
            afLen = 1 + (pcr ? 6 : 0);
        }
        size_t room = 184 - (afLen ? afLen + 1 : 0);
        size_t left = total - done;
        bool hasAf = afLen > 0;
        if (left < room) {
            // Stuffing fills the packet exactly.
            size_t need = 184 - left; // adaptation bytes including its length byte
            hasAf = true;
            afLen = need - 1;
            room = left;
        }
        p[3] = (uint8_t)((hasAf ? 0x30 : 0x10) | NextCc(t.pid));
        size_t pos = 4;
        if (hasAf) {
            p[pos++] = (uint8_t)afLen;
            if (afLen > 0) {
                size_t afEnd = pos + afLen;
                p[pos++] = afFlags;
                if (afFlags & 0x10) {
                    uint64_t b = (uint64_t)pcrBase & 0x1FFFFFFFFull;
                    p[pos++] = (uint8_t)(b >> 25);
                    p[pos++] = (uint8_t)(b >> 17);
                    p[pos++] = (uint8_t)(b >> 9);
                    p[pos++] = (uint8_t)(b >> 1);
                    p[pos++] = (uint8_t)(((b & 1) << 7) | 0x7E);
                    p[pos++] = 0;
                }
                while (pos < afEnd)
                    p[pos++] = 0xFF;
            }
        }
        size_t take = 188 - pos;
        if (take > left)
            take = left;
        for (size_t i = 0; i < take; ++i) {
            size_t k = done + i;
            p[pos + i] = k < headLen ? head[k] : data[k - headLen];
        }
        done += take;
        first = false;
    }
}

} // namespace rmxw
