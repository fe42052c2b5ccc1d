// Small workers for the four module classes: a pushed-bytes source, a splitter
// of a toy frame format, decoder adapters that pass frames on as "pictures"
// and "sound", and a renderer that keeps what it gets. Each logs the calls it
// receives so that tests can check what the modules replay into them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/IDecoder.h"
#include "decoder/PrivateDataInfo.h"
#include "graph/Decoder.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "os/OsLock.h"
#include "render/IRenderer.h"
#include "source/ISource.h"
#include "source/SourceBuffer.h"
#include "splitter/FrameRecords.h"
#include "splitter/ISplitter.h"

using Log = std::vector<std::string>;

inline std::string Fmt(const char* name, long long a)
{
    return std::string(name) + "(" + std::to_string(a) + ")";
}
inline std::string Fmt(const char* name, long long a, long long b)
{
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

// Toy frame format of the test splitter: a 12-byte record head, then payload.
struct TOY_HEAD {
    uint32_t nLength;
    uint32_t nTimeStamp;
    uint16_t wCodec;
    uint8_t byKind;  // 0 video, 1 audio, 2 private data
    uint8_t byType;  // video: low byte of the frame type (0x1001 -> 1)
};
static_assert(sizeof(TOY_HEAD) == 12, "toy record head");

inline std::vector<uint8_t> ToyFrame(uint32_t ts, uint16_t codec, uint8_t kind, uint8_t type,
                                     const std::string& payload)
{
    TOY_HEAD h{(uint32_t)payload.size(), ts, codec, kind, type};
    std::vector<uint8_t> v(sizeof(h) + payload.size());
    std::memcpy(v.data(), &h, sizeof(h));
    std::memcpy(v.data() + sizeof(h), payload.data(), payload.size());
    return v;
}

class TestOwner : public IModuleOwner {
public:
    TestOwner() { OS_InitLock(&m_cs); }
    ~TestOwner() override { OS_DeleteLock(&m_cs); }
    void* GetEngineHandle() override { return this; }
    uint32_t SetFrameInterval(uint32_t interval, uint32_t index) override
    {
        intervals.push_back({interval, index});
        return 0;
    }
    OS_CRITICAL_SECTION* GetGraphLock() override { return &m_cs; }
    std::vector<std::pair<uint32_t, uint32_t>> intervals;
    OS_CRITICAL_SECTION m_cs;
};

// A source of pushed bytes: its first stream-data byte is the system format.
class TestStreamSource : public ISource {
public:
    TestStreamSource(CSource* owner, uint32_t index, Log* log, int fileLike, uint32_t fileFormat)
        : m_pOwner(owner), m_nIndex(index), m_pLog(log), m_nFileLike(fileLike), m_nFormat(fileFormat)
    {
    }
    ~TestStreamSource() override { m_pLog->push_back("~Source"); }
    uint32_t OpenStream(QD_STREAM_DATA* header, uint32_t* count) override
    {
        if (!header->pData || header->nLength < 1)
            return QD_ERR_PARAM;
        m_nFormat = header->pData[0];
        m_pBuffer = m_pOwner->GetStreamBuffer(m_nIndex);
        if (!m_pBuffer)
            return QD_ERR_NO_MEMORY;
        if (count)
            *count = 1;
        uint16_t type = (uint16_t)m_nFormat;
        return m_pOwner->CreateOutput(m_nIndex, &type);
    }
    uint32_t OpenFile(const char* path, uint32_t* count) override
    {
        m_pLog->push_back(std::string("OpenFile(") + path + ")");
        m_pBuffer = m_pOwner->GetStreamBuffer(m_nIndex);
        if (count)
            *count = 1;
        return m_pBuffer ? (uint32_t)QD_OK : (uint32_t)QD_ERR_NO_MEMORY;
    }
    uint32_t InputData(QD_STREAM_DATA* data) override
    {
        if (!m_pBuffer)
            return QD_ERR_STATE;
        return m_pBuffer->InputData(data->pData, (uint32_t)data->nLength);
    }
    uint32_t ReadData() override
    {
        uint8_t* p = nullptr;
        uint32_t n = 0;
        m_pBuffer->GetData(&p, &n);
        if (n == 0)
            return QD_ERR_NEED_DATA;
        uint32_t left = n;
        uint32_t r = m_pOwner->OutputData(m_nIndex, p, n, &left);
        m_pBuffer->Consume(n - left);
        return r;
    }
    uint32_t GetStreamInfo(STREAM_INFO* info) override
    {
        info->nSystemFormat = m_nFormat;
        return 0;
    }
    uint32_t SetIndexCallback(QD_FILE_INDEX_CB, void*) override
    {
        m_pLog->push_back("SetIndexCallback");
        return 0;
    }
    uint32_t SetBufferValue(uint32_t kind, uint32_t size) override
    {
        if (kind != 0)
            return QD_ERR_NOT_SUPPORTED;
        return m_pBuffer ? m_pBuffer->Resize(size) : 0;
    }
    uint32_t Close() override
    {
        m_pLog->push_back("Close");
        return 0;
    }
    int IsFileSource() override { return m_nFileLike; }

private:
    CSource* m_pOwner;
    uint32_t m_nIndex;
    Log* m_pLog;
    int m_nFileLike;
    uint32_t m_nFormat;
    CSourceBuffer* m_pBuffer = nullptr;
};

class TestSourceModule : public CSource {
public:
    TestSourceModule(IModuleOwner* owner, Log* log) : CSource(owner, 7), m_pLog(log) {}
    int fileLike = 0;
    uint32_t fileFormat = 0;

protected:
    ISource* NewStreamSource(uint32_t index) override
    {
        m_pLog->push_back("NewStreamSource");
        return new TestStreamSource(this, index, m_pLog, 0, 0);
    }
    ISource* NewFileSource(uint32_t index) override
    {
        m_pLog->push_back("NewFileSource");
        return new TestStreamSource(this, index, m_pLog, fileLike, fileFormat);
    }

private:
    Log* m_pLog;
};

// Cuts toy records out of its input and sends video on output 0 and audio on
// output 1, announcing a new codec with CreateOutput.
class TestSplitter : public ISplitter {
public:
    TestSplitter(CSplitter* module, uint32_t format, Log* log) : m_pModule(module), m_nFormat(format), m_pLog(log)
    {
    }
    ~TestSplitter() override { m_pLog->push_back(Fmt("~Splitter", m_nFormat)); }
    uint32_t SplitFrame(SPLIT_INPUT*, SPLIT_OUTPUT*) override { return QD_ERR_NOT_SUPPORTED; }
    uint32_t InputData(const uint8_t* data, uint32_t length, uint32_t* left) override
    {
        uint32_t pos = 0;
        uint32_t result = 0;
        while (length - pos >= sizeof(TOY_HEAD)) {
            TOY_HEAD h;
            std::memcpy(&h, data + pos, sizeof(h));
            if (length - pos - sizeof(h) < h.nLength)
                break;
            const uint8_t* payload = data + pos + sizeof(h);
            pos += sizeof(h) + h.nLength;
            uint32_t outIndex = h.byKind;
            if (m_wCodec[outIndex] != h.wCodec) {
                m_wCodec[outIndex] = h.wCodec;
                m_pModule->CreateOutput(outIndex, &h.wCodec);
            }
            if (h.byKind == 0) {
                VIDEO_FRAME_INFO vfi{};
                vfi.nFramePeriod = 40;
                vfi.stVideoPara.nFrameType = 0x1000 + h.byType;
                vfi.stVideoPara.nTimeStamp = h.nTimeStamp;
                vfi.stVideoPara.nFrameNum = m_nFrames++;
                vfi.stVideoPara.nWidth = 352;
                vfi.stVideoPara.nHeight = 288;
                result = m_pModule->OutputData(0, payload, h.nLength, &vfi);
            } else if (h.byKind == 1) {
                AUDIO_PARA ap{1, 16, 8000, 64000, h.nTimeStamp, 40};
                result = m_pModule->OutputData(1, payload, h.nLength, &ap);
            } else {
                PRIVATE_PARA pp{3, 1, -1, h.nTimeStamp};
                result = m_pModule->OutputData(2, payload, h.nLength, &pp);
            }
            if (result != 0)
                break;
        }
        *left = length - pos;
        return result;
    }
    uint32_t SetFlag(uint32_t type, uint32_t on) override
    {
        m_pLog->push_back(Fmt("SetFlag", type, on));
        return 0;
    }
    uint32_t Reset() override
    {
        m_pLog->push_back("Reset");
        return 0;
    }
    uint32_t SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key) override
    {
        m_pLog->push_back(Fmt("SetDecryptKey", type, bits) + ":" + std::string(reinterpret_cast<const char*>(key), bits / 8));
        return 0;
    }
    uint32_t Release() override
    {
        m_pLog->push_back("Release");
        return 0;
    }
    uint32_t RestartTimeBase() override { return 0; }
    uint32_t ProcessStream() override { return processResult; }
    uint32_t RegisterWatermarkCB(QD_CALLBACK, void* user) override
    {
        m_pLog->push_back(Fmt("RegisterWatermarkCB", (long long)(intptr_t)user));
        return 0;
    }
    uint32_t RegisterEncryptTypeCB(uint32_t mode, QD_ENCRYPT_TYPE_CB, void* user) override
    {
        m_pLog->push_back(Fmt("RegisterEncryptTypeCB", mode, (long long)(intptr_t)user));
        return 0;
    }
    uint32_t FlushFrame() override { return 0; }
    uint32_t Split() override { return 0; }
    uint32_t OutputFrame() override { return 0; }
    uint32_t GetDataNodeCount(int32_t*, int32_t*) override { return 0; }
    uint32_t SetPreRecord(uint32_t on, const STREAM_INFO* info) override
    {
        m_pLog->push_back(Fmt("SetPreRecord", on, info ? info->nSystemFormat : 99));
        return 0;
    }
    uint32_t RegisterPreRecordCB(QD_CALLBACK, void* user, uint32_t keyTime) override
    {
        m_pLog->push_back(Fmt("RegisterPreRecordCB", (long long)(intptr_t)user, keyTime));
        return 0;
    }
    uint32_t processResult = 0;

private:
    CSplitter* m_pModule;
    uint32_t m_nFormat;
    Log* m_pLog;
    uint16_t m_wCodec[3] = {};
    uint32_t m_nFrames = 0;
};

