#include "source/StreamSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GroupStreamWriter.h"
#include "graph/ErrorCodes.h"
#include "graph/Source.h"
#include "source/SourceBuffer.h"

namespace {
class CRecorder;

// Stands in for the splitter's input: keeps every delivery and leaves the
// last `keep` bytes of each unused.
class CRecorderInput : public CBaseInput {
public:
    CRecorderInput(CRecorder* owner, uint32_t index) : CBaseInput(index), m_pOwner(owner) {}
    uint32_t InputData(const uint8_t* data, uint32_t length, void* left) override;

private:
    CRecorder* m_pOwner;
};

class CRecorder : public CBaseModule {
public:
    CBaseInput* GetInput(uint32_t index) override { return m_Inputs.Get(this, index); }
    CBaseOutput* GetOutput(uint32_t) override { return nullptr; }
    std::vector<std::vector<uint8_t>> got;
    uint16_t mediaType = 0;
    uint32_t keep = 0;
    uint32_t answer = 0;

private:
    CPinSlots<CRecorderInput, CRecorder> m_Inputs;
};

uint32_t CRecorderInput::InputData(const uint8_t* data, uint32_t length, void* left)
{
    m_pOwner->got.emplace_back(data, data + length);
    m_pOwner->mediaType = m_wMediaType;
    *static_cast<uint32_t*>(left) = length < m_pOwner->keep ? length : m_pOwner->keep;
    return m_pOwner->answer;
}

struct Rig {
    CSource src{nullptr, 3};
    CRecorder next;
    Rig() { src.SetNextModule(&next); }
    uint32_t Open(gs::Bytes h, uint32_t* count = nullptr)
    {
        uint32_t n = 0;
        QD_STREAM_DATA d{0, (int32_t)h.size(), h.data()};
        return src.OpenStream(&d, count ? count : &n);
    }
    uint32_t Push(gs::Bytes b)
    {
        QD_STREAM_DATA d{1, (int32_t)b.size(), b.data()};
        return src.InputData(&d, 0);
    }
    uint32_t End()
    {
        QD_STREAM_DATA d{1, -1, nullptr};
        return src.InputData(&d, 0);
    }
    CStreamSource* Stream() { return static_cast<CStreamSource*>(src.GetSourceObject(0)); }
    uint32_t Unread()
    {
        uint8_t* p;
        uint32_t n;
        src.GetStreamBuffer(0)->GetData(&p, &n);
        return n;
    }
};
} // namespace

