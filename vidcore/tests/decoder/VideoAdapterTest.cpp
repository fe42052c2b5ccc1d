#include <gtest/gtest.h>

#include <cstdlib>

#include "AdapterTestSupport.h"
#include "codecs/mjpeg/MjpegDec.h"
#include "decoder/ZQVDecoder.h"

namespace {

// A stand-in for the H.264 decoder that keeps its contract: its state lives in
// the caller's block, and the byte behind each slice header says what to do.
struct FakeState {
    int32_t width, height, refs, decodes;
    int32_t userData;
    uint32_t wmLen;
    uint8_t wm[64];
};

struct FakeLog {
    int creates = 0;
    H264DEC_PARAM lastParam{};
    int32_t lastRefs = 0;
    int pp0 = -1, pp1 = -1;
} g_fake;

FakeState* State(void* h) { return static_cast<FakeState*>(h); }

uint32_t FakeGetMemSize(H264DEC_PARAM* p)
{
    if (!p || !p->refCount)
        return H264DEC_ERR_NULL;
    p->memorySize = sizeof(FakeState) + 1024;
    return H264DEC_OK;
}

uint32_t FakeCreate(H264DEC_PARAM* p, H264DEC_HANDLE* h)
{
    if (!p || !h || !p->memory || (p->width & 15))
        return H264DEC_ERR_NULL;
    std::memset(p->memory, 0, p->memorySize);
    FakeState* s = reinterpret_cast<FakeState*>((reinterpret_cast<uintptr_t>(p->memory) + 63) & ~uintptr_t(63));
    s->width = p->width;
    s->height = p->height;
    s->refs = *p->refCount;
    ++g_fake.creates;
    g_fake.lastParam = *p;
    g_fake.lastRefs = *p->refCount;
    *h = s;
    return H264DEC_OK;
}

uint32_t FakePP0(H264DEC_HANDLE, int v) { g_fake.pp0 = v; return H264DEC_OK; }
uint32_t FakePP1(H264DEC_HANDLE, int v) { g_fake.pp1 = v; return H264DEC_OK; }
uint32_t FakeUserData(H264DEC_HANDLE h, int v) { State(h)->userData = v; return H264DEC_OK; }

uint32_t FakeGetUserData(H264DEC_HANDLE h, uint8_t** block)
{
    if (!State(h)->userData)
        return 0;
    *block = State(h)->wm;
    return State(h)->wmLen;
}

uint8_t LumaAt(int row, int col, int n) { return uint8_t(row * 3 + col + n * 11); }
uint8_t CbAt(int row, int col) { return uint8_t(60 + row * 2 + col); }
uint8_t CrAt(int row, int col) { return uint8_t(190 - row + col * 3); }

uint32_t FakeDecode(H264DEC_HANDLE h, H264DEC_IO* io)
{
    if (!h || !io || !io->frameInfo)
        return H264DEC_ERR_NULL;
    FakeState* s = State(h);
    // The command is the byte after the last slice NAL header.
    uint8_t cmd = 0;
    for (uint32_t i = 0; i + 4 < io->inputLength; ++i)
        if (io->input[i] == 0 && io->input[i + 1] == 0 && io->input[i + 2] == 1 &&
            ((io->input[i + 3] & 0x1F) == 5 || (io->input[i + 3] & 0x1F) == 1))
            cmd = io->input[i + 4];
    s->wmLen = 0;
    switch (cmd) {
    case 'N': return H264DEC_NO_OUTPUT;
    case 'R': return H264DEC_ERR_RESTART;
    case 'B': return H264DEC_ERR_BROKEN;
    case 'W':
    case 'X':
        std::memcpy(s->wm, cmd == 'W' ? "UWMI" : "ABCD", 4);
        s->wm[4] = 20;
        s->wm[5] = 0;
        for (int i = 0; i < 20; ++i)
            s->wm[6 + i] = uint8_t(0xA0 + i);
        s->wmLen = 26;
        break;
    default: break;
    }
    const int w = s->width, hh = s->height;
    for (int r = 0; r < hh; ++r)
        for (int c = 0; c < w; ++c)
            io->y[r * w + c] = LumaAt(r, c, s->decodes);
    for (int r = 0; r < hh / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            io->cb[r * (w / 2) + c] = CbAt(r, c);
            io->cr[r * (w / 2) + c] = CrAt(r, c);
        }
    io->frameInfo->fieldCoded = cmd == 'I' ? 1 : 0;
    io->outWidth = w;
    io->outHeight = hh;
    ++s->decodes;
    return H264DEC_OK;
}

const H264DEC_FUNCS kFake = {FakeGetMemSize, FakeCreate,      FakePP0,
                             FakePP1,        FakeUserData,    FakeGetUserData,
                             H264DEC_ParseSequenceHeader, FakeDecode};

// The sequence parameter set of an ffmpeg-made stream, NAL header first.
std::vector<uint8_t> SpsOf(const std::string& file)
{
    const std::vector<uint8_t> s = ReadFixture(file);
    for (size_t i = 0; i + 4 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && (s[i + 3] & 0x1F) == 7) {
            size_t end = i + 3;
            while (end + 3 < s.size() && !(s[end] == 0 && s[end + 1] == 0 && (s[end + 2] == 1 || s[end + 2] == 0)))
                ++end;
            return std::vector<uint8_t>(s.begin() + long(i + 3), s.begin() + long(end));
        }
    }
    return {};
}

