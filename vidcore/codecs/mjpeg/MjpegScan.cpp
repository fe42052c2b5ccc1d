/*
 * Turns the entropy-coded bits of one scan into dequantised 8x8 blocks and places them in the
 * picture planes. DecodeScan picks a sequential, progressive DC or progressive AC path; each
 * starts with SetupTargets and ScanGeometry, which resolve tables, planes and grid from State.
 * Sequential blocks go out through PutBlock as soon as they are decoded. Progressive scans build
 * up coefficients in State's stores, and the AC scan that fills the last gap in a component's
 * coverage puts its blocks out. The scan and frame fields, the tables, the planes and the DC
 * predictors must be set before the call.
 */
#include "codecs/mjpeg/MjpegScan.h"

#include "codecs/mjpeg/MjpegHuffman.h"
#include "codecs/mjpeg/MjpegZigzag.h"

#include <cstring>

namespace mjpeg {

namespace {

// Where the blocks of one scan component go.
struct Target {
    uint8_t* plane;   // null: the component has no plane (a fourth one)
    int stride;
    int planeW, planeH;
    int hs, vs;
    BlockOutFn out;
    int h, v;         // blocks of the component in one MCU
    const int16_t* q;
    const HuffSlot* dc;
    const HuffSlot* ac;
    int frameIndex;
};

inline int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// Predictors and scaled values wrap like the 32-bit registers they model, so
// corrupt data cannot overflow them.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
inline int16_t Scaled(int v, int q, int al) { return static_cast<int16_t>(Wrap(int64_t(v) * q * (int64_t(1) << al))); }

// Block (X, Y) of the component's own block grid, halved into its plane.
// Blocks that would reach outside the plane are dropped.
inline void PutBlock(const Target& t, int bx, int by, int16_t* block)
{
    const int cp = bx & 1, rp = by & 1;
    // For a halved direction two blocks share one 8-sample cell: with hs = 1, bx = 5 gives px = 16
    // and right = 24, while bx = 4 gives right = 20.
    const int px = 8 * (bx >> t.hs), py = 8 * (by >> t.vs);
    const int right = px + (t.hs ? 4 * cp + 4 : 8);
    const int bottom = py + (t.vs ? 4 * rp + 4 : 8);
    if (!t.plane || right > t.planeW || bottom > t.planeH) {
        // BlockOutFn leaves the block cleared, so a dropped block must be cleared too; otherwise
        // its coefficients would leak into the next one decoded into s.block.
        std::memset(block, 0, 128);
        return;
    }
    t.out(t.plane + px + static_cast<ptrdiff_t>(py) * t.stride, t.stride, block, cp, rp);
}

void SetupTargets(State& s, Target* tg)
{
    for (int i = 0; i < s.ns; ++i) {
        const ScanComponent& sc = s.sc[i];
        const FrameComponent& fc = s.fc[sc.frameIndex];
        Target& t = tg[i];
        t.frameIndex = sc.frameIndex;
        t.h = s.ns > 1 ? fc.h : 1;
        t.v = s.ns > 1 ? fc.v : 1;
        t.q = s.quant[fc.tq];
        t.dc = &s.dc[sc.td];
        t.ac = &s.ac[sc.ta];
        // State has planes for three components; for a fourth one, and for chroma of a gray
        // picture, the bits are decoded but nothing is written.
        if (sc.frameIndex < 3 && !(s.code == kCodeGray && sc.frameIndex > 0)) {
            t.plane = s.plane[sc.frameIndex];
            t.stride = s.stride[sc.frameIndex];
            t.planeW = s.planeW[sc.frameIndex];
            t.planeH = s.planeH[sc.frameIndex];
            t.hs = s.hs[sc.frameIndex];
            t.vs = s.vs[sc.frameIndex];
        } else {
            t.plane = nullptr;
            t.stride = t.planeW = t.planeH = 0;
            t.hs = t.vs = 0;
        }
        t.out = s.outTable[t.hs + 2 * t.vs];
        if (s.code == kCode420)
            t.out = s.direct420;
    }
}

// MCU grid of the scan: the frame's for an interleaved scan, the component's
// own block grid for a single-component one.
void ScanGeometry(const State& s, int* cols, int* rows)
{
    if (s.ns > 1) {
        *cols = CeilDiv(s.width, 8 * s.hmax);
        *rows = CeilDiv(s.height, 8 * s.vmax);
    } else {
        // With width 100 and hmax 2, luma (h = 2) has CeilDiv(100, 8) = 13 blocks per row here,
        // whereas the interleaved grid has 7 MCUs of two, so 14.
        const FrameComponent& fc = s.fc[s.sc[0].frameIndex];
        *cols = CeilDiv(CeilDiv(s.width * fc.h, s.hmax), 8);
        *rows = CeilDiv(CeilDiv(s.height * fc.v, s.vmax), 8);
    }
}

void Restart(State& s, BitReader& br)
{
    br.AlignToByte();
    br.Skip(16);  // the marker; its number is not checked
    // Predictors hold dequantised values and go back to 1024, not 0. The decode loops do not set
    // them at their start, so the first MCU uses what the caller left in pred.
    for (int i = 0; i < s.ns; ++i)
        s.sc[i].pred = 1024;
}

// One sequential block; wm (when set) receives the parities of the values
// coded at zig-zag positions 1 to 8.
bool DecodeBlock(BitReader& br, const Target& t, int32_t& pred, int16_t* block, uint8_t* wm)
{
    const int s0 = HuffmanDecode(*t.dc, br);
    if (s0 < 0)
        return false;
    pred = Wrap(int64_t(pred) + ReceiveExtend(br, s0) * t.q[0]);
    block[0] = static_cast<int16_t>(pred);
    int k = 1;
    for (;;) {
        const int rs = HuffmanDecode(*t.ac, br);
        if (rs < 0)
            return false;
        // The high nibble is the run of zeros, the low nibble the bit size: rs = 0x23 at k = 1
        // puts a 3-bit value at p = 3 and goes on at 4.
        const int r = rs >> 4, sz = rs & 15;
        const int p = k + r;
        if (sz) {
            const int v = ReceiveExtend(br, sz);
            if (p > 63)
                return false;
            const int z = kZigzag[p];
            block[z] = static_cast<int16_t>(v * t.q[z]);
            if (wm && p <= 8)
                wm[p - 1] = static_cast<uint8_t>(v & 1);
            if (p == 63)
                return true;
            k = p + 1;
        } else if (r == 0) {
            return true;
        } else {
            // Any zero-size run moves on by r + 1. Runs of 16 from k = 1 hit the limit at the
            // 64th, with 1 + 64 * 16 = 1025.
            k = p + 1;
            if (k > 1024)  // endless zero runs in corrupt data
                return false;
        }
    }
}

// XOR of the 1-based indices of the nonzero slots, as in a Hamming syndrome, so 0 to 15: slots[2]
// and slots[4] set give 3 ^ 5 = 6. The 16th slot of each half is not read.
int Nibble(const uint8_t* slots)
{
    int n = 0;
    for (int i = 0; i < 15; ++i)
        if (slots[i])
            n ^= i + 1;
    return n;
}

void EmitWatermarkByte(State& s)
{
    if (s.userCount >= kUserDataMax) {
        s.userCount = kUserDataMax - 1;
        s.userOverflow = 1;
    }
    s.userData[s.userCount++] = static_cast<uint8_t>(Nibble(s.wmSlots) + 16 * Nibble(s.wmSlots + 16));
    std::memset(s.wmSlots, 0, sizeof s.wmSlots);
}

bool DecodeSequential(State& s, BitReader& br)
{
    Target tg[4];
    SetupTargets(s, tg);
    int cols, rows;
    ScanGeometry(s, &cols, &rows);
    const bool record = s.code == kCode420 && s.restartInterval == 0 && s.userEnabled;
    std::memset(s.wmSlots, 0, sizeof s.wmSlots);
    std::memset(s.block, 0, sizeof s.block);  // a failed scan may have left a block half-filled
    s.restartCountdown = s.restartInterval;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            int n = 0;
            for (int i = 0; i < s.ns; ++i) {
                const Target& t = tg[i];
                for (int b = 0; b < t.h * t.v; ++b, ++n) {
                    uint8_t* wm = (record && n < 4) ? s.wmSlots + 8 * n : nullptr;
                    if (!DecodeBlock(br, t, s.sc[i].pred, s.block, wm))
                        return false;
                    PutBlock(t, t.h * col + b % t.h, t.v * row + b / t.h, s.block);
                }
            }
            // Tested after the MCU went out, so a truncated scan leaves its last blocks in the
            // planes but adds no watermark byte for them.
            if (br.PastEnd())
                return false;
            if (record)
                EmitWatermarkByte(s);
            if (s.restartInterval && --s.restartCountdown <= 0) {
                Restart(s, br);
                s.restartCountdown = s.restartInterval;
            }
        }
    }
    return true;
}