TEST(StreamSource, OpenReadsEveryHeaderForm)
{
    struct Case { gs::Bytes header; uint32_t result, sys, videos, codec, audios, audio, channels, bitRate; } cases[] = {
        {gs::MakeOlderHeader("4WVB", 0, 0x1001, 0x1001, 16, 8000, 0x1001, 0x7110, 0), 0, 1, 1, 3, 1, 0x7110, 0x1001, 1},
        {gs::MakeOlderHeader("2WVB", 0, 0x1001, 0x1002, 16, 8000, 0x1001, 0x7111, 0), 0, 1, 1, 2, 1, 0x7111, 0x1002, 1},
        {gs::MakeZqwbHeader(1, 0, 0), 0, 1, 0, 0, 0, 0, 0, 0},
        {gs::MakeZqwbHeader(3, 0x100, 0x2000, 2, 16, 48000, 128000), 0, 3, 1, 0x100, 1, 0x2000, 2, 128000},
        {gs::MakeOlderHeader("ABCD", 0, 0, 0, 0, 0, 0, 0, 0), QD_ERR_NOT_SUPPORTED, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        uint32_t count = 0;
        ASSERT_EQ(rig.Open(c.header, &count), c.result);
        if (c.result)
            continue;
        EXPECT_EQ(count, 1u);
        uint16_t type = 0;
        rig.next.GetInput(0)->GetMediaType(&type);
        EXPECT_EQ(type, c.sys); // the output pin carries the system format
        STREAM_INFO info{};
        info.nDemux = 55; // left as the caller passed it
        ASSERT_EQ(rig.src.GetStreamInfo(&info), QD_OK);
        EXPECT_EQ(info.nDemux, 55u);
        EXPECT_EQ(info.nSystemFormat, c.sys);
        EXPECT_EQ(info.nVideoCount, c.videos);
        EXPECT_EQ(info.nAudioCount, c.audios);
        if (c.videos) {
            EXPECT_EQ(info.pVideo[0]->nCodec, c.codec);
        }
        if (c.audios) {
            EXPECT_EQ(info.pAudio[0]->nCodec, c.audio);
            EXPECT_EQ(info.pAudio[0]->nChannels, c.channels);
            EXPECT_EQ(info.pAudio[0]->nBitRate, c.bitRate);
        }
    }
}

TEST(StreamSource, OpenRefusesBadRecords)
{
    Rig rig;
    gs::Bytes h = gs::MakeZqwbHeader(1, 0x100);
    uint32_t n = 0;
    QD_STREAM_DATA typeOne{1, 40, h.data()}, shortOne{0, 39, h.data()}, noData{0, 40, nullptr};
    EXPECT_EQ(rig.src.OpenStream(&typeOne, &n), QD_ERR_PARAM);
    EXPECT_EQ(rig.src.OpenStream(&shortOne, &n), QD_ERR_PARAM);
    EXPECT_EQ(rig.src.OpenStream(&noData, &n), QD_ERR_PARAM);
    QD_STREAM_DATA ok{0, 40, h.data()};
    EXPECT_EQ(rig.Stream()->OpenStream(&ok, nullptr), QD_ERR_PARAM);
    // Input before a successful open.
    EXPECT_EQ(rig.Push({1, 2, 3}), QD_ERR_STATE);
    EXPECT_EQ(rig.src.ReadData(0), QD_ERR_STATE);
}

TEST(StreamSource, HeaderIsDeliveredFirstThenTheBufferedBytes)
{
    Rig rig;
    gs::Bytes h = gs::MakeZqwbHeader(1, 0x100);
    ASSERT_EQ(rig.Open(h), QD_OK);
    ASSERT_EQ(rig.Push(gs::Bytes(100, 0x5A)), QD_OK);
    rig.next.keep = 30;
    EXPECT_EQ(rig.src.ReadData(0), QD_OK);
    ASSERT_EQ(rig.next.got.size(), 2u);
    EXPECT_EQ(rig.next.got[0], h);
    // The buffer starts with the header block given at open.
    ASSERT_EQ(rig.next.got[1].size(), 140u);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), rig.next.got[1].begin()));
    EXPECT_EQ(rig.Unread(), 30u); // what the splitter left stays
    EXPECT_EQ(rig.src.ReadData(0), QD_OK);
    ASSERT_EQ(rig.next.got.size(), 3u); // the header only once
    EXPECT_EQ(rig.next.got[2].size(), 30u);
}

TEST(StreamSource, RtpBlocksCarryLengthPrefixes)
{
    Rig rig;
    gs::Bytes h = gs::MakeZqwbHeader(4, 0x100);
    ASSERT_EQ(rig.Open(h), QD_OK);
    ASSERT_EQ(rig.Push({9, 8, 7}), QD_OK);
    EXPECT_EQ(rig.src.ReadData(0), QD_OK);
    ASSERT_EQ(rig.next.got.size(), 2u);
    gs::Bytes first = {40, 0, 0, 0};
    first.insert(first.end(), h.begin(), h.end());
    EXPECT_EQ(rig.next.got[0], first);
    gs::Bytes second = first;
    second.insert(second.end(), {3, 0, 0, 0, 9, 8, 7});
    EXPECT_EQ(rig.next.got[1], second);
    // Reopened as another format, the prefix is off again.
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(1, 0x100)), QD_OK);
    ASSERT_EQ(rig.Push({1, 2}), QD_OK);
    EXPECT_EQ(rig.Unread(), 42u);
}