// A coded frame: the 20-byte block header, then the access unit.
std::vector<uint8_t> Frame(bool key, char cmd, const std::vector<uint8_t>& sps = {})
{
    std::vector<uint8_t> f(20, 0);
    if (!sps.empty()) {
        f.insert(f.end(), {0, 0, 0, 1});
        f.insert(f.end(), sps.begin(), sps.end());
    }
    f.insert(f.end(), {0, 0, 0, 1, uint8_t(key ? 0x65 : 0x41), uint8_t(cmd), 0x80});
    return f;
}

VIDEO_FRAME_INFO Info(bool key, int32_t w, int32_t h, uint32_t ts, uint32_t num)
{
    VIDEO_FRAME_INFO i{};
    i.nFramePeriod = 40;
    i.stVideoPara.nFrameType = key ? FRAME_TYPE_KEY : FRAME_TYPE_P;
    i.stVideoPara.nWidth = w;
    i.stVideoPara.nHeight = h;
    i.stVideoPara.nTimeStamp = ts;
    i.stVideoPara.nFrameNum = num;
    i.stVideoPara.nFrameCounter = num + 100;
    i.stVideoPara.fFrameRate = 25.0f;
    i.stVideoPara.stAbsTime = QD_SYSTEM_TIME{2024, 2, 0, 29, 23, 59, 59, 980};
    return i;
}

// A decoder module whose video pins decode with the stand-in.
class FakeDecoderModule : public CDecoder {
public:
    using CDecoder::CDecoder;

protected:
    IDecoder* NewVideoAdapter(uint32_t index, uint32_t codec) override
    {
        return new CZQVDecoder(this, index, codec, GetPort(), &kFake);
    }
};

struct VideoChain {
    TestModuleOwner owner;
    FakeDecoderModule dec{&owner, 3};
    SinkModule sink;
    std::vector<uint8_t> bottom = SpsOf("crop_bottom.h264");
    std::vector<uint8_t> right = SpsOf("crop_right.h264");
    VideoChain()
    {
        g_fake = FakeLog{};
        dec.SetNextModule(&sink);
    }
    uint32_t Feed(const std::vector<uint8_t>& f, VIDEO_FRAME_INFO info, uint16_t codec = 0x100)
    {
        CBaseInput* in = dec.GetInput(0);
        in->SetMediaType(&codec);
        return in->InputData(f.data(), uint32_t(f.size()), &info);
    }
    uint32_t Key(int32_t w, int32_t h, const std::vector<uint8_t>& sps, char cmd = 'P', uint32_t ts = 0)
    {
        return Feed(Frame(true, cmd, sps), Info(true, w, h, ts, 0));
    }
    uint32_t P(char cmd = 'P', uint32_t ts = 40, int32_t w = 192, int32_t h = 112)
    {
        return Feed(Frame(false, cmd), Info(false, w, h, ts, 1));
    }
};

