// Device messages that do not hold what they announce, fed to the processors
// without a connection: each gives its command's failure state or a skip, and
// none reads past what arrived (the address sanitizer watches the copies).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "LongCfgTestConverters.h"
#include "base/globalcontrol/LastError.h"
#include "module/longcfg/LongCfgSession.h"

using namespace longcfgtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies what the data callback delivers, so the checks do not depend on the buffer after the
// call. The session gets this object's address as its user pointer and Data casts it back, so a
// Seen must outlive the session bound to it.
struct Seen {
    std::vector<std::pair<uint32_t, Bytes>> reports;
    static void Data(uint32_t type, void* buffer, uint32_t length, void* user)
    {
        Bytes b;
        // A null buffer is kept as empty bytes and its length is dropped.
        if (buffer != nullptr) {
            b.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
        }
        static_cast<Seen*>(user)->reports.push_back({type, b});
    }
};

// Lays out a big-endian total length, a big-endian status, the given words and a tail. The length
// counts its own 8-byte head, and lengthSkew falsifies it without changing the real size:
// Message(1001, {1}, 280, 1) is 8 + 4 + 280 = 292 bytes that announce 293.
Bytes Message(uint32_t status, std::vector<uint32_t> words, size_t tail = 0, int lengthSkew = 0)
{
    // With this filling a head word read from the tail is 0x11111111, which is no record's size,
    // so a row that needs a valid head has to write it in.
    Bytes m(8 + 4 * words.size() + tail, 0x11);
    for (size_t i = 0; i < words.size(); ++i) {
        PutBe32(&m[8 + 4 * i], words[i]);
    }
    PutBe32(&m[0], uint32_t(int64_t(m.size()) + lengthSkew));
    PutBe32(&m[4], status);
    return m;
}

// A session bound to a command, with no connection: acknowledgements go nowhere.
std::unique_ptr<CLongCfgSession> Bound(uint32_t command, Seen* seen)
{
    std::unique_ptr<CLongCfgSession> s(new CLongCfgSession);
    EXPECT_EQ(0, s->InitSession(0));
    s->SetCallbacks(&Seen::Data, nullptr, nullptr, seen);
    EXPECT_EQ(0, s->BindCommand(-1, command));
    return s;
}

// The three outcomes are listed apart because they vary independently: a command may end with the
// state still 0 (two inquest records), or go on although the state became 1002 (the vehicle list).
struct BadCase {
    const char* what;
    uint32_t command;
    Bytes message;
    int goesOn;           // the processor's answer: 0 ends, 1 goes on
    uint32_t state;       // the state word after it
    int64_t statusReport; // the status the data callback got (type 0), -1: no report
};

} // namespace