class TestSplitterModule : public CSplitter {
public:
    TestSplitterModule(IModuleOwner* owner, Log* log) : CSplitter(owner, 7), m_pLog(log) {}

protected:
    ISplitter* NewSplitter(uint32_t format, uint32_t index) override
    {
        m_pLog->push_back(Fmt("NewSplitter", format, index));
        return new TestSplitter(this, format, m_pLog);
    }

private:
    Log* m_pLog;
};

// "Decodes" by passing the payload on: video as a picture (frame type 3 with
// the key-frame mark) on output 0, audio as sound on output 1.
class TestAdapter : public IDecoder {
public:
    TestAdapter(CDecoder* module, uint32_t index, uint32_t codec, bool video, Log* log)
        : m_pModule(module), m_nIndex(index), m_nCodec(codec), m_bVideo(video), m_pLog(log)
    {
    }
    bool m_bPrivate = false; // private data leave on output 0, beside the pictures
    ~TestAdapter() override { m_pLog->push_back(Fmt("~Adapter", m_nCodec)); }
    uint32_t InputData(const uint8_t* data, uint32_t length, void* info) override
    {
        if (!data && !info) {
            m_pLog->push_back("Resume");
            return 0;
        }
        uint16_t type = (m_bVideo || m_bPrivate) ? 3 : 1;
        uint32_t out = (m_bVideo || m_bPrivate) ? 0 : 1;
        if (!m_bAnnounced) {
            m_bAnnounced = true;
            m_pModule->CreateOutput(out, &type);
        }
        if (m_bVideo) {
            VIDEO_PARA p = static_cast<VIDEO_FRAME_INFO*>(info)->stVideoPara;
            p.nKeyFrame = p.nFrameType == FRAME_TYPE_KEY;
            p.nFrameType = FRAME_TYPE_YV12;
            if (m_pfnCB) {
                QD_FRAME_INFO fi{};
                fi.nType = 3;
                fi.nTimeStamp = (int32_t)p.nTimeStamp;
                m_pfnCB(m_pModule->GetPlayer(), &fi, m_pUser, (int32_t)m_nIndex);
            }
            return m_pModule->OutputData(out, data, length, &p);
        }
        if (m_bPrivate) {
            PRIVATE_DATA_INFO pi{0, PRIVATE_OUT_RAW, static_cast<PRIVATE_PARA*>(info)->nTimeStamp};
            return m_pModule->OutputData(out, data, length, &pi);
        }
        AUDIO_PARA a = *static_cast<AUDIO_PARA*>(info);
        return m_pModule->OutputData(out, data, length, &a);
    }
    uint32_t SetDecodeType(uint32_t flags) override
    {
        m_pLog->push_back(Fmt("SetDecodeType", flags));
        return 0;
    }
    uint32_t RegisterDecodeCB(QD_DECODE_CB cb, void* user) override
    {
        m_pfnCB = cb;
        m_pUser = user;
        m_pLog->push_back(Fmt("RegisterDecodeCB", (long long)(intptr_t)user));
        return 0;
    }
    uint32_t SetPostProcess(uint32_t kind, uint32_t value) override
    {
        m_pLog->push_back(Fmt("SetPostProcess", kind, value));
        return 0;
    }
    uint32_t GetPostProcess(uint32_t, uint32_t* value) override
    {
        *value = 555;
        return 0;
    }
    uint32_t Close() override
    {
        m_pLog->push_back("Close");
        return 0;
    }

private:
    CDecoder* m_pModule;
    uint32_t m_nIndex;
    uint32_t m_nCodec;
    bool m_bVideo;
    Log* m_pLog;
    bool m_bAnnounced = false;
    QD_DECODE_CB m_pfnCB = nullptr;
    void* m_pUser = nullptr;
};