// The stand-in's picture n of w x h cut to cw x ch, as YV12.
std::vector<uint8_t> Expected(int w, int h, int cw, int ch, int n)
{
    std::vector<uint8_t> p;
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c)
            p.push_back(LumaAt(r, c, n));
    for (int r = 0; r < ch / 2; ++r)  // V
        for (int c = 0; c < cw / 2; ++c)
            p.push_back(CrAt(r, c));
    for (int r = 0; r < ch / 2; ++r)  // U
        for (int c = 0; c < cw / 2; ++c)
            p.push_back(CbAt(r, c));
    (void)w;
    (void)h;
    return p;
}

}  // namespace

TEST(VideoAdapter, SequenceCropAndCodecRecreation)
{
    VideoChain v;
    ASSERT_FALSE(v.bottom.empty());
    ASSERT_FALSE(v.right.empty());
    // 192x100 coded as 192x112: the bottom rows go.
    ASSERT_EQ(v.Key(192, 112, v.bottom), QD_OK);
    ASSERT_EQ(v.sink.blocks.size(), 1u);
    EXPECT_EQ(v.sink.types[0], 3);
    EXPECT_EQ(v.sink.blocks[0].video.nWidth, 192);
    EXPECT_EQ(v.sink.blocks[0].video.nHeight, 100);
    EXPECT_EQ(v.sink.blocks[0].video.nFrameType, FRAME_TYPE_YV12);
    EXPECT_EQ(v.sink.blocks[0].video.nKeyFrame, 1);
    EXPECT_EQ(v.sink.blocks[0].data, Expected(192, 112, 192, 100, 0));
    EXPECT_EQ(g_fake.creates, 1);
    EXPECT_EQ(g_fake.lastParam.width, 192);
    EXPECT_EQ(g_fake.lastParam.height, 112);
    EXPECT_EQ(g_fake.lastRefs, 4);
    ASSERT_EQ(v.P(), QD_OK);
    EXPECT_EQ(v.sink.blocks[1].data, Expected(192, 112, 192, 100, 1));
    EXPECT_EQ(v.sink.blocks[1].video.nKeyFrame, 0);

    // Fewer reference frames keep the instance, more make a new one.
    const std::vector<uint8_t> fewer = SpsOf("crop_bottom_ref1.h264");
    ASSERT_EQ(v.Key(192, 112, fewer), QD_OK);
    EXPECT_EQ(g_fake.creates, 1);
    ASSERT_EQ(v.Key(192, 112, v.bottom), QD_OK);
    EXPECT_EQ(g_fake.creates, 2);
    EXPECT_EQ(g_fake.lastRefs, 4);
    ASSERT_EQ(v.Key(192, 112, v.right), QD_OK);
    EXPECT_EQ(g_fake.creates, 2);

    // 180x96 coded 192 wide: every row loses its right end.
    v.sink.blocks.clear();
    ASSERT_EQ(v.Key(192, 96, v.right), QD_OK);
    EXPECT_EQ(g_fake.creates, 3);
    ASSERT_EQ(v.sink.blocks.size(), 1u);
    EXPECT_EQ(v.sink.blocks[0].video.nWidth, 180);
    EXPECT_EQ(v.sink.blocks[0].video.nHeight, 96);
    EXPECT_EQ(v.sink.blocks[0].data, Expected(192, 96, 180, 96, 0));

    // The decoder asks for a new instance: the next frame gets one.
    EXPECT_EQ(v.P('R', 40, 192, 96), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), 1u);
    ASSERT_EQ(v.Key(192, 96, v.right), QD_OK);
    EXPECT_EQ(g_fake.creates, 4);

    // An H.264 stream's padded height is cut by its own cropping window, and
    // a height that only looks padded is the picture's: 1088 coded rows show
    // 1080, 128 rows without a crop show all 128.
    struct Padded {
        const char* sps;
        int32_t w, h, shown;
    } padded[] = {{"crop_1080.h264", 1920, 1088, 1080}, {"uncropped_128.h264", 192, 128, 128}};
    for (const Padded& c : padded) {
        SCOPED_TRACE(c.sps);
        const std::vector<uint8_t> sps = SpsOf(c.sps);
        ASSERT_FALSE(sps.empty());
        v.sink.blocks.clear();
        ASSERT_EQ(v.Key(c.w, c.h, sps), QD_OK);
        EXPECT_EQ(g_fake.lastParam.height, c.h);
        ASSERT_EQ(v.sink.blocks.size(), 1u);
        EXPECT_EQ(v.sink.blocks[0].video.nHeight, c.shown);
        EXPECT_EQ(v.sink.blocks[0].data, Expected(c.w, c.h, c.w, c.shown, 0));
    }
}