inline int16_t* StoreBlock(State& s, int f, int bx, int by)
{
    // Blocks that only pad the last MCUs may lie outside the store; callers then decode into
    // scratch, because their bits still have to be consumed.
    if (bx >= s.storeBlocksPerRow[f] || by >= s.storeBlockRows[f])
        return nullptr;
    return s.store[f] + (static_cast<size_t>(by) * s.storeBlocksPerRow[f] + bx) * 64;
}

bool DecodeProgressiveDc(State& s, BitReader& br)
{
    Target tg[4];
    SetupTargets(s, tg);
    int cols, rows;
    ScanGeometry(s, &cols, &rows);
    for (int i = 0; i < s.ns; ++i)
        s.coverage[s.sc[i].frameIndex] |= 1;
    s.restartCountdown = s.restartInterval;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            for (int i = 0; i < s.ns; ++i) {
                const Target& t = tg[i];
                for (int b = 0; b < t.h * t.v; ++b) {
                    int16_t* blk = StoreBlock(s, t.frameIndex, t.h * col + b % t.h, t.v * row + b / t.h);
                    int16_t scratch[64] = {};
                    if (!blk)
                        blk = scratch;
                    if (s.ah == 0) {
                        const int sym = HuffmanDecode(*t.dc, br);
                        if (sym < 0)
                            return false;
                        // The predictor accumulates fully scaled differences: 5 with q = 8 and al
                        // = 1 adds 80.
                        s.sc[i].pred = Wrap(int64_t(s.sc[i].pred) + int64_t(ReceiveExtend(br, sym)) * t.q[0] * (int64_t(1) << s.al));
                        blk[0] = static_cast<int16_t>(s.sc[i].pred);
                    } else {
                        // DC refinement is one raw bit, added for negative values too, because the
                        // point transform is an arithmetic shift: -5 >> 1 is -3, and -3 * 2 + 1 is
                        // -5 again.
                        blk[0] = static_cast<int16_t>(blk[0] + ((static_cast<int>(br.Read(1)) * t.q[0]) << s.al));
                    }
                }
            }
            if (br.PastEnd())
                return false;
            if (s.restartInterval && --s.restartCountdown <= 0) {
                Restart(s, br);
                s.restartCountdown = s.restartInterval;
            }
        }
    }
    return true;
}

