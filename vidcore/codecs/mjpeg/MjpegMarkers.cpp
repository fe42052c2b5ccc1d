/*
 * Decodes one JPEG picture by searching for markers and passing each segment to a reader that
 * updates the shared State. Table segments fill slots that outlive the picture, while a frame
 * header fixes the layout that later scans depend on. A scan is read only after a frame header:
 * ReadScan ties its components to those of the frame, checks that the needed tables are present
 * and runs DecodeScan. Readers return kDone to carry on, and any other value ends the picture and
 * goes back to the caller.
 */
#include "codecs/mjpeg/MjpegMarkers.h"

#include "codecs/mjpeg/MjpegBitReader.h"
#include "codecs/mjpeg/MjpegDec.h"
#include "codecs/mjpeg/MjpegHuffman.h"
#include "codecs/mjpeg/MjpegScan.h"
#include "codecs/mjpeg/MjpegZigzag.h"

#include <cstring>

namespace mjpeg {

namespace {

constexpr int32_t kDone = 0;  // segment read, carry on

inline int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// Checks everything on local copies first, so a rejected header leaves the layout fields of s as
// they were.
int32_t ReadFrameHeader(State& s, BitReader& br, int progressive)
{
    const int lf = static_cast<int>(br.Read(16));
    const int precision = static_cast<int>(br.Read(8));
    const int y = static_cast<int>(br.Read(16));
    const int x = static_cast<int>(br.Read(16));
    const int nf = static_cast<int>(br.Read(8));
    if (precision != 8)
        return MJPGDEC_ERR_UNSUPPORTED;
    // Eight bytes of fixed fields, length included, plus three per component: 17 for three
    // components.
    if (lf != 8 + 3 * nf || nf == 0)
        return MJPGDEC_ERR_CORRUPT;
    if (nf >= 5)
        return MJPGDEC_ERR_UNSUPPORTED;
    FrameComponent fc[4];
    int h[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    int hmax = 1, vmax = 1;
    for (int i = 0; i < nf; ++i) {
        fc[i].id = static_cast<int>(br.Read(8));
        fc[i].h = static_cast<int>(br.Read(4));
        fc[i].v = static_cast<int>(br.Read(4));
        fc[i].tq = static_cast<int>(br.Read(8));
        if (fc[i].tq > 3)
            return MJPGDEC_ERR_CORRUPT;
        if (fc[i].h < 1 || fc[i].h > 4 || fc[i].v < 1 || fc[i].v > 4)
            return MJPGDEC_ERR_CORRUPT;
        // The sampling code covers the first three components; a fourth still counts towards hmax
        // and vmax.
        if (i < 3) {
            h[i] = fc[i].h;
            v[i] = fc[i].v;
        }
        if (fc[i].h > hmax)
            hmax = fc[i].h;
        if (fc[i].v > vmax)
            vmax = fc[i].v;
    }
    const uint32_t code = NormaliseSamplingCode(h, v);
    if (!IsKnownSamplingCode(code))
        return MJPGDEC_ERR_UNSUPPORTED;
    int pw, ph;
    // PaddedSize divides by the first component's factors, so the code is screened before this
    // call. Sizes are compared after padding: with a block group 16 lines high, heights 1080 and
    // 1088 both pad to 1088.
    PaddedSize(code, x, y, &pw, &ph);
    if (pw != s.padW || ph != s.padH)
        return MJPGDEC_ERR_SIZE;

    if (progressive) {
        // The coefficient stores were sized at creation for one layout.
        const int components = code == kCodeGray ? 1 : 3;
        if (!s.createProgressive || code != s.createCode || nf != components)
            return MJPGDEC_ERR_UNSUPPORTED;
        const int cols = CeilDiv(s.width, 8 * hmax), rows = CeilDiv(s.height, 8 * vmax);
        // Equal codes can still need different stores, because the code drops a common factor of
        // 2. A gray picture 24 wide needs 3 blocks per row with h = 1, but ceil(24 / 16) * 2 = 4
        // with h = 2.
        for (int i = 0; i < nf; ++i)
            if (fc[i].h * cols > s.storeBlocksPerRow[i] || fc[i].v * rows > s.storeBlockRows[i])
                return MJPGDEC_ERR_UNSUPPORTED;
        // Start from empty stores, so nothing of an earlier, unfinished
        // picture shows through.
        for (int i = 0; i < nf; ++i) {
            // Each block takes 128 bytes in store (64 coefficients of 16 bits) and one byte in
            // history.
            const size_t blocks = static_cast<size_t>(s.storeBlocksPerRow[i]) * s.storeBlockRows[i];
            std::memset(s.store[i], 0, blocks * 128);
            std::memset(s.history[i], 0, blocks);
        }
        std::memset(s.coverage, 0, sizeof s.coverage);
    }

    std::memcpy(s.fc, fc, sizeof fc);
    s.nf = nf;
    s.code = code;
    s.h1 = fc[0].h;
    s.v1 = fc[0].v;
    s.hmax = hmax;
    s.vmax = vmax;
    s.progressive = progressive;
    HalvingShifts(code, s.hs, s.vs);
    // A gray picture brings no chroma, so without internal planes both chroma planes are filled
    // with 128, the neutral value, at a quarter of the luma size.
    if (code == kCodeGray && !s.hasInternal) {
        const size_t quarter = static_cast<size_t>(x) * y / 4;
        std::memset(s.plane[1], 128, quarter);
        std::memset(s.plane[2], 128, quarter);
    }
    s.frameSeen = 1;
    return kDone;
}

int32_t ReadQuantTables(State& s, BitReader& br)
{
    // The length counts its own two bytes. A table takes 65 bytes, so a length of 132 gives n =
    // 130 and two tables; a remainder below 65 bytes is not read as a table.
    int n = static_cast<int>(br.Read(16)) - 2;
    while (n > 64) {
        const int pq = static_cast<int>(br.Read(4));
        const int tq = static_cast<int>(br.Read(4));
        if (pq != 0 || tq > 3)
            return MJPGDEC_ERR_CORRUPT;
        // Entries arrive in zigzag order and are stored at the position kZigzag gives. They go
        // straight into s, so tables ahead of a bad one in the same segment stay replaced.
        for (int i = 0; i < 64; ++i)
            s.quant[tq][kZigzag[i]] = static_cast<int16_t>(br.Read(8));
        n -= 65;
    }
    return kDone;
}

int32_t ReadHuffmanTables(State& s, BitReader& br)
{
    int n = static_cast<int>(br.Read(16)) - 2;
    while (n > 0) {
        if (n <= 16)
            return MJPGDEC_ERR_CORRUPT;
        const int tc = static_cast<int>(br.Read(4));
        const int th = static_cast<int>(br.Read(4));
        if (tc > 1 || th > 3)
            return MJPGDEC_ERR_CORRUPT;
        uint8_t counts[16];
        int sum = 0;
        for (int i = 0; i < 16; ++i) {
            counts[i] = static_cast<uint8_t>(br.Read(8));
            sum += counts[i];
        }
        // Must come before the symbol loop: 256 bounds the symbol count, and n - 17 is what the
        // segment holds after the class byte and 16 counts. A table with 12 symbols needs n of at
        // least 29.
        if (sum > 256 || sum > n - 17)
            return MJPGDEC_ERR_CORRUPT;
        // A table that does not form a code fails its picture without
        // replacing the slot, so later pictures are not held up by it.
        HuffSlot table;
        table.valid = 1;
        std::memcpy(table.counts, counts, 16);
        for (int i = 0; i < sum; ++i)
            table.symbols[i] = static_cast<uint8_t>(br.Read(8));
        if (!BuildHuffmanLookup(table, tc == 0))
            return MJPGDEC_ERR_CORRUPT;
        (tc == 0 ? s.dc[th] : s.ac[th]) = table;
        n -= 17 + sum;
    }
    return kDone;
}

// End of the entropy-coded data behind an SOS marker: the first 0xFF that is
// followed by neither a stuffed zero nor a restart marker.
const uint8_t* FindScanEnd(const uint8_t* p, const uint8_t* end)
{
    while (p + 1 < end) {
        // The last byte is left out of the search so that p[1] is always readable; a lone 0xFF
        // there yields end.
        p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p - 1)));
        if (!p)
            return end;
        const uint8_t b = p[1];
        if (b == 0x00 || (b >= 0xD0 && b <= 0xD7))
            p += 2;
        else
            return p;
    }
    return end;
}