TEST(VideoAdapter, RefusedFrames)
{
    VideoChain v;
    struct Case { int32_t w, h, bCount, type; uint32_t result; } cases[] = {
        {192, 63, 0, FRAME_TYPE_KEY, QD_ERR_PARAM},  {95, 112, 0, FRAME_TYPE_KEY, QD_ERR_PARAM},
        {192, 112, 3, FRAME_TYPE_KEY, QD_ERR_PARAM}, {192, 112, 0, 0x1006, QD_ERR_PARAM},
        {192, 112, 0, 0x1000, QD_ERR_PARAM},
    };
    for (const Case& c : cases) {
        VIDEO_FRAME_INFO i = Info(true, c.w, c.h, 0, 0);
        i.nBCount = c.bCount;
        i.stVideoPara.nFrameType = c.type;
        EXPECT_EQ(v.Feed(Frame(true, 'P', v.bottom), i), c.result) << c.w << "x" << c.h << " " << c.type;
    }
    // A key frame too short to hold a sequence set, and one without any.
    std::vector<uint8_t> tiny(24, 0);
    EXPECT_EQ(v.Feed(tiny, Info(true, 192, 112, 0, 0)), QD_ERR_PARAM);
    std::vector<uint8_t> none(20, 0);
    none.insert(none.end(), {0, 0, 0, 1, 0x65, 'P'});
    EXPECT_EQ(v.Feed(none, Info(true, 192, 112, 0, 0)), QD_ERR_DECODE);
    // Codec code 1 is the earlier H.264-based codec: an H.264 access unit is no
    // ORV264 frame and gives no picture.
    EXPECT_EQ(v.Feed(Frame(true, 'P'), Info(true, 192, 112, 0, 0), 1), QD_OK);
    EXPECT_TRUE(v.sink.blocks.empty());
}

TEST(VideoAdapter, DecodeModes)
{
    VideoChain v;
    // Nothing decodes before the first key frame.
    EXPECT_EQ(v.P(), QD_ERR_DECODE);
    ASSERT_EQ(v.Key(192, 112, v.bottom), QD_OK);
    ASSERT_EQ(v.P(), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), 2u);

    // Key frames only: P frames pass quietly.
    ASSERT_EQ(v.dec.SetDecodeType(6, 0), QD_OK);
    EXPECT_EQ(v.P(), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), 2u);
    ASSERT_EQ(v.Key(192, 112, v.bottom), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), 3u);

    // Video off, then on again: P frames fail until a key frame.
    ASSERT_EQ(v.dec.SetDecodeType(3, 0), QD_OK);
    EXPECT_EQ(v.Key(192, 112, v.bottom), QD_ERR_DECODE);
    ASSERT_EQ(v.dec.SetDecodeType(2, 0), QD_OK);
    EXPECT_EQ(v.P(), QD_ERR_DECODE);
    ASSERT_EQ(v.Key(192, 112, v.bottom), QD_OK);
    EXPECT_EQ(v.P(), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), 5u);

    // A frame without a picture: with resync the stream waits for a key frame.
    EXPECT_EQ(v.P('N'), QD_OK);
    EXPECT_EQ(v.P(), QD_ERR_DECODE);
    ASSERT_EQ(v.Key(192, 112, v.bottom), QD_OK);
    ASSERT_EQ(v.dec.SetDecodeType(10, 0), QD_OK);
    EXPECT_EQ(v.P('B'), QD_OK);
    EXPECT_EQ(v.P(), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), 7u);
}

