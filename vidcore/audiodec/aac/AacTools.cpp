// Spectral reconstruction: inverse quantisation, M/S and intensity stereo,
// noise substitution and temporal noise shaping, all in integer arithmetic.
#include "audiodec/aac/AacState.h"
#include "audiodec/aac/AacTables.h"

#include <cstring>

namespace aac {

namespace {

int32_t Sat32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// x * 2^-shift with rounding; a negative shift multiplies, saturating.
int32_t ShiftRound(int64_t x, int shift)
{
    if (shift > 62)
        return 0;
    // Adding half before the arithmetic shift sends ties upward: at shift 1, 3 becomes 2 and -3
    // becomes -1.
    if (shift > 0)
        return Sat32((x + (int64_t(1) << (shift - 1))) >> shift);
    // The limit is the largest magnitude that still fits 32 bits after the multiplication, so the
    // test comes before any overflow can happen.
    const int64_t limit = shift < -31 ? 0 : int64_t(INT32_MAX) >> -shift;
    if (x > limit)
        return INT32_MAX;
    if (x < -limit)
        return INT32_MIN;
    return int32_t(x * (int64_t(1) << -shift));
}

// Finds the integer root, rounded down, one bit per three input bits. b is (y + 1)^3 - y^3, the
// cost of setting the new low bit, and x keeps the remainder. For 27, y becomes 1 with 19 left,
// then doubles to 2, where b is 19, and ends as 3.
uint64_t CubeRoot(uint64_t x)
{
    uint64_t y = 0;
    for (int s = 63; s >= 0; s -= 3) {
        y <<= 1;
        const uint64_t b = 3 * y * (y + 1) + 1;
        if ((x >> s) >= b) {
            x -= b << s;
            ++y;
        }
    }
    return y;
}

// |q|^(4/3) in Q13, for |q| below 8192.
int64_t Pow43(uint32_t q)
{
    if (q < 64)
        return kPow43[q];
    // A 13-bit q shifted by 48 still fits 64 bits. For q = 64 the root is 4 * 65536, and 64 times
    // that shifted right by 3 is 2097152, or 256 in Q13.
    const uint64_t root = CubeRoot(uint64_t(q) << 48);  // q^(1/3) in Q16
    return int64_t((uint64_t(q) * root + 4) >> 3);
}

// Bitwise integer square root, rounded down: 10 gives 3, and 0 gives 0 because bit runs out before
// the second loop.
uint64_t Isqrt(uint64_t x)
{
    uint64_t r = 0, bit = uint64_t(1) << 62;
    while (bit > x)
        bit >>= 2;
    while (bit) {
        if (x >= r + bit) {
            x -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// A mask value of 2 switches M/S on for the whole spectrum, 1 defers to the flag of each band, and
// other values leave it off.
bool MsApplies(const State& st, int idx)
{
    return st.msMaskPresent == 2 || (st.msMaskPresent == 1 && st.msUsed[idx]);
}

// Calls fn(windowStart, bandStart, bandEnd, index) for every window, band of a channel.
template <class Fn>
void ForEachBand(const State& st, const IcsInfo& ics, Fn fn)
{
    const uint16_t* off = SwbOffsets(st, ics);
    int win = 0;
    for (int g = 0; g < ics.numGroups; ++g) {
        // Windows of a group get the same index, since they share one codebook and one scale
        // factor per band.
        for (int w = 0; w < ics.groupLen[g]; ++w)
            for (int b = 0; b < ics.maxSfb; ++b)
                fn((win + w) * 128, off[b], off[b + 1], g * ics.maxSfb + b);
        win += ics.groupLen[g];
    }
}

} // namespace

void Dequantise(const State& st, Channel& ch)
{
    const uint16_t* off = SwbOffsets(st, ch.ics);
    const int top = off[ch.ics.maxSfb];
    ForEachBand(st, ch.ics, [&](int w0, int a, int b, int idx) {
        int32_t* x = ch.spec + w0;
        // These bands hold no coded lines. Clearing them also discards any pulse that landed here.
        if (ch.cb[idx] == ZERO_HCB || ch.cb[idx] > ESC_HCB) {
            for (int k = a; k < b; ++k)
                x[k] = 0;
            return;
        }
        // q^(4/3) Q13 * 2^(b/4) Q30 gives Q43; 2^a and the Q4 result set the shift.
        const int e = ch.sf[idx] - 100;
        // The mask and the arithmetic shift split e correctly below zero too: -1 becomes 3
        // quarters and a whole part of -1. At scale factor 100, q = 1 gives 2^13 * 2^30 >> 39 =
        // 16, which is 1.0 in Q4.
        const int32_t frac = kPow2Quarter[e & 3];
        const int shift = 39 - (e >> 2);
        for (int k = a; k < b; ++k) {
            const int32_t q = x[k];
            if (!q)
                continue;
            const uint32_t mag = uint32_t(q < 0 ? -q : q);
            // Pulses can lift an escape value of 8191 beyond the range of Pow43, so the magnitude
            // is capped.
            const int32_t v = ShiftRound(Pow43(mag < 8192 ? mag : 8191) * frac, shift);
            x[k] = q < 0 ? -v : v;
        }
    });
    // Lines above the last band carry nothing.
    const int windows = ch.ics.windowSequence == EIGHT_SHORT ? 8 : 1;
    const int len = windows == 8 ? 128 : 1024;
    for (int w = 0; w < windows; ++w)
        for (int k = top; k < len; ++k)
            ch.spec[w * len + k] = 0;
}

// Turns mid and side into left and right in place. Both channels are walked with the left one's
// layout, which is valid only with a common window.
void ApplyMs(State& st)
{
    Channel& l = st.ch[0];
    Channel& r = st.ch[1];
    if (!st.commonWindow || !st.msMaskPresent)
        return;
    ForEachBand(st, l.ics, [&](int w0, int a, int b, int idx) {
        // Noise and intensity bands carry no side signal to combine. For them the mask has another
        // meaning: ApplyPns reads it as correlated noise, ApplyIntensity as a sign flip.
        if (!MsApplies(st, idx) || l.cb[idx] >= NOISE_HCB || r.cb[idx] >= NOISE_HCB)
            return;
        for (int k = w0 + a; k < w0 + b; ++k) {
            const int64_t m = l.spec[k], s = r.spec[k];
            l.spec[k] = Sat32(m + s);
            r.spec[k] = Sat32(m - s);
        }
    });
}

// Builds the right channel's intensity bands as scaled copies of the left, so the left spectrum
// must already be dequantised.
void ApplyIntensity(State& st)
{
    Channel& l = st.ch[0];
    Channel& r = st.ch[1];
    if (!st.commonWindow || !r.hasIntensity)
        return;
    ForEachBand(st, r.ics, [&](int w0, int a, int b, int idx) {
        const int cb = r.cb[idx];
        if (cb != INTENSITY_HCB && cb != INTENSITY_HCB2)
            return;
        bool negate = cb == INTENSITY_HCB2;
        if (st.msMaskPresent == 1 && st.msUsed[idx])
            negate = !negate;
        // The gain is 2^(-position / 4). Position 4 gives e = -4, a fraction of 1.0 and a shift of
        // 31, which halves the left value.
        const int e = -r.sf[idx];
        const int32_t frac = kPow2Quarter[e & 3];
        const int shift = 30 - (e >> 2);
        for (int k = w0 + a; k < w0 + b; ++k) {
            const int32_t v = ShiftRound(int64_t(l.spec[k]) * frac, shift);
            r.spec[k] = negate ? -v : v;
        }
    });
}

void ApplyPns(State& st, int first, int count)
{
    Channel& l = st.ch[first];
    if (!l.hasNoise && !(count == 2 && st.ch[first + 1].hasNoise))
        return;
    auto fill = [&](Channel& ch, int32_t* x, int n, int energy) {
        int64_t sum = 0;
        for (int k = 0; k < n; ++k) {
            // The generator state lives in State and carries over between calls, so the order in
            // which bands are filled determines the noise they get.
            st.noiseState = st.noiseState * 1664525u + 1013904223u;
            x[k] = int16_t(st.noiseState >> 16);
            sum += int64_t(x[k]) * x[k];
        }
        (void)ch;
        // Scale to the band energy 2^(energy / 2), values in Q4.
        const uint64_t root = Isqrt(uint64_t(sum) << 16);  // sqrt(sum) in Q8
        // All drawn values were zero; leaving them avoids a division by zero.
        if (!root)
            return;
        const int e = energy;
        const int64_t frac = kPow2Quarter[e & 3];
        // Q30 over a Q8 root is Q22, and 18 more bits lead to Q4. An energy of 8 scales the band
        // to a root sum of squares of 4, stored as 64.
        const int shift = 18 - (e >> 2);
        for (int k = 0; k < n; ++k)
            x[k] = ShiftRound(x[k] * frac / int64_t(root), shift);
    };
    // With a common window both channels are filled in a single walk, band by band, which lets the
    // right one replay the left one's generator state.
    const bool pair = count == 2 && st.commonWindow;
    ForEachBand(st, l.ics, [&](int w0, int a, int b, int idx) {
        const uint32_t saved = st.noiseState;
        const bool leftNoise = l.cb[idx] == NOISE_HCB;
        if (leftNoise)
            fill(l, l.spec + w0 + a, b - a, l.sf[idx]);
        if (!pair)
            return;
        Channel& r = st.ch[first + 1];
        if (r.cb[idx] != NOISE_HCB)
            return;
        if (leftNoise && MsApplies(st, idx)) {
            // Correlated noise: the right channel repeats the left's values.
            const uint32_t after = st.noiseState;
            st.noiseState = saved;
            fill(r, r.spec + w0 + a, b - a, r.sf[idx]);
            st.noiseState = after;
        } else {
            fill(r, r.spec + w0 + a, b - a, r.sf[idx]);
        }
    });
    if (count == 2 && !pair) {
        // Separate windows: the right channel has its own band layout.
        Channel& r = st.ch[first + 1];
        ForEachBand(st, r.ics, [&](int w0, int a, int b, int idx) {
            if (r.cb[idx] == NOISE_HCB)
                fill(r, r.spec + w0 + a, b - a, r.sf[idx]);
        });
    }
}

void ApplyTns(State& st, Channel& ch)
{
    if (!ch.tns.present)
        return;
    const IcsInfo& ics = ch.ics;
    const bool isShort = ics.windowSequence == EIGHT_SHORT;
    const int windows = isShort ? 8 : 1;
    const int numSwb = NumSwb(st, ics);
    const int maxBands = isShort ? kTnsMaxBandsShort[st.sfIndex] : kTnsMaxBandsLong[st.sfIndex];
    const int limit = maxBands < ics.maxSfb ? maxBands : ics.maxSfb;
    const uint16_t* off = SwbOffsets(st, ics);
    int32_t* a = st.lpc[0];
    int32_t* tmp = st.lpc[1];
    for (int w = 0; w < windows; ++w) {
        // Filters are laid out from the highest band downward, each starting where the last one
        // ended. With 49 bands, a length of 20 and a limit of 40, the first covers bands 29 to 39
        // and the next starts below 29.
        int top = numSwb;
        int32_t* x = ch.spec + w * 128;
        for (int f = 0; f < ch.tns.nFilt[w]; ++f) {
            const TnsFilter& flt = ch.tns.filt[isShort ? w : f];
            int bottom = top - flt.length;
            if (bottom < 0)
                bottom = 0;
            const int order = flt.order;
            const int lo = off[bottom < limit ? bottom : limit];
            const int hi = off[top < limit ? top : limit];
            // Moved before the skip, so that a filter with nothing to do still uses up its bands.
            top = bottom;
            if (!order || lo >= hi)
                continue;
            // Reflection coefficients to direct form, Q24.
            const int32_t* table = ch.tns.coefRes[w] ? kTnsCoef4 + 8 : kTnsCoef3 + 4;
            a[0] = 1 << 24;
            // Each round raises the order by one: a[i] gains k * a[m - i]. tmp holds the results
            // because both ends of a are still needed with their old values.
            for (int m = 1; m <= order; ++m) {
                const int64_t k = table[flt.coef[m - 1]];
                for (int i = 1; i < m; ++i)
                    tmp[i] = Sat32(a[i] + ((k * a[m - i] + (int64_t(1) << 30)) >> 31));
                for (int i = 1; i < m; ++i)
                    a[i] = tmp[i];
                a[m] = int32_t((k + 64) >> 7);
            }
            // All-pole filter in place, upward or downward.
            const int n = hi - lo;
            const int inc = flt.direction ? -1 : 1;
            int32_t* p = x + (flt.direction ? hi - 1 : lo);
            for (int j = 0; j < n; ++j) {
                // Products in Q20 so that even a corrupt filter cannot overflow the sum.
                int64_t acc = int64_t(p[j * inc]) * (int64_t(1) << 16);
                // The filter starts with no history, so early lines use fewer taps and nothing
                // outside lo to hi is read. The taps refer to lines already filtered, which makes
                // the direction of travel matter.
                const int taps = j < order ? j : order;
                for (int i = 1; i <= taps; ++i)
                    acc -= (int64_t(a[i]) * p[(j - i) * inc]) >> 8;
                p[j * inc] = Sat32((acc + (1 << 15)) >> 16);
            }
        }
    }
}

} // namespace aac
