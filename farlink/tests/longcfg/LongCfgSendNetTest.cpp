// What the client sends on an exchange: SendRemoteConfig's messages through the
// send thread, the files of the file commands, the closing acknowledgement of a
// stop, and a stop while the receive thread waits for room in a full ring. Also
// the push-mode start and a device that attaches for another user.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "LongCfgNetFixture.h"
#include "module/config/engine/ConvSpan.h"
#include "module/longcfg/LongCfgConverters.h"

using namespace longcfgtest;
using linktest::LastError;
using simdev::LongCfgMessage;
using simdev::LongCfgRecords;
using simdev::Send;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

using LongCfgSend = LongCfgNet;

// mkstemp replaces the X characters in path with a unique name and creates the file, which stays
// until the caller removes it. The write count is checked because a short file would make the
// later comparison misleading.
std::string TempFile(const Bytes& content)
{
    char path[] = "/tmp/longcfg-file-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ssize_t(content.size()), write(fd, content.data(), content.size()));
    close(fd);
    return path;
}

// Puts the path in a zero-filled field of 260 bytes after any leading body. The path must be
// shorter than that, so that a zero ends it. With a body of 4608 bytes the condition is 4868 bytes
// long.
Bytes PathCondition(const std::string& path, const Bytes& before = {})
{
    Bytes c(before);
    Bytes p(260, 0);
    std::memcpy(p.data(), path.data(), path.size());
    c.insert(c.end(), p.begin(), p.end());
    return c;
}

} // namespace