TEST(VideoAdapter, WatermarkLimitsFullQueueAndCallback)
{
    VideoChain v;
    CallbackLog cb;
    v.dec.RegisterDecodeCB(&CallbackLog::Record, &cb, 0);
    // Watermarks only when asked for, and only tagged ones.
    ASSERT_EQ(v.Key(192, 112, v.bottom, 'W'), QD_OK);
    EXPECT_TRUE(v.sink.blocks.back().watermark.empty());
    ASSERT_EQ(v.dec.SetDecodeType(13, 0), QD_OK);
    ASSERT_EQ(v.Key(192, 112, v.bottom, 'W'), QD_OK);
    std::vector<uint8_t> payload;
    for (int i = 0; i < 20; ++i)
        payload.push_back(uint8_t(0xA0 + i));
    EXPECT_EQ(v.sink.blocks.back().watermark, payload);
    EXPECT_EQ(v.sink.blocks.back().video.nWatermarkFlag, 1);
    ASSERT_EQ(v.Key(192, 112, v.bottom, 'X'), QD_OK);
    EXPECT_EQ(v.sink.blocks.back().video.nWatermarkFlag, 0);

    // The callback sees each picture with its record.
    ASSERT_EQ(cb.infos.size(), 3u);
    const QD_FRAME_INFO& f = cb.infos[2];
    EXPECT_EQ(f.nType, 3);
    EXPECT_EQ(f.nLength, 192 * 100 * 3 / 2);
    EXPECT_EQ(f.nFrameNum, 0);
    EXPECT_EQ(f.nSequence, 100);
    EXPECT_EQ(f.nFramePeriod, 40);
    EXPECT_EQ(f.nWidth, 192);
    EXPECT_EQ(f.nHeight, 100);
    EXPECT_EQ(f.stAbsTime.wDay, 29);
    EXPECT_EQ(cb.data[2], v.sink.blocks.back().data);
    EXPECT_EQ(cb.handles[2], &v.owner);

    // Pictures before the limit are not sent.
    ASSERT_EQ(v.dec.SetOutputLimit(2, 5000, 0, 0), QD_OK);
    size_t sent = v.sink.blocks.size();
    EXPECT_EQ(v.P('P', 4960), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), sent);
    EXPECT_EQ(v.P('P', 5000), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), sent + 1);
    ASSERT_EQ(v.dec.SetOutputLimit(4, 5000, 40, 0), QD_OK);
    EXPECT_EQ(v.P('P', 5080), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), sent + 1);
    EXPECT_EQ(v.dec.SetOutputLimit(3, 0, 0, 0), QD_ERR_NOT_SUPPORTED);
    ASSERT_EQ(v.dec.ResetBuffer(0), QD_OK);

    // A full display keeps the picture for the resume.
    v.sink.m_nRefuse = 1;
    v.sink.blocks.clear();
    EXPECT_EQ(v.Key(192, 112, v.bottom, 'P', 7000), QD_ERR_VIDEO_FULL);
    EXPECT_TRUE(v.sink.blocks.empty());
    EXPECT_EQ(v.dec.Resume(0), QD_OK);
    ASSERT_EQ(v.sink.blocks.size(), 1u);
    EXPECT_EQ(v.sink.blocks[0].video.nTimeStamp, 7000u);
    EXPECT_EQ(v.sink.blocks[0].video.nKeyFrame, 1);
    EXPECT_EQ(v.dec.Resume(0), QD_OK);
    EXPECT_EQ(v.sink.blocks.size(), 1u);
}

