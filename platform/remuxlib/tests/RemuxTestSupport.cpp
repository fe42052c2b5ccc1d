/*
 * Drives a Remuxlib handle from the tests and gathers what it hands out. Run and RunPackets create
 * a Handle, feed it, and call Finish, which waits for the work to drain, shuts the handle down and
 * returns the records Collector copied. Check then writes those records to a temporary file and
 * starts the Python checker on it. The rest prepares input: media headers, fixture bytes, and
 * program or transport streams that interleave a clip with G.711 audio.
 */
#include "RemuxTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "GroupStreamWriter.h"
#include "RemuxTestHooks.h"
#include "source/PsPacker.h"
#include "writers/TsWriter.h"

namespace rmxt {

int32_t Collector::Callback(RMXL_DETAIL_DATA* r, void* user)
{
    auto* c = static_cast<Collector*>(user);
    std::lock_guard<std::mutex> lock(c->mx);
    // The payload is copied so that the record stays valid after the callback returns. The lock
    // covers the list because Finish reads it too.
    c->records.push_back({r->wDataType, r->wFrameKind, r->nTimeStamp, Bytes(r->pData, r->pData + r->nLength)});
    return 0;
}

Bytes Header(uint16_t system, uint16_t video, uint16_t audio, uint8_t channels, uint32_t rate)
{
    // Fields are little-endian and bytes not set below stay zero. A rate of 48000 (0xBB80) is
    // stored as 80 BB 00 00 from offset 16; the sample size at offset 15 is 16 bits only when
    // channels are given.
    Bytes h(40, 0);
    h[0] = 'Z';
    h[1] = 'Q';
    h[2] = 'W';
    h[3] = 'B';
    h[4] = 1;
    h[5] = 1;
    h[8] = (uint8_t)system;
    h[9] = (uint8_t)(system >> 8);
    h[10] = (uint8_t)video;
    h[11] = (uint8_t)(video >> 8);
    h[12] = (uint8_t)audio;
    h[13] = (uint8_t)(audio >> 8);
    h[14] = channels;
    h[15] = channels ? 16 : 0;
    for (int i = 0; i < 4; ++i)
        h[16 + i] = (uint8_t)(rate >> (8 * i));
    return h;
}

Bytes ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty result, not an error.
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string FixturePath(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/remuxlib/" + name; }

std::string TempPath(const std::string& name)
{
    const char* t = std::getenv("TMPDIR");
    // The process id keeps test processes running side by side from overwriting each other's
    // files.
    return std::string(t ? t : "/tmp") + "/remux_" + std::to_string(getpid()) + "_" + name;
}

namespace {
// Owns one library handle for one run. The library holds a pointer to the member c, so the object
// must stay in place until Finish has released the handle. If creation fails, h is null and Finish
// returns no records.
struct Handle {
    RMXL_HANDLE h = nullptr;
    Collector c;
    Handle(const Bytes& header, uint32_t target)
    {
        RMXL_CREATE_PARAM p{header.data(), 40, target, 0x80000};
        if (RMXL_Create(&h, &p) != RMXL_OK)
            h = nullptr;
        else {
            RMXL_Start(h, 0, 0);
            // Registered before the constructor returns, and so before any input is fed.
            RMXL_RegisterDetailDataCallBack(h, &Collector::Callback, &c);
        }
    }
    std::vector<Record> Finish()
    {
        if (!h)
            return {};
        // Waiting comes first so that queued input is worked off before the stop; the records are
        // taken only after the release. Finish does not clear h, so call it once.
        RemuxTest_WaitIdle(h, 60000);
        RMXL_Stop(h);
        RMXL_Release(h);
        std::lock_guard<std::mutex> lock(c.mx);
        return std::move(c.records);
    }
};
} // namespace

std::vector<Record> Run(const Bytes& recording, uint32_t target, int passes, size_t block)
{
    // The recording must hold at least 40 bytes. This header goes in on its own first, and each
    // pass then sends it again as the start of the recording.
    Bytes header(recording.begin(), recording.begin() + 40);
    Handle run(header, target);
    if (!run.h)
        return {};
    RMXL_InputData(run.h, 0, header.data(), 40);
    for (int p = 0; p < passes; ++p)
        for (size_t at = 0; at < recording.size(); at += block) {
            // The last block is whatever remains: 40000 bytes in blocks of 16384 go in as 16384,
            // 16384 and 7232.
            size_t n = recording.size() - at < block ? recording.size() - at : block;
            RMXL_InputData(run.h, 0, recording.data() + at, (uint32_t)n);
        }
    RMXL_InputData(run.h, 0, header.data(), 40);
    return run.Finish();
}

std::vector<Record> RunPackets(const Bytes& header, const std::vector<Bytes>& packets, uint32_t target, int passes)
{
    Handle run(header, target);
    if (!run.h)
        return {};
    for (int p = 0; p < passes; ++p) {
        RMXL_InputData(run.h, 0, header.data(), 40);
        for (const Bytes& b : packets)
            RMXL_InputData(run.h, 0, b.data(), (uint32_t)b.size());
    }
    RMXL_InputData(run.h, 0, header.data(), 40);
    return run.Finish();
}

bool StripParameterSets(Bytes* p)
{
    // Assumes a plain 12-byte RTP header, so byte 12 holds the NAL type; the packet must have at
    // least 13 bytes. Types other than 7, 8 and 24, fragments included, pass through unchanged.
    uint8_t type = (*p)[12] & 0x1F;
    if (type == 7 || type == 8) {
        p->resize(12);
        return true;
    }
    if (type != 24)
        return false;
    std::vector<Bytes> keep;
    bool stripped = false;
    // In an aggregation packet (type 24) each unit follows a 16-bit big-endian size, starting at
    // byte 13. A unit running past the end stops the walk.
    for (size_t at = 13; at + 2 <= p->size();) {
        size_t n = (size_t)((*p)[at] << 8 | (*p)[at + 1]);
        if (at + 2 + n > p->size())
            break;
        Bytes nal(p->begin() + (ptrdiff_t)at + 2, p->begin() + (ptrdiff_t)(at + 2 + n));
        at += 2 + n;
        uint8_t t = nal.empty() ? 0 : nal[0] & 0x1F;
        if (t == 7 || t == 8)
            stripped = true;
        else
            keep.push_back(std::move(nal));
    }
    if (!stripped)
        return false;
    Bytes out(p->begin(), p->begin() + 12);
    // A single survivor becomes an ordinary single-NAL packet: SPS, PPS and IDR together turn into
    // the RTP header plus the IDR. Two or more are aggregated again under the old type byte.
    if (keep.size() == 1) {
        out.insert(out.end(), keep[0].begin(), keep[0].end());
    } else if (keep.size() > 1) {
        out.push_back((*p)[12]);
        for (const Bytes& n : keep) {
            out.push_back((uint8_t)(n.size() >> 8));
            out.push_back((uint8_t)n.size());
            out.insert(out.end(), n.begin(), n.end());
        }
    }
    *p = std::move(out);
    return true;
}

Bytes MakersPsWithG711(const std::string& clip, const Bytes& g711, bool alaw)
{
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(ReadAll(FixturePath(clip)));
    PSMUX_PARAM p{};
    p.nStreamMask = 3;
    p.nMaxPesSize = 5120;
    p.nVideoType = 0x1B;
    p.nAudioType = alaw ? 0x90 : 0x91;
    p.nDescFlags = 1 | 2 | 4 | 8;
    p.nSeqOption = 1;
    p.nWidth = 160;
    p.nHeight = 120;
    p.nFrameDuration = 3600;
    p.nSampleRate = 8000;
    p.nBitRate = 64000;
    PSMUX_MEM mem{};
    PSMUX_GetMemSize(&mem);
    // The packer works in memory supplied by the caller, so this buffer must outlive every use of
    // h.
    std::vector<uint8_t> state(mem.nSize);
    mem.pMem = state.data();
    mem.stParam = p;
    void* h = nullptr;
    if (PSMUX_Create(&mem, &h) != PSMUX_OK)
        return {};
    Bytes file = Header(2, 0x100, alaw ? 0x7111 : 0x7110, 1, 8000);
    Bytes out(1 << 19);
    auto pack = [&](PSMUX_FRAME& f) {
        f.pOut = out.data();
        f.nOutCapacity = (uint32_t)out.size();
        f.nMark = 0x5A51;
        // A frame the packer refuses adds nothing to the file; the rest still follow.
        if (PSMUX_PackFrame(h, &f) == PSMUX_OK)
            file.insert(file.end(), out.begin(), out.begin() + f.nOutLength);
    };
    const uint32_t base = 45000; // 45 kHz
    size_t audioAt = 0;
    for (size_t i = 0; i < aus.size(); ++i) {
        PSMUX_FRAME f{};
        f.nKind = aus[i].idr ? 3 : 1;
        f.bKey = aus[i].idr;
        f.bFirstPiece = f.bLastPiece = f.bFrameStart = f.bFrameEnd = 1;
        // At 45 kHz a 40 ms picture lasts 1800 ticks.
        f.nScr = base + (uint32_t)i * 1800;
        f.nPts = base + (uint32_t)i * 1800;
        f.nSequence = (uint32_t)i;
        f.pData = aus[i].bytes.data();
        f.nLength = (uint32_t)aus[i].bytes.size();
        pack(f);
        // Two 20 ms frames of 160 samples after each 40 ms picture.
        for (int k = 0; k < 2 && audioAt + 160 <= g711.size(); ++k) {
            PSMUX_FRAME a{};
            a.nKind = 4;
            a.bFirstPiece = a.bLastPiece = a.bFrameStart = a.bFrameEnd = 1;
            // Eight samples make a millisecond and 45 ticks do too, so each 160-byte frame
            // advances the time by 900. Two frames match one picture's 1800, which keeps audio and
            // video level.
            a.nPts = a.nScr = base + (uint32_t)(audioAt / 8) * 45;
            a.pData = g711.data() + audioAt;
            a.nLength = 160;
            pack(a);
            audioAt += 160;
        }
    }
    return file;
}

Bytes TsWithG711(const std::string& clip, const Bytes& g711, bool alaw)
{
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(ReadAll(FixturePath(clip)));
    rmxw::TsWriter w({{0x1B, 0x100, 0xE0}, {alaw ? 0x90u : 0x91u, 0x101, 0xC0}}, 0);
    Bytes ts = Header(3, 0x100, alaw ? 0x7111 : 0x7110, 1, 8000);
    const int64_t base = 126000;
    size_t audioAt = 0;
    for (size_t i = 0; i < aus.size(); ++i) {
        // Tables are repeated before every IDR picture, so a reader can start at any of them.
        if (aus[i].idr)
            w.WriteTables(ts);
        w.WritePes(0, aus[i].bytes.data(), aus[i].bytes.size(), base + (int64_t)i * 3600, -1, aus[i].idr, ts);
        for (int k = 0; k < 2 && audioAt + 160 <= g711.size(); ++k) {
            // Times here run at 90 kHz: 160 samples are 1800 ticks, two frames to a picture's
            // 3600.
            w.WritePes(1, g711.data() + audioAt, 160, base + (int64_t)audioAt * 90000 / 8000, -1, false, ts);
            audioAt += 160;
        }
    }
    return ts;
}

void WriteRecords(const std::vector<Record>& recs, const std::string& path)
{
    std::ofstream f(path, std::ios::binary);
    for (const Record& r : recs) {
        // Each record is a 12-byte little-endian header (type, kind, time stamp and payload
        // length) followed by the payload. The checker parses this layout, so both must change
        // together.
        uint8_t h[12];
        uint32_t n = (uint32_t)r.data.size();
        h[0] = (uint8_t)r.type;
        h[1] = (uint8_t)(r.type >> 8);
        h[2] = (uint8_t)r.kind;
        h[3] = (uint8_t)(r.kind >> 8);
        for (int i = 0; i < 4; ++i) {
            h[4 + i] = (uint8_t)(r.ts >> (8 * i));
            h[8 + i] = (uint8_t)(n >> (8 * i));
        }
        f.write((const char*)h, 12);
        f.write((const char*)r.data.data(), n);
    }
}

int Check(const std::string& kind, const std::vector<Record>& recs, const std::string& source, int passes,
          const std::string& audio)
{
    std::string path = TempPath(kind + "_records.bin");
    WriteRecords(recs, path);
    std::string cmd = std::string(REMUX_PYTHON) + " " + REMUX_CHECKER + " " + kind + " " + path + " " + source + " " +
                      std::to_string(passes) + " " + audio;
    // The video kind goes last and only when a caller has set it.
    if (const char* v = std::getenv("REMUX_VIDEO"))
        cmd += std::string(" ") + v;
    int r = std::system(cmd.c_str());
    // The records file is removed on success and kept on failure for inspection. Its name depends
    // on the kind and process only, so a later check of the same kind in this process overwrites
    // it.
    if (r == 0)
        std::remove(path.c_str());
    else
        std::printf("records kept in %s\n", path.c_str());
    return r;
}

} // namespace rmxt
