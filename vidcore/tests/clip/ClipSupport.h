// Shared by the clip and merge tests: recordings of the maker's format made
// from the playable x264 clip, a frame-by-frame read of a file through a file
// manager, and a play of a file through the port API collecting its pictures.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFiles.h"
#include "VcxApi.h"
#include "source/FileManager.h"

namespace clip {

constexpr int kClipFrames = 20;
constexpr int kWidth = 96, kHeight = 64;

inline std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/fileclip/" + name; }

// The clip (20 pictures, key every 5) as a recording of the maker's format,
// its frame numbers starting at startFrame and its clock at startClock.
inline std::string MakeRecording(gs::TempDir& dir, const std::string& name, uint32_t startFrame,
                                 uint32_t startClock, uint16_t videoCodec = 0x100)
{
    gs::BuildOptions opt = gs::RecordingOptions(startFrame, startClock);
    opt.width = kWidth;
    opt.height = kHeight;
    gs::BuiltStream built = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264"))), opt);
    gs::Recording rec(gs::MakeZqwbHeader(1, videoCodec));
    rec.AddStream(built);
    std::string path = dir.File(name);
    gs::WriteRecordingFile(path, {&rec});
    return path;
}

struct Frame {
    uint32_t kind, number, time, length;
};

// Every frame of a file as the file manager reads it (header first).
inline std::vector<Frame> ReadFrames(const std::string& path, STREAM_INFO* out = nullptr)
{
    std::vector<Frame> v;
    FM_HANDLE fm = nullptr;
    if (FM_Create(&fm) != FM_OK)
        return v;
    STREAM_INFO info{};
    if (FM_Open(fm, path.c_str(), &info) == FM_OK) {
        if (out)
            *out = info;
        DEMUX_FRAME_INFO f{};
        while (FM_ReadFrame(fm, &f) == FM_OK)
            v.push_back({f.nKind, f.nFrameNum, f.nTimeLow, f.nLength});
    }
    FM_Destroy(fm);
    return v;
}

inline std::vector<Frame> VideoOf(const std::vector<Frame>& all)
{
    std::vector<Frame> v;
    for (const Frame& f : all)
        if (f.kind >= DEMUX_KIND_KEY && f.kind <= DEMUX_KIND_VIDEO_P)
            v.push_back(f);
    return v;
}

// FFmpeg's picture i of the clip, planar Y, U, V.
inline std::vector<uint8_t> ReferencePicture(int i)
{
    static const gs::Bytes all = gs::ReadFile(Fixture("clip.yuv"));
    const size_t size = kWidth * kHeight * 3 / 2;
    if (all.size() < (i + 1) * size)
        return {};
    return std::vector<uint8_t>(all.begin() + i * size, all.begin() + (i + 1) * size);
}

struct Played {
    std::mutex mx;
    std::condition_variable cv;
    int indexed = 0, ended = 0, totalFrames = -1;
    std::vector<std::vector<uint8_t>> pictures; // planar Y, U, V

    static void OnIndex(int, void* user) { static_cast<Played*>(user)->Bump(&Played::indexed); }
    static void OnEnd(int, void* user) { static_cast<Played*>(user)->Bump(&Played::ended); }
    static void OnDecode(int, char* buf, int length, VCX_FRAME_INFO* info, void* user, int)
    {
        Played* p = static_cast<Played*>(user);
        if (info->nType != 3 || length != info->nWidth * info->nHeight * 3 / 2)
            return;
        // The engine hands out Y, V, U.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(buf);
        size_t y = (size_t)info->nWidth * info->nHeight, c = y / 4;
        std::vector<uint8_t> pic(b, b + y);
        pic.insert(pic.end(), b + y + c, b + y + 2 * c);
        pic.insert(pic.end(), b + y, b + y + c);
        std::lock_guard<std::mutex> lock(p->mx);
        p->pictures.push_back(std::move(pic));
    }
    void Bump(int Played::*field)
    {
        std::lock_guard<std::mutex> lock(mx);
        ++(this->*field);
        cv.notify_all();
    }
    template <typename Pred>
    bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mx);
        return cv.wait_for(lock, std::chrono::seconds(30), pred);
    }
};

// Opens the file at a port, waits for its index, plays it to its end and
// keeps every decoded picture. False when any step fails.
inline bool PlayFile(const std::string& path, Played* p)
{
    int port = -1;
    if (Vcx_GetPort(&port) != 1)
        return false;
    bool ok = Vcx_SetFileRefCallBack(port, &Played::OnIndex, p) == 1 &&
              Vcx_SetFileEndCallback(port, &Played::OnEnd, p) == 1 && Vcx_SetDecCBStream(port, 1) == 1 &&
              Vcx_SetDecCallBackExMend(port, &Played::OnDecode, nullptr, 0, p) == 1 &&
              Vcx_OpenFile(port, path.c_str()) == 1 && p->WaitFor([&] { return p->indexed > 0; });
    if (ok) {
        p->totalFrames = Vcx_GetFileTotalFrames(port);
        ok = Vcx_Play(port, 0) == 1 && p->WaitFor([&] { return p->ended > 0; });
        Vcx_Stop(port);
        Vcx_CloseFile(port);
    }
    Vcx_FreePort(port);
    return ok;
}

} // namespace clip