namespace {

struct FakeDeinterlacer {
    static int calls;
    static VDEC_DEINTERLACE_FRAME last;
    static uint32_t GetMemSize(VDEC_DEINTERLACE_PARAM* p) { p->nWorkSize = 256; return 1; }
    static uint32_t Create(VDEC_DEINTERLACE_PARAM* p, void** inst) { *inst = p->pWork; return 1; }
    // Marks the output so that the callback's copy can be told apart.
    static uint32_t Process(void*, VDEC_DEINTERLACE_FRAME* f)
    {
        ++calls;
        last = *f;
        std::memcpy(f->pOutput[0], f->pField1[0], 192 * 100 * 3 / 2);  // the cropped picture
        f->pOutput[0][0] = 0xEE;
        return 1;
    }
};
int FakeDeinterlacer::calls = 0;
VDEC_DEINTERLACE_FRAME FakeDeinterlacer::last;
const VDEC_DEINTERLACER kFakeDeint = {FakeDeinterlacer::GetMemSize, FakeDeinterlacer::Create,
                                      FakeDeinterlacer::Process};

}  // namespace

TEST(VideoAdapter, InterlacedPicturesReachTheCallbackThroughTheDeinterlacer)
{
    VideoChain v;
    CallbackLog cb;
    v.dec.RegisterDecodeCB(&CallbackLog::Record, &cb, 0);
    ASSERT_EQ(v.Key(192, 112, v.bottom, 'I'), QD_OK);
    // Without a deinterlacer the fields go as they are.
    EXPECT_EQ(v.sink.blocks[0].video.nFlags & VIDEO_FLAG_INTERLACED, 1u);
    EXPECT_EQ(cb.data[0], v.sink.blocks[0].data);

    CZQVDecoder* a = dynamic_cast<CZQVDecoder*>(v.dec.GetAdapter(0));
    ASSERT_NE(a, nullptr);
    a->SetDeinterlacer(&kFakeDeint);
    ASSERT_EQ(v.Key(192, 112, v.bottom, 'I'), QD_OK);
    ASSERT_EQ(FakeDeinterlacer::calls, 1);
    // Fields one after the other: the second half a plane further.
    const uint8_t* pic = FakeDeinterlacer::last.pField1[0];
    EXPECT_EQ(FakeDeinterlacer::last.pField2[0], pic + 192 * 50);
    EXPECT_EQ(FakeDeinterlacer::last.nSrcLumaStride, 192);
    EXPECT_EQ(FakeDeinterlacer::last.nMode, 0);
    EXPECT_EQ(FakeDeinterlacer::last.nLevel, 3);
    EXPECT_EQ(cb.data[1][0], 0xEE);
    EXPECT_NE(v.sink.blocks[1].data[0], 0xEE);
    EXPECT_EQ(std::vector<uint8_t>(cb.data[1].begin() + 1, cb.data[1].end()),
              std::vector<uint8_t>(v.sink.blocks[1].data.begin() + 1, v.sink.blocks[1].data.end()));
    // A progressive picture is not deinterlaced.
    ASSERT_EQ(v.Key(192, 112, v.bottom, 'P'), QD_OK);
    EXPECT_EQ(FakeDeinterlacer::calls, 1);
}