class TestDecoderModule : public CDecoder {
public:
    TestDecoderModule(IModuleOwner* owner, Log* log) : CDecoder(owner, 7), m_pLog(log) {}

protected:
    IDecoder* NewVideoAdapter(uint32_t index, uint32_t codec) override
    {
        m_pLog->push_back(Fmt("NewVideoAdapter", index, codec));
        return new TestAdapter(this, index, codec, true, m_pLog);
    }
    IDecoder* NewAudioAdapter(uint32_t index, uint32_t codec) override
    {
        m_pLog->push_back(Fmt("NewAudioAdapter", index, codec));
        return new TestAdapter(this, index, codec, false, m_pLog);
    }
    IDecoder* NewPrivateAdapter(uint32_t index) override
    {
        m_pLog->push_back(Fmt("NewPrivateAdapter", index));
        TestAdapter* a = new TestAdapter(this, index, CODEC_PRIVATE_DATA, false, m_pLog);
        a->m_bPrivate = true;
        return a;
    }

private:
    Log* m_pLog;
};

struct ReceivedFrame {
    std::string data;
    VIDEO_PARA video;
    AUDIO_PARA audio;
    bool isPrivate;
};

// Keeps every frame and logs the settings it receives.
class TestRenderer : public IRenderer {
public:
    TestRenderer(bool video, HWND window, Log* log) : m_bVideo(video), m_hWindow(window), m_pLog(log) {}
    ~TestRenderer() override { m_pLog->push_back(m_bVideo ? "~VideoDisplay" : "~AudioPlay"); }
    uint32_t InputData(const uint8_t* data, uint32_t length, void* para) override
    {
        ReceivedFrame f{std::string(reinterpret_cast<const char*>(data), length), {}, {}, false};
        if (m_bVideo)
            f.video = *static_cast<VIDEO_PARA*>(para);
        else
            f.audio = *static_cast<AUDIO_PARA*>(para);
        frames.push_back(f);
        return inputResult;
    }
    uint32_t InputPrivateData(const uint8_t* data, uint32_t length, void*) override
    {
        frames.push_back({std::string(reinterpret_cast<const char*>(data), length), {}, {}, true});
        return 0;
    }
    uint32_t RegisterDisplayCB(QD_CALLBACK, void* user, int32_t extra) override { return L(Fmt("RegisterDisplayCB", (intptr_t)user, extra)); }
    uint32_t RegisterWatermarkCB(QD_CALLBACK, void* user) override { return L(Fmt("RegisterWatermarkCB", (intptr_t)user)); }
    uint32_t RegisterDrawCB(QD_CALLBACK, void* user, int32_t region, uint32_t index) override
    {
        return L(Fmt("RegisterDrawCB", (intptr_t)user, region) + Fmt("", index));
    }
    uint32_t RegisterIVSDrawCB(QD_CALLBACK, void* user, int32_t region, uint32_t index) override
    {
        return L(Fmt("RegisterIVSDrawCB", (intptr_t)user, region) + Fmt("", index));
    }
    uint32_t RegisterFrameIntervalCB(FRAME_INTERVAL_CB cb, void* user, uint32_t index) override
    {
        intervalCB = cb;
        intervalUser = user;
        return L(Fmt("RegisterFrameIntervalCB", index));
    }
    uint32_t RegisterVideoDimensionCB(QD_CALLBACK, void* user, uint32_t index) override
    {
        return L(Fmt("RegisterVideoDimensionCB", (intptr_t)user, index));
    }
    uint32_t SetVideoWindow(HWND w, uint32_t region) override { return L(Fmt("SetVideoWindow", (long long)w, region)); }
    uint32_t SetDisplayRegion(const QD_RECT* r, uint32_t region) override
    {
        return L(Fmt("SetDisplayRegion", r ? r->right : -1, region));
    }
    uint32_t SetBufferValue(uint32_t kind, uint32_t value) override { return L(Fmt("SetBufferValue", (int32_t)kind, value)); }
    uint32_t GetBufferValue(uint32_t, uint32_t*) override { return QD_ERR_NOT_SUPPORTED; }
    uint32_t SetVolume(uint16_t v) override { return m_bVideo ? QD_ERR_NOT_SUPPORTED : L(Fmt("SetVolume", v)); }
    uint32_t GetVolume(uint16_t* v) override
    {
        *v = 1234;
        return 0;
    }
    uint32_t AdjustWaveAudio(int32_t v) override { return L(Fmt("AdjustWaveAudio", v)); }
    uint32_t SetVideoEffect(uint32_t kind, int32_t value, uint32_t region) override
    {
        return L(Fmt("SetVideoEffect", kind, value) + Fmt("", region));
    }
    uint32_t EnableRegion(uint32_t region, int32_t flag) override { return L(Fmt("EnableRegion", region, flag)); }
    uint32_t SetDisplayMode(int32_t mode) override { return L(Fmt("SetDisplayMode", mode)); }
    uint32_t SetPlayerLock(OS_CRITICAL_SECTION* lock) override
    {
        playerLock = lock;
        return L("SetPlayerLock");
    }
    uint32_t SetVideoEngine(int32_t e) override { return L(Fmt("SetVideoEngine", e)); }
    uint32_t SetAudioEngine(int32_t e) override { return L(Fmt("SetAudioEngine", e)); }
    uint32_t SetStreamMode(int32_t m) override { return L(Fmt("SetStreamMode", m)); }
    uint32_t FEC_SetParam(int32_t, tagFECParam*) override { return 0; }
    uint32_t ResetHoldFrame() override { return holdAnswer; }