int32_t ReadScan(State& s, const uint8_t* seg, const uint8_t* scanEnd, const uint8_t* end)
{
    // Rebuilds the lookup of every valid slot, used by this scan or not, so one slot that fails to
    // build ends the scan.
    for (int i = 0; i < 4; ++i) {
        if (s.dc[i].valid && !BuildHuffmanLookup(s.dc[i], true))
            return MJPGDEC_ERR_CORRUPT;
        if (s.ac[i].valid && !BuildHuffmanLookup(s.ac[i], false))
            return MJPGDEC_ERR_CORRUPT;
    }
    BitReader br;
    br.Init(seg, scanEnd, static_cast<uint32_t>(end - seg) * 8, true);
    const int ls = static_cast<int>(br.Read(16));
    const int ns = static_cast<int>(br.Read(8));
    if (ns < 1 || ns > 4 || ls != 6 + 2 * ns)
        return MJPGDEC_ERR_CORRUPT;
    for (int i = 0; i < ns; ++i) {
        const int cs = static_cast<int>(br.Read(8));
        const int td = static_cast<int>(br.Read(4));
        const int ta = static_cast<int>(br.Read(4));
        // Components are matched by id, and the first match wins if the frame repeats an id.
        int f = -1;
        for (int j = 0; j < s.nf && f < 0; ++j)
            if (s.fc[j].id == cs)
                f = j;
        if (f < 0 || td > 3 || ta > 3)
            return MJPGDEC_ERR_CORRUPT;
        ScanComponent& sc = s.sc[i];
        sc.frameIndex = f;
        sc.td = td;
        sc.ta = ta;
        sc.h = s.fc[f].h;
        sc.v = s.fc[f].v;
        sc.blocksPerMcu = sc.h * sc.v;
        // Prediction restarts at 1024 for each scan. That is the DC input which the transforms
        // turn into a flat block of 128, as 1024 / 8 = 128.
        sc.pred = 1024;
    }
    s.ns = ns;
    if (s.progressive) {
        s.ss = static_cast<int>(br.Read(8));
        s.se = static_cast<int>(br.Read(8));
        s.ah = static_cast<int>(br.Read(4));
        s.al = static_cast<int>(br.Read(4));
        // With ss > 0 the scan carries AC coefficients, which must belong to a single component
        // and a band within ss..63.
        if (s.al > 13 || (s.ss > 0 && (ns != 1 || s.se < s.ss || s.se > 63)))
            return MJPGDEC_ERR_CORRUPT;
    } else {
        // A sequential scan covers the whole band, so its three parameter bytes are skipped and
        // fixed values replace those of an earlier progressive scan.
        br.Skip(24);
        s.ss = 0;
        s.se = 63;
        s.ah = s.al = 0;
    }
    // Every table the scan reads must be present.
    for (int i = 0; i < ns; ++i) {
        // DC refinement (ss = 0, ah > 0) reads plain bits and needs no table; the first DC pass
        // needs a DC table, and AC passes need an AC table.
        const bool needDc = !s.progressive || (s.ss == 0 && s.ah == 0);
        const bool needAc = !s.progressive || s.ss > 0;
        if ((needDc && !s.dc[s.sc[i].td].valid) || (needAc && !s.ac[s.sc[i].ta].valid))
            return MJPGDEC_ERR_CORRUPT;
    }
    // br now stands behind the scan header, where the entropy-coded data begins.
    if (!DecodeScan(s, br))
        return MJPGDEC_ERR_CORRUPT;
    s.scanDecoded = 1;
    return kDone;
}