TEST(VideoAdapter, SynchronousDecodeSendsNothing)
{
    VideoChain v;
    CallbackLog cb;
    v.dec.RegisterDecodeCB(&CallbackLog::Record, &cb, 0);
    ASSERT_EQ(v.Key(192, 112, v.bottom), QD_OK);
    std::vector<uint8_t> f = Frame(true, 'P', v.bottom);
    VIDEO_FRAME_INFO info = Info(true, 192, 112, 80, 2);
    VIDEO_PARA para{};
    DECODE_INPUT in{f.data(), uint32_t(f.size()), &info};
    DECODE_OUTPUT out{nullptr, 0, &para};
    ASSERT_EQ(v.dec.DecodeFrame(&in, &out, 0), QD_OK);
    // Cut to the window of the last sequence set.
    EXPECT_EQ(out.nLength, 192u * 100 * 3 / 2);
    EXPECT_EQ(std::vector<uint8_t>(out.pData, out.pData + out.nLength), Expected(192, 112, 192, 100, 1));
    EXPECT_EQ(para.nFrameType, FRAME_TYPE_YV12);
    EXPECT_EQ(para.nTimeStamp, 80u);
    EXPECT_EQ(v.sink.blocks.size(), 1u);
    EXPECT_EQ(cb.infos.size(), 1u);
    DECODE_INPUT missing{nullptr, 0, &info};
    EXPECT_EQ(v.dec.DecodeFrame(&missing, &out, 0), QD_ERR_PARAM);

    // Audio adapters decode no single frames.
    uint16_t g711 = 0x7111;
    v.dec.GetInput(1)->SetMediaType(&g711);
    AUDIO_PARA ap{1, 16, 8000, 64000, 0, 20};
    uint8_t b[8] = {};
    ASSERT_EQ(v.dec.GetInput(1)->InputData(b, 8, &ap), QD_OK);
    EXPECT_EQ(v.dec.DecodeFrame(&in, &out, 1), QD_ERR_NOT_SUPPORTED);
}

// A decoder that only ever decodes frame by frame (one decoding beside a
// player's chain) makes its codec for the sequence's reference frames too,
// and a second module set up after the first decodes as it does.
TEST(VideoAdapter, SynchronousDecodeFromTheStartTakesTheSequencesReferences)
{
    VideoChain v;
    ASSERT_NE(v.dec.GetDecoder(0x100, 0), nullptr);
    ASSERT_EQ(v.dec.SetPostProcess(0, 1, 0), QD_OK);
    std::vector<uint8_t> f = Frame(true, 'P', v.bottom);
    VIDEO_FRAME_INFO info = Info(true, 192, 112, 0, 0);
    VIDEO_PARA para{};
    DECODE_INPUT in{f.data(), uint32_t(f.size()), &info};
    DECODE_OUTPUT out{nullptr, 0, &para};
    ASSERT_EQ(v.dec.DecodeFrame(&in, &out, 0), QD_OK);
    EXPECT_EQ(g_fake.creates, 1);
    EXPECT_EQ(g_fake.lastRefs, 4);
    const std::vector<uint8_t> first(out.pData, out.pData + out.nLength);

    TestModuleOwner owner;
    FakeDecoderModule other{&owner, 3};
    EXPECT_FALSE(other.TakeSettings(&v.dec, 1)) << "a pin without an adapter";
    g_fake.pp0 = -1;
    ASSERT_TRUE(other.TakeSettings(&v.dec, 0));
    DECODE_OUTPUT again{nullptr, 0, &para};
    ASSERT_EQ(other.DecodeFrame(&in, &again, 0), QD_OK);
    EXPECT_EQ(g_fake.creates, 2);
    EXPECT_EQ(g_fake.lastRefs, 4);
    EXPECT_EQ(g_fake.pp0, 1) << "the options go with the settings";
    EXPECT_EQ(std::vector<uint8_t>(again.pData, again.pData + again.nLength), first);
}