// First pass of one block over Ss..Se.
bool AcFirst(State& s, BitReader& br, const Target& t, int16_t* blk, uint8_t& hist)
{
    // The block lies in an end-of-band run: nothing new in this band and no bits to read.
    if (s.eobrun > 0) {
        --s.eobrun;
        return true;
    }
    int k = s.ss, p = k;
    for (;;) {
        const int rs = HuffmanDecode(*t.ac, br);
        if (rs < 0)
            return false;
        const int r = rs >> 4, sz = rs & 15;
        p = k + r;
        if (sz) {
            const int v = ReceiveExtend(br, sz);
            if (p >= s.se) {
                if (p != s.se)
                    return false;
                const int z = kZigzag[s.se];
                blk[z] = Scaled(v, t.q[z], s.al);
                break;
            }
            const int z = kZigzag[p];
            blk[z] = Scaled(v, t.q[z], s.al);
            k = p + 1;
        } else if (r < 15) {
            // The run counts this block, hence the -1: r = 3 with extra bits 5 leaves 8 + 5 - 1 =
            // 12 blocks to follow.
            s.eobrun = (1 << r) + (r ? static_cast<int>(br.Read(r)) : 0) - 1;
            p = k;
            break;
        } else {
            if (p >= s.se)
                return false;
            k = p + 1;
        }
    }
    if (hist < p && p != s.ss)
        hist = static_cast<uint8_t>(p);
    return true;
}

// Moves a coefficient away from zero when the bit is set: -32 with p1 = 16 becomes -48. Callers
// pass nonzero values only.
inline void Correct(BitReader& br, int16_t& c, int p1)
{
    if (br.Read(1))
        c = static_cast<int16_t>(c > 0 ? c + p1 : c - p1);
}