TEST(LongCfgBadMessages, EachCommandTakesItsRuleForAMessageThatDoesNotHoldWhatItSays)
{
    RegisterStandInConverters();
    // Most rows break one count or length and leave the rest consistent. In the second row the
    // count says 2 while the 280 bytes are the same tail as in the row above, where the count is
    // 1. In the 0x113030 row the item's 12 + 70 = 82 bytes leave only 2 after its 80-byte head,
    // though it announces 68.
    const BadCase cases[] = {
        {"list: length word one more", 0x11127D, Message(1001, {1}, 280, 1), 0, 1002, -1},
        {"list: count past the data", 0x11127D, Message(1001, {2}, 280), 0, 1002, -1},
        {"list: 129 records are skipped", 0x11128D, Message(1001, {129}, 72), 1, 0, -1},
        {"list: no count", 0x115077, Message(1001, {}), 0, 1002, -1},
        {"inquest: two records", 0x30D2F, Message(1001, {2}, 248), 0, 0, -1},
        {"inquest: record cut", 0x30D2F, Message(1001, {1}, 100), 0, 1002, -1},
        {"xvr: count past the data", 0x116223, Message(1001, {3}, 84 * 2), 0, 1002, -1},
        {"nas: count past the data", 0x116281, Message(27, {2}, 148), 0, 1002, -1},
        {"vqd: 65 records", 0x116232, Message(27, {65}, 64), 0, 0, -1},
        {"its: length mismatch ends", 0x113534, Message(1000, {1}, 164, -4), 0, 1002, -1},
        {"vehicle list: length mismatch goes on", 0x11352D, Message(1000, {1}, 380, 4), 1, 1002, -1},
        {"vehicle list: count past the data goes on", 0x11352D, Message(1000, {2}, 380), 1, 1002, -1},
        {"heat map: head past the data", 0x113429, Message(1001, {1}, 100), 0, 1002, -1},
        {"heat map: data past the message", 0x113429,
         [] {
             // The record starts at 12, behind the count. Its 156-byte head holds the data length
             // at +20, and 10 data bytes follow, so a length of 11 is one byte too many.
             Bytes m = Message(1001, {1}, 156 + 10);
             PutBe32(&m[12 + 20], 11);
             return m;
         }(),
         0, 1002, -1},
        {"gps: count past the data", 0x1118A5, Message(20, {3}, 68 * 2), 0, 0, 3},
        {"gps: length mismatch", 0x1118A5, Message(25, {}, 0, 1), 0, 0, 3},
        {"stream info: count past the data", 0x11601E, Message(1001, {2}, 72), 0, 0, 1002},
        {"error list: codes past the data", 0x113537, Message(1002, {0, 5, 1, 2}), 0, 0, 1002},
        {"gop: data past the message", 0x116315,
         [] {
             // A whole record (its head 152) naming 200 data bytes that are not there.
             Bytes m = Message(27, {}, 152);
             PutBe32(&m[8], 152);
             // The record starts at 8, so this is byte 28 of a message that ends with the record
             // at 160.
             PutBe32(&m[8 + 20], 200);
             return m;
         }(),
         0, 1002, -1},
        {"gop: record cut", 0x116315, Message(27, {}, 100), 0, 1002, -1},
        {"0x113030: item past the message", 0x113030, Message(2, {1, 1, 68}, 70), 1, 0, -1},
        {"0x113030: length mismatch goes on", 0x113030, Message(0, {}, 0, 2), 1, 1002, -1},
        {"0x113408: no value", 0x113408, Message(2, {}), 0, 1002, -1},
        {"alarm host: 500 without its code", 0x111084, Message(500, {}), 0, 1002, -1},
        {"progress: no word", 0x111256, Message(1001, {}), 0, 0, -1},
        {"state: length mismatch", 0x116015, Message(602, {}, 0, 1), 0, 1002, 1002},
        {"file: length mismatch", 0x11628A, Message(1000, {}, 0, 3), 0, 0, -1},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the session, so it is destroyed after it.
        Seen seen;
        auto s = Bound(c.command, &seen);
        // The copy is exactly the message, so that a read past it is caught.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[c.message.size()]);
        std::memcpy(copy.get(), c.message.data(), c.message.size());
        EXPECT_EQ(c.goesOn, s->ProcessRecvData(copy.get(), uint32_t(c.message.size())) != 0 ? 1 : 0);
        EXPECT_EQ(c.state, s->GetState());
        // Wider than a status and negative, so that no reported 32-bit value can be mistaken for
        // "no report".
        int64_t status = -1;
        for (const auto& r : seen.reports) {
            // Only a lone status word counts here; if several came, the last one is compared.
            if (r.first == 0 && r.second.size() == 4) {
                uint32_t v;
                std::memcpy(&v, r.second.data(), 4);
                status = v;
            }
        }
        EXPECT_EQ(c.statusReport, status);
        s->Fini();
    }
}