TEST(StreamSource, EndOfStreamOnceTheBufferRunsDry)
{
    Rig rig;
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(1, 0x100)), QD_OK);
    rig.next.keep = 1000;
    rig.next.answer = QD_ERR_NEED_DATA;
    EXPECT_EQ(rig.src.ReadData(0), QD_ERR_NEED_DATA);
    EXPECT_EQ(rig.End(), QD_OK);
    EXPECT_EQ(rig.src.ReadData(0), QD_ERR_STREAM_END);
    EXPECT_EQ(rig.Unread(), 0u);
    rig.next.answer = QD_OK;
    EXPECT_EQ(rig.src.ReadData(0), QD_ERR_STREAM_END); // nothing buffered

    // A stream opened again is not over before its own end mark.
    rig.src.GetSourceObject(0)->Close();
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(1, 0x100)), QD_OK);
    rig.next.answer = QD_ERR_NEED_DATA;
    EXPECT_EQ(rig.src.ReadData(0), QD_ERR_NEED_DATA);
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(1, 0x100)), QD_OK);
    EXPECT_EQ(rig.src.ReadData(0), QD_ERR_NEED_DATA);
}

TEST(StreamSource, InputErrorsAndAFullBuffer)
{
    Rig rig;
    ASSERT_EQ(rig.src.SetBufferSize(0, 51200, 0), QD_OK);
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(1, 0x100)), QD_OK);
    QD_STREAM_DATA empty{1, 0, (uint8_t*)"x"}, none{1, 5, nullptr};
    EXPECT_EQ(rig.src.InputData(&empty, 0), QD_ERR_PARAM);
    EXPECT_EQ(rig.src.InputData(&none, 0), QD_ERR_PARAM);
    EXPECT_EQ(rig.Stream()->InputData(nullptr), QD_ERR_PARAM);
    EXPECT_EQ(rig.Push(gs::Bytes(51200 - 40 + 1, 1)), QD_ERR_QUEUE_FULL);
    EXPECT_EQ(rig.Unread(), 40u);
    EXPECT_EQ(rig.Push(gs::Bytes(51200 - 40, 1)), QD_OK);
}

TEST(StreamSource, BufferSizeValueAndReset)
{
    Rig rig;
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(1, 0x100)), QD_OK);
    CStreamSource* s = rig.Stream();
    EXPECT_EQ(s->SetBufferValue(0, 51199), QD_ERR_PARAM);
    EXPECT_EQ(s->SetBufferValue(0, 102400001), QD_ERR_PARAM);
    EXPECT_EQ(s->SetBufferValue(1, 60000), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(s->SetBufferValue(0, 51200), QD_OK);
    uint32_t v = 0;
    EXPECT_EQ(s->GetBufferValue(0, &v), QD_OK);
    EXPECT_EQ(v, 51200u);
    EXPECT_EQ(rig.Unread(), 40u); // the header block survives the resize
    EXPECT_EQ(s->GetBufferValue(2, &v), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(s->GetBufferValue(0, nullptr), QD_ERR_PARAM);
    EXPECT_EQ(rig.src.ResetBuffer(0), QD_OK);
    EXPECT_EQ(rig.Unread(), 0u);
}

// Kind 1 of the buffer value: the unread bytes when they hold a whole unit.
TEST(StreamSource, CompletenessOfBufferedUnits)
{
    auto pack = [](uint32_t n, uint8_t stuffing) {
        gs::Bytes b(n, 0xFF);
        b[0] = 0, b[1] = 0, b[2] = 1, b[3] = 0xBA;
        if (n > 13)
            b[13] = (uint8_t)(0xF8 | stuffing);
        return b;
    };
    auto pes = [](uint32_t n, uint16_t len) {
        gs::Bytes b(n < 6 ? 6 : n, 0);
        b[2] = 1, b[3] = 0xE0, b[4] = (uint8_t)(len >> 8), b[5] = (uint8_t)len;
        b.resize(n);
        return b;
    };
    gs::Group g;
    g.groupType = 0x1003;
    g.blocks = {{0x1004, 0, gs::Bytes(30, 1)}, {0x1005, 0, gs::Bytes(10, 2)}};
    gs::Bytes group = gs::WriteGroup(g);
    gs::Bytes oddBlock = group;
    oddBlock[48] = 0x06; // a block type outside the list ends the walk
    gs::Bytes notGroup = group;
    notGroup[24] = 0x09;
    gs::Bytes ts(188, 0);
    ts[0] = 0x47;
    struct Case { uint32_t format; gs::Bytes data; bool complete; } cases[] = {
        {2, pack(18, 5), false}, {2, pack(19, 5), true}, {2, pack(13, 0), false}, {2, pes(5, 0), false},
        {2, pes(16, 10), true},  {2, pes(15, 10), false}, {2, gs::Bytes{0, 0, 1, 0xB9, 0, 0}, false},
        {3, ts, true}, {3, gs::Bytes(ts.begin(), ts.end() - 1), false},
        {1, group, true}, {1, gs::Bytes(group.begin(), group.end() - 1), false},
        {1, gs::Bytes(group.begin(), group.begin() + 47), false}, {1, gs::Bytes(group.begin(), group.begin() + 60), false},
        {1, oddBlock, true}, {1, gs::Bytes(notGroup.begin(), notGroup.begin() + 60), true},
        {4, gs::Bytes{1}, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(CStreamSource::IsDataComplete(c.format, c.data.data(), (uint32_t)c.data.size()), c.complete)
            << "case " << i++;
    }

    // Through the source: 0 until the program stream pack is whole.
    Rig rig;
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(2, 0x100)), QD_OK);
    rig.next.keep = 0;
    ASSERT_EQ(rig.src.ReadData(0), QD_OK); // the splitter takes the header
    ASSERT_EQ(rig.Push(pack(18, 5)), QD_OK);
    uint32_t v = 1;
    EXPECT_EQ(rig.src.GetBufferValue(1, &v, 0), QD_OK);
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(rig.Push({0xFF}), QD_OK);
    EXPECT_EQ(rig.src.GetBufferValue(1, &v, 0), QD_OK);
    EXPECT_EQ(v, 19u);
}