int32_t ReadApp(BitReader& br, int marker, size_t* resume)
{
    const uint32_t len = br.Peek(16);
    if (len < 5 || 8 * len - 16 > br.BitCount())
        return MJPGDEC_ERR_CORRUPT;
    *resume = len;
    if (marker != 0xEE)
        return kDone;
    br.Skip(16);
    static const char kAdobe[] = "Adobe";
    int matched = 0;
    while (matched < 5 && br.Read(8) == static_cast<uint8_t>(kAdobe[matched]))
        ++matched;
    if (matched < 5)
        return kDone;
    // Six bytes of version and flags precede the transform byte, of which only 1 (YCbCr) is
    // accepted. The search then goes on 2 + 5 + 6 + 1 = 14 bytes from the start of the segment.
    br.Skip(48);
    if (br.Read(8) != 1)
        return MJPGDEC_ERR_UNSUPPORTED;
    *resume = (br.Position() + 7) / 8;
    return kDone;
}

}  // namespace

// Quantiser and Huffman tables are not reset here, so a picture may use those of an earlier one.
// The restart interval is cleared by SOI instead.
int32_t DecodePicture(State& s, const uint8_t* data, int32_t length)
{
    s.frameSeen = 0;
    s.scanDecoded = 0;
    s.userCount = 0;
    s.userOverflow = 0;
    std::memset(s.coverage, 0, sizeof s.coverage);
    const uint8_t* const end = data + length;
    const uint8_t* p = data;
    for (;;) {
        // Steps over whatever is not a marker, fill bytes included: in FF FF D8 the first FF fails
        // the test on p[1] and the second one matches.
        while (p + 1 < end && !(p[0] == 0xFF && p[1] >= 0xC0 && p[1] != 0xFF))
            ++p;
        // Running out of data is accepted once a scan has been decoded, so a missing EOI does not
        // fail the picture.
        if (p + 1 >= end)
            return s.scanDecoded ? MJPGDEC_OK : MJPGDEC_ERR_CORRUPT;
        const int marker = p[1];
        const uint8_t* const seg = p + 2;
        BitReader br;
        br.Init(seg, end, static_cast<uint32_t>(end - seg) * 8, false);
        constexpr size_t kAfterBitsRead = ~size_t(0);
        size_t resume = kAfterBitsRead;  // bytes from seg where the search goes on
        int32_t r = kDone;
        switch (marker) {
        case 0xC0:
        case 0xC1:
            r = ReadFrameHeader(s, br, 0);
            break;
        case 0xC2:
            r = ReadFrameHeader(s, br, 1);
            break;
        case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC8:
        case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        case 0xF8:
            return MJPGDEC_ERR_UNSUPPORTED;
        case 0xC4:
            r = ReadHuffmanTables(s, br);
            break;
        case 0xD8:
            s.restartInterval = 0;
            s.restartCountdown = 0;
            break;
        case 0xD9:
            // An EOI ahead of any frame header is passed over.
            if (s.frameSeen)
                return MJPGDEC_OK;
            break;
        case 0xDA:
            if (s.frameSeen) {
                const uint8_t* scanEnd = FindScanEnd(seg, end);
                r = ReadScan(s, seg, scanEnd, end);
                // ReadScan uses its own reader, so br has not moved and the end of the scan must
                // be given explicitly.
                resume = static_cast<size_t>(scanEnd - seg);
            }
            break;
        case 0xDB:
            r = ReadQuantTables(s, br);
            break;
        case 0xDD:
            if (br.Read(16) == 4) {
                s.restartInterval = static_cast<int>(br.Read(16));
                s.restartCountdown = 0;
            }
            break;
        case 0xFE:
            resume = br.Peek(16);
            break;
        default:
            if (marker >= 0xE0 && marker <= 0xEF)
                r = ReadApp(br, marker, &resume);
            // DAC, RSTn, DNL, DHP, EXP and JPGn are passed over.
            break;
        }
        if (r != kDone)
            return r;
        if (resume == kAfterBitsRead)
            resume = (br.Position() + 7) / 8;
        // An offset past the data ends the search. seg already lies behind the marker, so the loop
        // advances even when resume is 0.
        p = resume < static_cast<size_t>(end - seg) ? seg + resume : end;
    }
}

}  // namespace mjpeg