// Makes no claim about results: it passes if every row of the command table gets through every
// message without a crash or a sanitizer report.
TEST(LongCfgBadMessages, EveryCommandSurvivesShortAndLyingMessagesAndAFailure)
{
    RegisterStandInConverters();
    uint32_t count = 0;
    const LONGCFG_COMMAND* rows = LongCfgCommandRows(&count);
    // Ties the test to the table's size, so adding or removing a command row means changing this
    // number.
    ASSERT_EQ(41u, count);
    // The large counts aim at size arithmetic. For 68-byte records, 0x40000000 * 68 is a multiple
    // of 2^32, so a product kept in 32 bits would be 0 and seem to fit in the 8 bytes that follow.
    const std::vector<Bytes> messages = {
        {},
        {0, 0, 0, 4},
        Message(1001, {}),
        Message(1001, {0xFFFFFFFF}),
        Message(27, {0x7FFFFFFF}, 16),
        Message(20, {0x40000000}, 8),
        Message(2, {1, 1, 0xFFFFFFFF}, 4),
        Message(1002, {0, 0xFFFFFFFF}),
        Message(1002, {}, 2303),
        Message(1001, {1}, 3, -3),
    };
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].command);
        for (const Bytes& m : messages) {
            Seen seen;
            auto s = Bound(rows[i].command, &seen);
            std::unique_ptr<uint8_t[]> copy(new uint8_t[m.size() + 1]);
            if (!m.empty()) {
                std::memcpy(copy.get(), m.data(), m.size());
            }
            s->ProcessRecvData(m.empty() ? nullptr : copy.get(), uint32_t(m.size()));
            // The failure in the test's name: a null buffer of length 0, given even if the message
            // before it already ended the exchange.
            s->ProcessRecvData(nullptr, 0);
            s->Fini();
        }
    }
}

TEST(LongCfgBadMessages, AFileResultOf2303BytesIsOneReport1003)
{
    RegisterStandInConverters();
    Seen seen;
    auto s = Bound(0x11628A, &seen);
    // The length word is honest here, 8 + 2303 = 2311. What is wrong is the result itself, one
    // byte short of the 2304 that its converter takes below.
    Bytes m = Message(1002, {}, 2303);
    EXPECT_EQ(0, s->ProcessRecvData(m.data(), uint32_t(m.size())));
    ASSERT_EQ(1u, seen.reports.size());
    EXPECT_EQ(1003u, seen.reports[0].first);
    EXPECT_TRUE(seen.reports[0].second.empty());
    s->Fini();
}

// The recorder's results are converted by the recorder's own records, not
// copied: each converter is found through its command's row.
TEST(LongCfgBadMessages, TheRecorderResultsGoThroughTheirOwnConverters)
{
    // Finds the converter as the table names it and runs it on wire, filling api. The last error
    // is cleared first, so that a 6 seen afterwards comes from this conversion.
    auto run = [](uint32_t command, Bytes wire, Bytes& api) {
        const LONGCFG_COMMAND* row = FindLongCfgCommand(command);
        EXPECT_NE(nullptr, row);
        const LONGCFG_RECORD_CONVERTER fn = row != nullptr ? GetLongCfgConverter(row->convert) : nullptr;
        EXPECT_NE(nullptr, fn);
        SetLastErrorNumber(0);
        // -2 keeps a converter that was not found apart from a refusal, which is -1.
        return fn == nullptr ? -2 : fn(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()});
    };
    // A head that is not the record's own is refused with 6.
    for (auto [command, size] : {std::pair<uint32_t, size_t>{0x116223, 84}, {0x116315, 152}}) {
        SCOPED_TRACE(command);
        Bytes api(size, 0);
        // The first word reads 0x11111111 instead of 84 or 152.
        EXPECT_EQ(-1, run(command, Bytes(size, 0x11), api));
        EXPECT_EQ(6u, GetLastErrorNumber());
    }
    // The half-words of the file results come in network order.
    for (auto [command, size, at] : {std::tuple<uint32_t, size_t, size_t>{0x11628A, 2304, 0}, {0x11628C, 6656, 72}}) {
        SCOPED_TRACE(command);
        // The output starts as 0xAA, so a converter that writes nothing cannot pass.
        Bytes wire(size, 0), api(size, 0xAA);
        wire[at] = 0x01;
        wire[at + 1] = 0x02;
        ASSERT_EQ(0, run(command, wire, api));
        uint16_t v = 0;
        std::memcpy(&v, &api[at], 2);
        // On a little-endian host a plain copy of the bytes 01 02 would read 0x0201.
        EXPECT_EQ(0x0102, v);
    }
}
