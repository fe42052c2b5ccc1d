// Inverse MDCT and windowed overlap-add. The transform is a DCT-IV computed
// in place through a complex FFT of half its length, in block floating point:
// the spectrum is normalised to a fixed headroom before the FFT, each radix-2
// stage halves, and the result is scaled back.
#include "audiodec/aac/AacState.h"
#include "audiodec/aac/AacTables.h"

namespace aac {

namespace {

int32_t Sat32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

int32_t MulQ31(int64_t a, int64_t b)
{
    return int32_t((a * b + (int64_t(1) << 30)) >> 31);
}

// (re, im) *= (c, s)
void Rotate(int32_t& re, int32_t& im, int32_t c, int32_t s)
{
    const int64_t r = int64_t(re) * c - int64_t(im) * s;
    const int64_t i = int64_t(re) * s + int64_t(im) * c;
    re = int32_t((r + (int64_t(1) << 30)) >> 31);
    im = int32_t((i + (int64_t(1) << 30)) >> 31);
}

int32_t Scale(int32_t v, int shift)
{
    if (shift > 0)
        return int32_t((int64_t(v) + (int64_t(1) << (shift - 1))) >> shift);
    return Sat32(int64_t(v) * (int64_t(1) << -shift));
}

// Complex FFT of h points over interleaved (re, im), each stage halving.
void Fft(int32_t* z, int h)
{
    for (int i = 1, j = 0; i < h; ++i) {
        int bit = h >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j) {
            int32_t t = z[2 * i];
            z[2 * i] = z[2 * j];
            z[2 * j] = t;
            t = z[2 * i + 1];
            z[2 * i + 1] = z[2 * j + 1];
            z[2 * j + 1] = t;
        }
    }
    for (int len = 2; len <= h; len <<= 1) {
        const int half = len >> 1;
        const int stride = 512 / len;
        for (int s = 0; s < h; s += len) {
            for (int m = 0; m < half; ++m) {
                int32_t* a = z + 2 * (s + m);
                int32_t* b = z + 2 * (s + m + half);
                int32_t br = b[0], bi = b[1];
                Rotate(br, bi, kFftTwiddle[2 * m * stride], kFftTwiddle[2 * m * stride + 1]);
                const int32_t ar = a[0], ai = a[1];
                a[0] = int32_t((int64_t(ar) + br) >> 1);
                a[1] = int32_t((int64_t(ai) + bi) >> 1);
                b[0] = int32_t((int64_t(ar) - br) >> 1);
                b[1] = int32_t((int64_t(ai) - bi) >> 1);
            }
        }
    }
}

// x[0..m) becomes (2 / 2m) * DCT-IV(x), in place.
void DctIv(int32_t* x, int m, const int32_t* pre, const int32_t* post)
{
    const int h = m / 2;
    // 64 bits: the magnitude of the most negative value does not fit 32.
    int64_t peak = 0;
    for (int k = 0; k < m; ++k) {
        const int64_t v = x[k] < 0 ? -int64_t(x[k]) : int64_t(x[k]);
        if (v > peak)
            peak = v;
    }
    if (!peak)
        return;
    // Bring the peak into [2^28, 2^29): complex magnitudes then stay below 2^30.
    int norm = 0;
    if (peak < (1 << 28)) {
        while ((int64_t(peak) << norm) < (int64_t(1) << 28))
            ++norm;
    } else {
        while ((int64_t(peak) >> -norm) >= (int64_t(1) << 29))
            --norm;
    }
    auto n = [norm](int32_t v) { return norm >= 0 ? int32_t(int64_t(v) * (int64_t(1) << norm)) : int32_t(v >> -norm); };
    // z[k] = x[2k] + i x[m-1-2k]; pairs k and h-1-k share the same four slots.
    for (int k = 0; k < h / 2; ++k) {
        const int j = h - 1 - k;
        int32_t zr = n(x[2 * k]), zi = n(x[m - 1 - 2 * k]);
        int32_t yr = n(x[2 * j]), yi = n(x[m - 1 - 2 * j]);
        Rotate(zr, zi, pre[2 * k], pre[2 * k + 1]);
        Rotate(yr, yi, pre[2 * j], pre[2 * j + 1]);
        x[2 * k] = zr;
        x[2 * k + 1] = zi;
        x[2 * j] = yr;
        x[2 * j + 1] = yi;
    }
    Fft(x, h);
    const int back = norm + 1;
    for (int k = 0; k < h / 2; ++k) {
        const int j = h - 1 - k;
        int32_t ur = x[2 * k], ui = x[2 * k + 1];
        int32_t vr = x[2 * j], vi = x[2 * j + 1];
        Rotate(ur, ui, post[2 * k], post[2 * k + 1]);
        Rotate(vr, vi, post[2 * j], post[2 * j + 1]);
        x[2 * k] = Scale(ur, back);
        x[m - 1 - 2 * k] = Scale(-ui, back);
        x[2 * j] = Scale(vr, back);
        x[m - 1 - 2 * j] = Scale(-vi, back);
    }
}

// Sample n of the IMDCT output (2m samples) from the DCT-IV v of m points.
inline int32_t Unfold(const int32_t* v, int m, int n)
{
    const int q = m / 2;
    if (n < q)
        return v[n + q];
    if (n < 3 * q)
        return -v[3 * q - 1 - n];
    return -v[n - 3 * q];
}

int16_t Pcm(int32_t q4)
{
    const int32_t v = int32_t((int64_t(q4) + 8) >> 4);
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

} // namespace

void Synthesise(State& st, Channel& ch, int outChannel, int16_t* out, int step)
{
    const IcsInfo& ics = ch.ics;
    const int seq = ics.windowSequence;
    const int prev = st.prevShape[outChannel];
    const int cur = ics.windowShape;
    const int32_t* longPrev = prev ? kKbdLong : kSineLong;
    const int32_t* longCur = cur ? kKbdLong : kSineLong;
    const int32_t* shortPrev = prev ? kKbdShort : kSineShort;
    const int32_t* shortCur = cur ? kKbdShort : kSineShort;
    int32_t* ovl = st.overlap[outChannel];
    int32_t* v = ch.spec;

    if (seq == EIGHT_SHORT) {
        for (int w = 0; w < 8; ++w)
            DctIv(v + w * 128, 128, kPreShort, kPostShort);
        // Sample n of the 2048-point frame: the sum of the short windows covering it.
        auto frame = [&](int n) -> int32_t {
            if (n < 448 || n >= 1600)
                return 0;
            int64_t acc = 0;
            const int w = (n - 448) >> 7;
            for (int ww = w - 1; ww <= w; ++ww) {
                if (ww < 0 || ww > 7)
                    continue;
                const int t = n - 448 - 128 * ww;
                if (t < 0 || t >= 256)
                    continue;
                const int32_t win = t < 128 ? (ww == 0 ? shortPrev : shortCur)[t] : shortCur[255 - t];
                acc += MulQ31(Unfold(v + ww * 128, 128, t), win);
            }
            return Sat32(acc);
        };
        for (int n = 0; n < 1024; ++n) {
            out[n * step] = Pcm(Sat32(int64_t(ovl[n]) + frame(n)));
            ovl[n] = frame(n + 1024);
        }
    } else {
        DctIv(v, 1024, kPreLong, kPostLong);
        for (int n = 0; n < 1024; ++n) {
            int32_t w1;
            if (seq == LONG_STOP)
                w1 = n < 448 ? 0 : n < 576 ? shortPrev[n - 448] : INT32_MAX;
            else
                w1 = longPrev[n];
            int32_t w2;
            if (seq == LONG_START)
                w2 = n < 448 ? INT32_MAX : n < 576 ? shortCur[127 - (n - 448)] : 0;
            else
                w2 = longCur[1023 - n];
            const int32_t a = w1 ? MulQ31(Unfold(v, 1024, n), w1) : 0;
            out[n * step] = Pcm(Sat32(int64_t(ovl[n]) + a));
            ovl[n] = w2 ? MulQ31(Unfold(v, 1024, n + 1024), w2) : 0;
        }
    }
    st.prevShape[outChannel] = uint8_t(cur);
}

} // namespace aac