TEST_F(LongCfgSend, EachConvertingCommandSendsItsMessageForm)
{
    struct Case {
        uint32_t command;
        uint32_t type;
        Bytes record;
        Bytes want;
    };
    const Bytes r76 = Record(76, 1), r380 = Record(380, 3), r380b = Record(380, 4);
    // The first word is the total length: 4 + 4 + 12 = 20.
    const Bytes raw = Cat({Be32(20), Be32(9), Record(12, 5)});
    // The VCA item goes through its converter: a 436-byte record with a few marked
    // fields becomes the 428-byte item with its 16-bit head.
    Bytes vcaItem(436, 0), vcaWire(428, 0);
    // The API record starts with a 32-bit size in host order, the wire item with a 16-bit one in
    // network order: 0x01AC is 428. The number at +4 keeps its place but becomes big-endian, and
    // the other marked fields move down by 8, such as 100 to 92 and 240 to 232.
    PutHost<uint32_t>(vcaItem.data(), 436);
    PutHost<uint32_t>(vcaItem.data() + 4, 0x01020304);
    vcaItem[100] = 'v';
    vcaItem[227] = 'x';
    vcaItem[240] = 9;
    vcaWire[0] = 0x01;
    vcaWire[1] = 0xAC;
    vcaWire[4] = 1;
    vcaWire[5] = 2;
    vcaWire[6] = 3;
    vcaWire[7] = 4;
    vcaWire[92] = 'v';
    vcaWire[219] = 'x';
    vcaWire[232] = 9;
    // The first three messages are an 8-byte head of total length and type, then the converted
    // record: 8 + 76 = 84, 8 + 428 = 436, 8 + 380 = 388. For 0x113537 the 860 bytes hold two whole
    // records of 380; the last 100 are dropped, and the head has a count as well: 12 + 760 = 772.
    // For 0x115075 the data goes unchanged.
    const Case cases[] = {
        {0x113030, 51, r76, Cat({Be32(84), Be32(51), r76})},
        {0x113523, 1, vcaItem, Cat({Be32(436), Be32(1), vcaWire})},
        {0x11352C, 1, r380, Cat({Be32(388), Be32(1), r380})},
        {0x113537, 0, Cat({r380, r380b, Record(100, 6)}), Cat({Be32(772), Be32(0), Be32(2), r380, r380b})},
        {0x115075, 77, raw, raw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The device waits for the client's message before it ends the exchange, as a send after
        // the end could be refused.
        Script(c.command, {}, {simdev::Await(1), Send(LongCfgMessage(c.command == 0x115075 ? 1000 : 1002))});
        Reports rep;
        const int32_t h = Start(c.command, {}, &rep);
        ASSERT_GE(h, 0) << LastError();
        // Messages of earlier rows are still in the recorder, so the new one is found by count,
        // and exactly one more must arrive.
        const size_t before = FromClient().messages.size();
        ASSERT_EQ(0, m_engine->SendRemoteConfig(h, c.type, c.record.data(), uint32_t(c.record.size()))) << LastError();
        usertest::WaitUntil([&] { return FromClient().messages.size() > before; });
        const auto msgs = FromClient().messages;
        ASSERT_EQ(before + 1, msgs.size());
        EXPECT_EQ(c.want, msgs.back());
        EXPECT_EQ(0, Close(h));
    }
}

TEST_F(LongCfgSend, SendsThatCannotGoAreRefusedAndNothingGoes)
{
    // A command without a send thread refuses at once.
    Script(0x11128D, Record(80, 1), std::vector<simdev::LongCfgStep>{});
    int32_t h = Start(0x11128D, Record(80, 1));
    ASSERT_GE(h, 0) << LastError();
    // The data is well formed, with a first word that gives its 12 bytes, so the refusal comes
    // from the command and not from the data.
    const Bytes data = Cat({Be32(12), Be32(1), Be32(2)});
    EXPECT_EQ(-1, m_engine->SendRemoteConfig(h, 0, data.data(), uint32_t(data.size())));
    EXPECT_EQ(23u, LastError());
    EXPECT_EQ(0, Close(h));
    // A type the command does not convert.
    Script(0x113523, {}, std::vector<simdev::LongCfgStep>{});
    h = Start(0x113523, {});
    ASSERT_GE(h, 0) << LastError();
    const Bytes r428 = Record(428, 2);
    EXPECT_EQ(-1, m_engine->SendRemoteConfig(h, 51, r428.data(), uint32_t(r428.size())));
    EXPECT_EQ(17u, LastError());
    // The VCA item's converter refuses a record without its 436-byte size word.
    EXPECT_EQ(-1, m_engine->SendRemoteConfig(h, 1, r428.data(), uint32_t(r428.size())));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, m_engine->SendRemoteConfig(h, 1, nullptr, 0));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(0, Close(h));
    // A converting command whose unit has taken its converter out: 23, no message.
    struct Gone {
        // size is the record length the command accepts, so the missing converter is the only
        // reason left to refuse. Two of the commands share one converter.
        uint32_t command, type;
        LongCfgSendConv conv;
        uint32_t size;
    } gone[] = {{0x113030, 51, LongCfgSendConv::Cfg0x113050, 76},
                {0x11352C, 1, LongCfgSendConv::VehicleControlInfo, 380},
                {0x113537, 0, LongCfgSendConv::VehicleControlInfo, 380}};
    for (const Gone& g : gone) {
        SCOPED_TRACE(g.command);
        const LONGCFG_SEND_CONVERTER kept = GetLongCfgSendConverter(g.conv);
        ASSERT_NE(nullptr, kept);
        Script(g.command, {}, std::vector<simdev::LongCfgStep>{});
        h = Start(g.command, {});
        ASSERT_GE(h, 0) << LastError();
        // Taken out after the start, so the send is what meets the gap. Between here and the line
        // that puts it back only EXPECT is used: an ASSERT would return and leave the converter
        // missing for later tests.
        SetLongCfgSendConverter(g.conv, nullptr);
        const Bytes record = Record(g.size, 7);
        EXPECT_EQ(-1, m_engine->SendRemoteConfig(h, g.type, record.data(), uint32_t(record.size())));
        EXPECT_EQ(23u, LastError());
        SetLongCfgSendConverter(g.conv, kept);
        EXPECT_EQ(0, Close(h));
    }
    // Covers all the refusals above: no part of any of them reached the device.
    EXPECT_TRUE(FromClient().messages.empty());
}

TEST_F(LongCfgSend, ASendOnAConnectionTheDeviceResetFailsWith8)
{
    // The exchange has no steps and ends with a connection reset instead of an end message.
    simdev::LongCfgExchange e;
    e.rstAtEnd = true;
    Script(0x115075, {}, e);
    const int32_t h = Start(0x115075, {});
    ASSERT_GE(h, 0) << LastError();
    // The reset reaches the receive thread, which fails the exchange; the send cannot go.
    EXPECT_TRUE(WaitState(h, kLongCfgStateFailed));
    const Bytes data = Cat({Be32(12), Be32(1), Be32(2)});
    EXPECT_EQ(-1, m_engine->SendRemoteConfig(h, 0, data.data(), uint32_t(data.size())));
    EXPECT_EQ(8u, LastError());
    EXPECT_EQ(0, Close(h));
}

