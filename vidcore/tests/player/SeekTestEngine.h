// The engine with real sources, splitters and video displays, and a decoder
// whose picture for a coded frame is that frame's bytes (so a shown picture
// says which frame it is), for the seek, step, backward-play and sync tests.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingFiles.h"
#include "decoder/IDecoder.h"
#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "QdApi.h"
#include "player/ModuleFactory.h"
#include "splitter/FrameRecords.h"

namespace seektest {

constexpr int32_t kWidth = 96, kHeight = 64;
// Bytes of a YV12 picture, a full luma plane and two quarter-size chroma planes: 96 * 64 * 3 / 2 =
// 9216.
constexpr uint32_t kPictureSize = kWidth * kHeight * 3 / 2;

// The picture the test decoder makes of a coded block.
inline std::string PictureOf(const uint8_t* block, uint32_t length)
{
    std::string pic(kPictureSize, '\0');
    // Longer blocks are cut and shorter ones stay padded with zeros, so blocks that agree in their
    // first 9216 bytes give equal pictures.
    std::memcpy(&pic[0], block, std::min<uint32_t>(length, kPictureSize));
    return pic;
}

// Decoders are numbered as they are made. Those from `slowFrom` on (the
// players' back-step decoders, made after the players') take `slowMs` for
// each frame they decode; the frames the others decode are counted.
struct DecoderKnobs {
    // Never counts back, so a test that wants later decoders slow has to choose SlowFrom relative
    // to the current count.
    static std::atomic<int>& Made() { static std::atomic<int> n{0}; return n; }
    // The start value is far above any serial a test reaches, so no decoder is slow until a test
    // lowers it.
    static std::atomic<int>& SlowFrom() { static std::atomic<int> n{1 << 30}; return n; }
    static std::atomic<int>& SlowMs() { static std::atomic<int> n{0}; return n; }
    static std::atomic<int>& FastDecodes() { static std::atomic<int> n{0}; return n; }
};

// Decodes in two ways: DecodeFrame returns the picture to its caller, while InputData pushes it
// into the module's output. On the second way one picture is held back when the output queue is
// full.
class BlockPictureAdapter : public IDecoder {
public:
    explicit BlockPictureAdapter(CDecoder* module, int serial = 0) : m_pModule(module), m_nSerial(serial) {}
    uint32_t DecodeFrame(DECODE_INPUT* in, DECODE_OUTPUT* out) override
    {
        if (!in || !out || !in->pData || !in->pFrameInfo || !out->pFrameInfo)
            return QD_ERR_PARAM;
        // Only DecodeFrame is slowed or counted; pictures made through InputData leave the
        // counters alone.
        if (m_nSerial >= DecoderKnobs::SlowFrom())
            std::this_thread::sleep_for(std::chrono::milliseconds(DecoderKnobs::SlowMs()));
        else
            ++DecoderKnobs::FastDecodes();
        Make(in->pData, in->nLength, in->pFrameInfo);
        // Points into the adapter's own buffer, so it is valid only until the next block is
        // decoded.
        out->pData = reinterpret_cast<uint8_t*>(&m_Picture[0]);
        out->nLength = kPictureSize;
        std::memcpy(out->pFrameInfo, &m_stPara, sizeof(m_stPara));
        return QD_OK;
    }
    uint32_t InputData(const uint8_t* data, uint32_t length, void* info) override
    {
        // A call without data and info is the retry after a full queue: it sends the held picture
        // again, or does nothing if none is held.
        if (!data && !info)
            return m_bPending ? Send() : QD_OK;
        // The output has to be created once, before the first picture is sent to it.
        if (!m_bAnnounced) {
            uint16_t type = 3;
            m_pModule->CreateOutput(0, &type);
            m_bAnnounced = true;
        }
        // Overwrites the picture buffer, so a held picture has to be retried first or it is lost.
        Make(data, length, info);
        // Backward play hands on only pictures up to the limit.
        if (m_nLimitKind == 4 && (uint64_t)m_stPara.nTimeStamp > (uint64_t)m_nLimitTime + m_nLimitOffset)
            return QD_OK;
        // The opposite limit: pictures before the sum are swallowed, and one exactly on it passes.
        if (m_nLimitKind == 2 && (uint64_t)m_stPara.nTimeStamp < (uint64_t)m_nLimitTime + m_nLimitOffset)
            return QD_OK;
        m_bPending = true;
        return Send();
    }
    uint32_t SetDecodeType(uint32_t) override { return QD_OK; }
    uint32_t ResetBuffer() override
    {
        // Drops the held picture and the limit but keeps m_bAnnounced, so the output is not
        // created a second time.
        m_bPending = false;
        m_nLimitKind = 0;
        return QD_OK;
    }
    uint32_t Close() override { return QD_OK; }
    uint32_t SetOutputLimit(uint32_t kind, uint32_t time, uint32_t offset) override
    {
        m_nLimitKind = kind;
        m_nLimitTime = time;
        m_nLimitOffset = offset;
        return QD_OK;
    }

private:
    void Make(const uint8_t* data, uint32_t length, void* info)
    {
        m_Picture = PictureOf(data, length);
        m_stPara = static_cast<VIDEO_FRAME_INFO*>(info)->stVideoPara;
        // Has to come before the next line, which overwrites the coded frame type with the picture
        // format.
        m_stPara.nKeyFrame = m_stPara.nFrameType == FRAME_TYPE_KEY ? 1 : 0;
        m_stPara.nFrameType = FRAME_TYPE_YV12;
        m_stPara.nWidth = kWidth;
        m_stPara.nHeight = kHeight;
    }
    uint32_t Send()
    {
        uint32_t r = m_pModule->OutputData(0, reinterpret_cast<const uint8_t*>(m_Picture.data()), kPictureSize,
                                           &m_stPara);
        // The picture stays pending here, and the changed code tells the caller to retry. Any
        // other result, errors included, ends the wait.
        if (r == QD_ERR_QUEUE_FULL)
            return QD_ERR_VIDEO_FULL;
        m_bPending = false;
        return r;
    }
    CDecoder* m_pModule;
    int m_nSerial;
    bool m_bAnnounced = false;
    bool m_bPending = false;
    std::string m_Picture;
    VIDEO_PARA m_stPara{};
    uint32_t m_nLimitKind = 0, m_nLimitTime = 0, m_nLimitOffset = 0;
};

class BlockPictureDecoder : public CDecoder {
public:
    // The serial is taken once per module, so all adapters of one module are slow or fast
    // together.
    BlockPictureDecoder(IModuleOwner* o, int32_t v) : CDecoder(o, v), m_nSerial(DecoderKnobs::Made()++) {}

protected:
    IDecoder* NewVideoAdapter(uint32_t, uint32_t) override { return new BlockPictureAdapter(this, m_nSerial); }

private:
    const int m_nSerial;
};

// Registers itself on construction and clears the registration on destruction, so only one may be
// alive at a time.
class Factory : public IModuleFactory {
public:
    Factory() { SetModuleFactory(this); }
    ~Factory() override { SetModuleFactory(nullptr); }
    CSource* NewSource(IModuleOwner* o, int32_t v) override { return new CSource(o, v); }
    CSplitter* NewSplitter(IModuleOwner* o, int32_t v) override { return new CSplitter(o, v); }
    CDecoder* NewDecoder(IModuleOwner* o, int32_t v) override { return new BlockPictureDecoder(o, v); }
    CRenderer* NewRenderer(IModuleOwner* o, int32_t v) override { return new CRenderer(o, v); }
};

struct Shown {
    int32_t frameNum;
    int32_t stamp;
    QD_SYSTEM_TIME abs;
    std::chrono::steady_clock::time_point at;
    std::string picture;
};

struct Collector {
    std::mutex mx;
    std::vector<Shown> shown;
    static void OnDisplay(void*, QD_FRAME_INFO* info, void* user, int32_t, int32_t)
    {
        auto* c = static_cast<Collector*>(user);
        std::string pic;
        // The fixed length holds because the test decoder makes pictures of no other size; without
        // data the picture stays empty.
        if (info->pData)
            pic.assign(reinterpret_cast<const char*>(info->pData), kPictureSize);
        std::lock_guard<std::mutex> lock(c->mx);
        c->shown.push_back({info->nFrameNum, info->nTimeStamp, info->stAbsTime, std::chrono::steady_clock::now(), pic});
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mx);
        return shown.size();
    }
    // Returns a copy, since the vector may grow during use; frame number and stamp are -1 when
    // nothing was shown.
    Shown Last()
    {
        std::lock_guard<std::mutex> lock(mx);
        return shown.empty() ? Shown{-1, -1, {}, {}, {}} : shown.back();
    }
    std::vector<Shown> Since(size_t from)
    {
        std::lock_guard<std::mutex> lock(mx);
        // Clamped, so a start beyond the end gives an empty list.
        return std::vector<Shown>(shown.begin() + (long)std::min(from, shown.size()), shown.end());
    }
};