TEST(StreamSource, AccessBufferConsumesAndPeeks)
{
    Rig rig;
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(1, 0x100)), QD_OK);
    ASSERT_EQ(rig.Push(gs::Bytes(60, 3)), QD_OK);
    SOURCE_ACCESS_CMD cmd{2, 10};
    SOURCE_ACCESS acc{nullptr, 0, &cmd};
    EXPECT_EQ(rig.src.AccessBuffer(&acc, 0), QD_ERR_PARAM);
    EXPECT_EQ(rig.Unread(), 100u);
    cmd = {1, 40};
    EXPECT_EQ(rig.src.AccessBuffer(&acc, 0), QD_OK);
    EXPECT_EQ(acc.pData, nullptr);
    EXPECT_EQ(rig.Unread(), 60u);
    cmd = {0, 10};
    EXPECT_EQ(rig.src.AccessBuffer(&acc, 0), QD_OK);
    ASSERT_NE(acc.pData, nullptr);
    EXPECT_EQ(acc.nLength, 50u);
    EXPECT_EQ(acc.pData[0], 3);
    EXPECT_EQ(rig.Stream()->AccessBuffer(&acc, 1), QD_ERR_PARAM); // the flag must be 0
    SOURCE_ACCESS noCmd{nullptr, 0, nullptr};
    EXPECT_EQ(rig.Stream()->AccessBuffer(&noCmd, 0), QD_ERR_PARAM);
}

TEST(StreamSource, CloseClearsTheStream)
{
    Rig rig;
    ASSERT_EQ(rig.Open(gs::MakeZqwbHeader(1, 0x100)), QD_OK);
    ASSERT_EQ(rig.Push({1, 2, 3}), QD_OK);
    EXPECT_EQ(rig.Stream()->Release(), QD_OK);
    EXPECT_EQ(rig.Unread(), 0u);
    EXPECT_EQ(rig.Push({1}), QD_ERR_STATE);
    EXPECT_EQ(rig.src.ReadData(0), QD_ERR_STATE);
    STREAM_INFO info{};
    EXPECT_EQ(rig.src.GetStreamInfo(&info), QD_OK);
    EXPECT_EQ(info.nSystemFormat, 0u);
    EXPECT_EQ(info.nVideoCount, 0u);
    // The stream source offers none of the file operations.
    CStreamSource* s = rig.Stream();
    QD_FRAME_POS pos{};
    float f;
    EXPECT_EQ(s->OpenFile("x", nullptr), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(s->SetPosition(1, 0), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(s->GetPosition(0, &f), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(s->FindKeyFrame(1, 0, &pos), 0);
    EXPECT_EQ(s->IsFileSource(), 0);
    EXPECT_EQ(s->HasIndex(), 0);
    EXPECT_EQ(s->ReadDataBackward(), QD_ERR_NOT_SUPPORTED);
}