// The start itself sends the file, with no SendRemoteConfig call. The result arrives in one 1002
// message, which is cut into records of the command's size: 4608 bytes give two reports of 2304
// for 0x11628A.
TEST_F(LongCfgSend, FilesGoWithTheirLengthWordAndTheResultComesInPieces)
{
    struct Case {
        uint32_t command;
        size_t fileSize;
        size_t bodySize;
        size_t piece;
        size_t pieces;
    };
    const Case cases[] = {{0x11628A, 1000, 0, 2304, 2}, {0x11628C, 40000, 4608, 6656, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Bytes file = Record(c.fileSize, 11);
        const std::string path = TempFile(file);
        const Bytes body = Record(c.bodySize, 3);
        const auto pieces = Records(c.pieces, c.piece, 60);
        Bytes result;
        for (const Bytes& p : pieces) {
            result.insert(result.end(), p.begin(), p.end());
        }
        Script(c.command, body, {simdev::Await(1), Send(LongCfgMessage(1001)), Send(LongCfgMessage(1002, result))});
        Reports rep;
        // Counted before the start, because the file may already have reached the device when
        // Start returns.
        const size_t before = FromClient().messages.size();
        const int32_t h = Start(c.command, PathCondition(path, body), &rep);
        ASSERT_GE(h, 0) << LastError();
        // One report for 1001, which has no buffer, and one for each piece of the result.
        ASSERT_TRUE(rep.WaitFor(1 + c.pieces));
        usertest::WaitUntil([&] { return FromClient().messages.size() > before; });
        const auto msgs = FromClient().messages;
        ASSERT_EQ(before + 1, msgs.size());
        // The length word counts itself: a file of 1000 bytes goes with 1004 in front of it.
        EXPECT_EQ(Cat({Be32(uint32_t(c.fileSize + 4)), file}), msgs.back());
        const auto all = rep.All();
        ASSERT_EQ(1 + c.pieces, all.size());
        EXPECT_EQ(1001u, all[0].type);
        EXPECT_TRUE(all[0].null);
        for (size_t i = 0; i < c.pieces; ++i) {
            EXPECT_EQ(1002u, all[1 + i].type);
            EXPECT_EQ(ConvertedBy(c.command, pieces[i], c.piece), all[1 + i].buffer);
        }
        EXPECT_EQ(0, Close(h));
        std::remove(path.c_str());
    }
}

// Calls the engine directly instead of through Start, which returns -1 for any failure and would
// hide whether the handle was written.
TEST_F(LongCfgSend, AFileThatCannotBeOpenedFailsTheStartWith35)
{
    m_engine->Init();
    int32_t h = -1;
    const Bytes cond = PathCondition("/nonexistent/longcfg/file");
    EXPECT_EQ(-1, m_engine->StartRemoteConfig(m_user, 0x11628A, cond.data(), uint32_t(cond.size()), nullptr, nullptr, &h));
    EXPECT_EQ(35u, LastError());
    EXPECT_EQ(-1, h);
}

TEST_F(LongCfgSend, ACloseBeforeTheEndSends8193AndTheLinkCountsBalance)
{
    const int32_t links = ModuleLinks();
    Script(0x115109, {}, {Send(LongCfgRecords(1001, Records(1, 292, 1)), 1)});
    const int32_t h = Start(0x115109, {});
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(links + 1, ModuleLinks());
    // Waiting for the first acknowledgement makes sure the record was taken before the close, so
    // the order of the two is fixed.
    EXPECT_EQ((std::vector<uint32_t>{0x2000}), WaitAcks(1));
    EXPECT_EQ(0, Close(h));
    EXPECT_EQ(kTakenThenEnd(), WaitAcks(2));
    EXPECT_EQ(links, ModuleLinks());
}

// The ring holds converted records, so 308 bytes on the wire take 1028 here. Seven messages are
// 896 records or 921088 bytes; the eighth would bring that to 1052672, more than the 1048576 of
// the ring.
TEST_F(LongCfgSend, AFullRingHoldsTheReceiveThreadUntilTheCallerReads)
{
    // 1152 records of 1028 bytes do not fit in 1 MB: the receive thread waits for room.
    std::vector<simdev::LongCfgStep> steps;
    std::vector<Bytes> all;
    for (uint32_t m = 0; m < 9; ++m) {
        auto recs = Records(128, 308, 1000 + m * 128);
        all.insert(all.end(), recs.begin(), recs.end());
        steps.push_back(Send(LongCfgRecords(1001, recs), 1));
    }
    steps.push_back(Send(LongCfgMessage(1000), 1));
    Script(0x115077, {}, steps);
    const int32_t h = Start(0x115077, {});
    ASSERT_GE(h, 0) << LastError();
    // The acknowledgements stop at 7 (896 records) while nobody reads: the eighth message cannot be taken.
    ASSERT_TRUE(usertest::WaitUntil([&] { return FromClient().acks.size() >= 7; }));
    // Gives an eighth acknowledgement time to appear; the wait above only shows that at least
    // seven came.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(7u, FromClient().acks.size());
    const Drained d = Drain(h, 1028);
    EXPECT_EQ(kLongCfgNextFinished, d.last);
    ASSERT_EQ(all.size(), d.records.size());
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(ConvertedBy(0x115077, all[i], 1028), d.records[i]) << i;
    }
    // Nine record messages and the end. The two held back by the full ring are acknowledged once
    // the drain has made room.
    EXPECT_EQ(10u, WaitAcks(10).size());
    EXPECT_EQ(0, Close(h));
}

