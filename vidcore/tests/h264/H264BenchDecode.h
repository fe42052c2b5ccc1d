// What both speed programs share: the clocks, the stream's picture size and
// one decode of all access units with our decoder.
#pragma once
#include <time.h>

#include <cstdio>
#include <vector>

#include "H264StreamHarness.h"
#include "h264/H264Dec.h"

namespace h264bench {

inline double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Processor time of this thread: on a shared, loaded machine the wall clock
// measures the other users as much as the decoder.
inline double CpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct StreamSize {
    int width = 0, height = 0, refs = 0;
};

inline bool ReadSize(const Bytes& stream, StreamSize* s)
{
    for (const Nal& n : SplitNals(stream)) {
        if (n.type != 7)
            continue;
        const size_t header = stream[n.offset + 2] == 1 ? 3 : 4;
        Bytes sps(stream.begin() + long(n.offset + header), stream.begin() + long(n.offset + n.length));
        H264DEC_SEQ_DETAIL detail{};
        H264DEC_SEQ_INFO info{0, 0, &detail};
        if (H264DEC_ParseSequenceHeader(sps.data(), uint32_t(sps.size()), &info) != H264DEC_OK)
            return false;
        s->width = info.width;
        s->height = info.height - detail.cropTop - detail.cropBottom;
        s->refs = detail.maxNumRefFrames;
        return true;
    }
    return false;
}

// Frames output and seconds spent, or frames -1 on failure.
struct Run {
    long frames = -1;
    double seconds = 0;
    double cpuSeconds = 0;
};

inline Run DecodeOurs(const std::vector<Bytes>& units, const StreamSize& size)
{
    Run r;
    TestDecoder d;
    if (!d.Make(size.width, size.height, size.refs))
        return r;
    // The decoder rewrites each unit in place: copies are made up front.
    std::vector<Bytes> work = units;
    for (Bytes& u : work)
        u.reserve(1);
    long frames = 0;
    const double t0 = Now();
    const double c0 = CpuNow();
    for (Bytes& u : work) {
        d.io = H264DEC_IO{};
        const size_t luma = size_t((size.width + 15) & ~15) * size_t((size.height + 15) & ~15);
        d.io.y = d.planes.get();
        d.io.cr = d.planes.get() + luma;
        d.io.cb = d.planes.get() + luma + ((luma / 4 + 15) & ~size_t(15));
        d.io.input = u.data();
        d.io.inputLength = uint32_t(u.size());
        d.io.frameInfo = &d.info;
        const uint32_t res = H264DEC_Decode(d.handle, &d.io);
        if (res == H264DEC_OK)
            ++frames;
        else if (res != H264DEC_NO_OUTPUT)
            std::fprintf(stderr, "h264_bench: our decoder returned 0x%X on unit %ld\n", res, long(&u - work.data()));
    }
    r.seconds = Now() - t0;
    r.cpuSeconds = CpuNow() - c0;
    r.frames = frames;
    return r;
}

}  // namespace h264bench