TEST(VideoAdapter, MotionJpegPicturesEqualTheDecoderAndFfmpeg)
{
    Chain c;
    for (int n = 1; n <= 3; ++n) {
        std::vector<uint8_t> jpg = ReadFixture("pic" + std::to_string(n) + ".jpg");
        std::vector<uint8_t> frame(20, 0);
        frame.insert(frame.end(), jpg.begin(), jpg.end());
        // No size in the frame information: it comes from the picture.
        VIDEO_FRAME_INFO info = Info(true, 0, 0, uint32_t(n) * 40, uint32_t(n));
        CBaseInput* in = c.dec.GetInput(0);
        uint16_t code = 4;
        in->SetMediaType(&code);
        ASSERT_EQ(in->InputData(frame.data(), uint32_t(frame.size()), &info), QD_OK);
        ASSERT_EQ(c.sink.blocks.size(), size_t(n));
        const SentBlock& b = c.sink.blocks.back();
        EXPECT_EQ(b.video.nWidth, 176);
        EXPECT_EQ(b.video.nHeight, 144);
        ASSERT_EQ(b.data.size(), 176u * 144 * 3 / 2);

        // The same picture straight from the decoder, in YV12 order.
        MJPGDEC_IMAGE_INFO image{};
        MJPGDEC_HEADER_PARAM header{};
        header.imageInfo = &image;
        ASSERT_EQ(MJPGDEC_ParseHeader(jpg.data(), int32_t(jpg.size()), &header), MJPGDEC_OK);
        MJPGDEC_PARAM p{};
        p.width = 176;
        p.height = 144;
        p.imageInfo = &image;
        ASSERT_EQ(MJPGDEC_GetMemSize(&p), MJPGDEC_OK);
        std::vector<uint8_t> work(p.memSize + 64);
        p.workMemory = work.data();
        void* h = nullptr;
        ASSERT_EQ(MJPGDEC_Create(&p, &h), MJPGDEC_OK);
        alignas(64) static uint8_t yuv[176 * 144 * 3 / 2];
        MJPGDEC_FRAME fr{};
        fr.planeY = yuv;
        fr.planeCr = yuv + 176 * 144;
        fr.planeCb = yuv + 176 * 144 * 5 / 4;
        fr.bitstream = jpg.data();
        fr.bitstreamLen = int32_t(jpg.size());
        ASSERT_EQ(MJPGDEC_Decode(h, &fr), MJPGDEC_OK);
        EXPECT_EQ(b.data, std::vector<uint8_t>(yuv, yuv + sizeof(yuv)));

        // And close to FFmpeg's (planes Y, U, V there).
        const std::vector<uint8_t> ref = ReadFixture("pic" + std::to_string(n) + ".yuv");
        ASSERT_EQ(ref.size(), b.data.size());
        const size_t ys = 176 * 144, cs = ys / 4;
        long diff = 0;
        for (size_t i = 0; i < ys; ++i)
            diff += std::abs(int(b.data[i]) - int(ref[i]));
        for (size_t i = 0; i < cs; ++i) {
            diff += std::abs(int(b.data[ys + i]) - int(ref[ys + cs + i]));  // V
            diff += std::abs(int(b.data[ys + cs + i]) - int(ref[ys + i]));  // U
        }
        EXPECT_LT(double(diff) / double(b.data.size()), 1.0);
    }
}

TEST(VideoAdapter, PostProcessOptionsReachEveryInstance)
{
    VideoChain v;
    // Set before the first frame: the module replays it, the instance gets it.
    ASSERT_EQ(v.dec.SetPostProcess(1, 5, 0), QD_OK);
    ASSERT_EQ(v.Key(192, 112, v.bottom, 'I'), QD_OK);
    EXPECT_EQ(g_fake.pp1, 1);
    ASSERT_EQ(v.dec.SetPostProcess(0, 7, 0), QD_OK);
    EXPECT_EQ(g_fake.pp0, 7);
    uint32_t value = 9;
    ASSERT_EQ(v.dec.GetPostProcess(1, &value, 0), QD_OK);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(v.dec.GetPostProcess(0, &value, 0), QD_OK);
    EXPECT_EQ(value, 1u);  // the last picture was interlaced
    EXPECT_EQ(v.dec.GetPostProcess(2, &value, 0), QD_ERR_NOT_SUPPORTED);

    // A new instance for a new size keeps both options.
    g_fake.pp0 = g_fake.pp1 = -1;
    ASSERT_EQ(v.Key(192, 96, v.right), QD_OK);
    EXPECT_EQ(g_fake.pp0, 7);
    EXPECT_EQ(g_fake.pp1, 1);
    ASSERT_EQ(v.dec.GetPostProcess(0, &value, 0), QD_OK);
    EXPECT_EQ(value, 0u);

    // Motion JPEG has no such options.
    CZQVDecoder mjpeg(&v.dec, 1, CODEC_MJPEG, 3);
    EXPECT_EQ(mjpeg.SetPostProcess(0, 1), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(mjpeg.GetPostProcess(0, &value), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(mjpeg.GetPostProcess(0, nullptr), QD_ERR_PARAM);
}