TEST_F(LongCfgSend, AStopWhileTheReceiveThreadWaitsOnAFullRingReturns)
{
    std::vector<simdev::LongCfgStep> steps;
    for (uint32_t m = 0; m < 9; ++m) {
        steps.push_back(Send(LongCfgRecords(1001, Records(128, 308, m)), 1));
    }
    Script(0x115077, {}, steps);
    const int32_t h = Start(0x115077, {});
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(usertest::WaitUntil([&] { return FromClient().acks.size() >= 7; }));
    // The close ends the receive thread's retries instead of waiting for a reader.
    std::atomic<bool> closed{false};
    // The close has its own thread so that the test can put a limit on it and report a stop that
    // hangs. The main thread leaves m_open alone until the join, as Close changes it.
    std::thread t([&] {
        EXPECT_EQ(0, Close(h));
        closed = true;
    });
    EXPECT_TRUE(usertest::WaitUntil([&] { return closed.load(); }, 20000));
    t.join();
    // Seven messages were taken, so the eighth acknowledgement is the one from the close; the
    // message that was waiting for room gets none.
    EXPECT_EQ(0x2001u, WaitAcks(8).back());
}

TEST_F(LongCfgSend, AnAttachForAnotherUserFailsAndDestroysTheSession)
{
    const int32_t links = ModuleLinks();
    Script(0x11601E, {}, std::vector<simdev::LongCfgStep>{});
    Reports rep;
    const int32_t h = Start(0x11601E, {}, &rep);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(links + 1, ModuleLinks());
    // The session belongs to m_user, so another user id must be refused. The failed attach also
    // ends the session: its handle is unknown afterwards and its link is given back.
    EXPECT_EQ(-1, m_engine->Start3GLongCfg(m_user + 1, h, -1));
    uint32_t state = 0;
    EXPECT_EQ(-1, m_engine->GetRemoteConfigState(h, &state));
    EXPECT_EQ(12u, LastError());
    // The session is already gone, so TearDown must not close this handle.
    m_open.clear();
    EXPECT_EQ(links, ModuleLinks());
}

TEST_F(LongCfgSend, TransparentDataComesBackAsDataReportsUntilTheEnd)
{
    const Bytes a = Record(30, 1), b = Record(1, 2);
    Script(0x115075, {}, {Send(LongCfgMessage(1001, a)), Send(LongCfgMessage(1001, b)), Send(LongCfgMessage(1000))});
    Reports rep;
    const int32_t h = Start(0x115075, {}, &rep);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(rep.WaitFor(2));
    const auto all = rep.All();
    ASSERT_EQ(2u, all.size());
    // The callback gets type 2 for data, not the message number 1001 as the file commands do.
    EXPECT_EQ(2u, all[0].type);
    EXPECT_EQ(a, all[0].buffer);
    EXPECT_EQ(b, all[1].buffer);
    // The data went to the callback and not to the ring, so the first ask already reports the end.
    EXPECT_EQ(kLongCfgNextFinished, Drain(h, 4).last);
    EXPECT_EQ(0, Close(h));
    // Finished: the stop sends no closing acknowledgement.
    EXPECT_TRUE(FromClient().acks.empty());
}

TEST_F(LongCfgSend, ADeviceThatKeepsAnswering30CannotHoldTheStart)
{
    // The rule is built by hand because the device answers with a bare status and opens no
    // exchange. anySession lets it match after a re-login has changed the session.
    simdev::Rule r;
    r.command = 0x11152D;
    r.anySession = true;
    r.reply = simdev::ReplySpec::Status(30);
    m_dev->GetScript().Clear();
    m_dev->GetScript().Add(r);
    const int32_t links = ModuleLinks();
    EXPECT_EQ(-1, Start(0x11152D, {}));
    size_t asks = 0;
    // The recorder also holds other requests, such as logins, so only those with this command are
    // counted.
    for (const simdev::Request& q : m_dev->GetRecorder().Requests()) {
        asks += q.head.command == 0x11152D ? 1 : 0;
    }
    // The first ask and at most three after re-logins.
    EXPECT_GE(asks, 2u);
    EXPECT_LE(asks, 4u);
    // The failed start must give back any link it opened on the way.
    EXPECT_EQ(links, ModuleLinks());
}