// Walks from k over nonzero coefficients (correcting them) and zeros (counting
// down r) up to d; returns the position where the walk stops, past d by the
// zeros still to pass.
inline int Walk(BitReader& br, const Target& t, int16_t* blk, int al, int k, int d, int r)
{
    while (k <= d) {
        const int z = kZigzag[k];
        if (blk[z] != 0) {
            Correct(br, blk[z], t.q[z] << al);
        } else {
            if (r == 0)
                return k;
            --r;
        }
        ++k;
    }
    // Past d zeros are counted without being looked at: d = 10 with r = 3 left over ends at 11 + 3
    // = 14.
    return k + r;
}

// Refines one block in place. Already nonzero coefficients take one correction bit each as they
// are passed, and newly significant ones get plus or minus the step size. hist limits the walks to
// the part earlier passes reached.
bool AcRefine(State& s, BitReader& br, const Target& t, int16_t* blk, uint8_t& hist)
{
    const int d = hist < s.se ? hist : s.se;
    if (s.eobrun > 0) {
        --s.eobrun;
        for (int k = s.ss; k <= d; ++k) {
            const int z = kZigzag[k];
            if (blk[z] != 0)
                Correct(br, blk[z], t.q[z] << s.al);
        }
        return true;
    }
    int k = s.ss;
    while (k <= s.se) {
        const int rs = HuffmanDecode(*t.ac, br);
        if (rs < 0)
            return false;
        const int r = rs >> 4, sz = rs & 15;
        if (sz) {
            // The sign comes before the correction bits in the stream, so it must be read before
            // Walk.
            const int g = static_cast<int>(br.Read(1));
            k = Walk(br, t, blk, s.al, k, d, r);
            if (k > s.se)
                return false;
            const int z = kZigzag[k];
            const int p1 = t.q[z] << s.al;
            blk[z] = static_cast<int16_t>(g ? p1 : -p1);
            if (k == s.se) {
                if (hist < k && k != s.ss)
                    hist = static_cast<uint8_t>(k);
                return true;
            }
        } else if (r < 15) {
            s.eobrun = (1 << r) + (r ? static_cast<int>(br.Read(r)) : 0) - 1;
            if (hist < k && k != s.ss)
                hist = static_cast<uint8_t>(k);
            for (; k <= d; ++k) {
                const int z = kZigzag[k];
                if (blk[z] != 0)
                    Correct(br, blk[z], t.q[z] << s.al);
            }
            return true;
        } else {
            k = Walk(br, t, blk, s.al, k, d, 15);
            if (k > s.se)
                return false;
        }
        ++k;
    }
    return true;
}

bool DecodeProgressiveAc(State& s, BitReader& br)
{
    // One entry is enough only because an AC scan carries a single component; SetupTargets writes
    // s.ns of them.
    Target tg[1];
    SetupTargets(s, tg);
    const Target& t = tg[0];
    const int f = t.frameIndex;
    int cols, rows;
    ScanGeometry(s, &cols, &rows);

    bool completes = false;
    // Only a pass down to bit 0 finishes a coefficient. The old mask is kept so that a component
    // goes out once, by the scan that sets its last missing bit.
    if (s.al == 0) {
        const uint64_t before = s.coverage[f];
        for (int k = s.ss; k <= s.se; ++k)
            s.coverage[f] |= uint64_t(1) << k;
        completes = s.coverage[f] == ~uint64_t(0) && before != ~uint64_t(0);
    }
    s.eobrun = 0;
    s.restartCountdown = s.restartInterval;
    for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < cols; ++bx) {
            int16_t* blk = StoreBlock(s, f, bx, by);
            int16_t scratch[64] = {};
            uint8_t scratchHist = 0;
            uint8_t* hist = &scratchHist;
            if (blk)
                hist = s.history[f] + (blk - s.store[f]) / 64;
            else
                blk = scratch;
            const bool ok = s.ah == 0 ? AcFirst(s, br, t, blk, *hist) : AcRefine(s, br, t, blk, *hist);
            if (!ok)
                return false;
            // PutBlock clears the stored coefficients, so output has to wait until coverage is
            // complete.
            if (completes && blk != scratch)
                PutBlock(t, bx, by, blk);
            if (s.restartInterval && --s.restartCountdown <= 0) {
                br.AlignToByte();
                br.Skip(16);
                s.restartCountdown = s.restartInterval;
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeScan(State& s, BitReader& br)
{
    if (s.progressive) {
        if (s.ss == 0)
            return DecodeProgressiveDc(s, br);
        return DecodeProgressiveAc(s, br);
    }
    return DecodeSequential(s, br);
}

}  // namespace mjpeg