inline bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    for (int i = 0; i < ms / 5; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look, for a condition that came true during the final sleep.
    return done();
}

inline std::vector<gs::AccessUnit> SeekClipUnits()
{
    return gs::SplitAccessUnits(gs::ReadFile(std::string(SUITE_FIXTURE_DIR) + "/seek/clip.264"));
}

// A player on a recording file, indexed, with its display callback.
struct FilePlayer {
    QD_HANDLE h = nullptr;
    Collector shown;
    uint32_t Open(const std::string& path, int32_t value)
    {
        uint32_t r = QD_CreateHandle(&h, QD_HANDLE_MANAGED, value);
        if (r != QD_OK)
            return r;
        // No window: the display decodes and calls back only.
        QD_SetVideoWindow(h, 0, 0, 0);
        // Registered before the file is opened, so no picture is missed. The callback keeps the
        // address of `shown`, so this object must not move.
        QD_RegisterDisplayCB(h, reinterpret_cast<QD_CALLBACK>(&Collector::OnDisplay), &shown, 0, 0);
        // The file is indexed only for a caller that asks to hear of it.
        QD_RegisterFileIndexCB(h, [](void*, uint32_t, void*) {}, nullptr);
        r = QD_OpenFile(h, path.c_str());
        if (r != QD_OK)
            return r;
        QD_FRAME_POS pos{};
        // The index counts as ready once a key frame position can be found; after 10 s without
        // one, Open fails.
        return WaitFor([&] { return QD_GetKeyFramePos(h, QD_POS_FRAME, 0, &pos, 0) == QD_OK; }) ? QD_OK
                                                                                                 : QD_ERR_STATE;
    }
    ~FilePlayer()
    {
        // Runs before the members are destroyed, so `shown` still exists while the handle is being
        // closed.
        if (h)
            QD_DestroyHandle(h);
    }
};

} // namespace seektest