    std::vector<ReceivedFrame> frames;
    uint32_t inputResult = 0;
    uint32_t holdAnswer = 1;
    FRAME_INTERVAL_CB intervalCB = nullptr;
    void* intervalUser = nullptr;
    OS_CRITICAL_SECTION* playerLock = nullptr;
    HWND window() const { return m_hWindow; }

private:
    uint32_t L(const std::string& s)
    {
        m_pLog->push_back(s);
        return 0;
    }
    bool m_bVideo;
    HWND m_hWindow;
    Log* m_pLog;
};

class TestRendererModule : public CRenderer {
public:
    TestRendererModule(IModuleOwner* owner, Log* log) : CRenderer(owner, 7), m_pLog(log) {}
    TestRenderer* At(uint32_t index) { return static_cast<TestRenderer*>(GetRendererObject(index)); }

protected:
    IRenderer* NewAudioPlay(uint32_t index, HWND window) override
    {
        m_pLog->push_back(Fmt("NewAudioPlay", index, (long long)window));
        return new TestRenderer(false, window, m_pLog);
    }
    IRenderer* NewVideoDisplay(uint32_t index, HWND window) override
    {
        m_pLog->push_back(Fmt("NewVideoDisplay", index, (long long)window));
        return new TestRenderer(true, window, m_pLog);
    }

private:
    Log* m_pLog;
};
