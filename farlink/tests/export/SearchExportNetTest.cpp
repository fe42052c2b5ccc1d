// The search exports against the simulated device on 127.0.0.2: the request
// bodies of search_export_vectors.py, the records the next functions give with
// their post-processing, the end answers, the argument rules, logout closing
// running searches and searches of two users closed from other threads.
#include <cstdlib>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "ExportTestSupport.h"
#include "FlkSearch.h"
#include "SearchAnswer.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// An initializer puts the variable in the environment before the tests run; the first test asserts
// that this worked.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;
// The event request carries local times: the vectors are for UTC.
const bool kUtc = setenv("TZ", "UTC0", 1) == 0;

// One case of the vector file. Values stay as text and are decoded on request, since the same file
// holds hex bytes and plain numbers. A key that is absent makes at() throw, which fails the test
// instead of comparing empty data.
struct Vec {
    std::string name;
    std::map<std::string, std::string> values;
    Bytes Get(const std::string& k) const
    {
        const std::string& h = values.at(k);
        // Two hex digits make one byte: "0a1f" gives 0x0A and 0x1F. An odd last digit is dropped,
        // so "abc" gives only 0xAB, and an empty value gives no bytes.
        Bytes out(h.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
        }
        return out;
    }
    // Base 0 takes the base from the text: "0x10" is 16, "10" is 10, and a leading zero means
    // octal, so "010" is 8.
    uint32_t Number(const std::string& k) const { return uint32_t(std::strtoul(values.at(k).c_str(), nullptr, 0)); }
};

// Returns the cases whose names begin with the prefix, in file order. That order matters: the
// tests send the records in it and compare the answers by index. SUITE_FIXTURE_DIR must be set in
// the environment. No match counts as a test failure, so a loop over the result cannot pass by
// doing nothing.
std::vector<Vec> Load(const std::string& prefix)
{
    std::ifstream in(std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/search_export.vec");
    std::vector<Vec> out;
    std::string line;
    Vec cur;
    while (std::getline(in, line)) {
        // The key ends at the first space and the rest is the value, further spaces included. A
        // line without a space, such as "end", becomes a key with an empty value.
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            // Starting from an empty map keeps values of the previous case from leaking into this
            // one.
            cur = Vec{val, {}};
        } else if (key == "end") {
            // compare clips its range to the name's length, so a name shorter than the prefix is
            // simply unequal.
            if (cur.name.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(cur);
            }
        } else {
            cur.values[key] = val;
        }
    }
    EXPECT_FALSE(out.empty()) << prefix;
    return out;
}

// Load matches prefixes, so asking for "v30_1" would also bring a case called "v30_10"; the exact
// comparison picks the right one. For an unknown name the empty Vec makes the caller's first Get
// throw.
Vec One(const std::string& name)
{
    for (const Vec& v : Load(name)) {
        if (v.name == name) {
            return v;
        }
    }
    ADD_FAILURE() << name;
    return Vec{};
}

// The vector's bytes are already in the layout of the structure, and there must be at least sizeof
// t of them. Copying avoids reading the structure through a pointer that may not be aligned for
// it.
FLK_DATETIME Time(const Bytes& b)
{
    FLK_DATETIME t;
    std::memcpy(&t, b.data(), sizeof t);
    return t;
}

// Polls a next function until it answers other than 1000 and 1002.
struct Polled {
    std::vector<Bytes> records;
    // The answer that ended the polling, -1 included. It stays 0 when the time ran out first, so a
    // test that compares it with an end code also catches a search that hangs.
    int32_t last = 0;
};

// Collects records until an end answer comes, calling again at once while the search is still
// running. The size must be what the next function writes for one record; a smaller one would let
// it write past the buffer.
template <typename Next>
Polled Poll(Next next, int32_t handle, size_t size)
{
    Polled p;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        // A fresh fill for each call: bytes the next function leaves unwritten stay 0xEE and show
        // up when the record is compared with the vector.
        Bytes rec(size, 0xEE);
        const int32_t s = next(handle, rec.data());
        if (s == FLK_FIND_SUCCESS) {
            p.records.push_back(rec);
        } else if (s != FLK_FIND_SEARCHING) {
            p.last = s;
            return p;
        }
    }
    return p;
}

// Holds one device and one login at a time. A test may open again in a loop, but must first log
// out and set m_user to -1, or the earlier login would be overwritten and never logged out.
class SearchExport : public Started {
protected:
    void Open(const std::string& profileText)
    {
        simdev::DeviceOptions o = Options(profileText + std::string(kAccount));
        o.maxConnections = 1024;
        // The new device is constructed before reset destroys the previous one, so both exist for
        // a moment. The port for the login is therefore taken from the new device.
        m_device.reset(new simdev::Device(o));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    // A device of the main version without its own type filter.
    void OpenNew(uint32_t devType = 51) { Open("base challenge\ntype16 " + std::to_string(devType) + "\n"); }
    void OpenOld() { Open("base old\n"); }
    void TearDown() override
    {
        // The logout runs while the device still exists to answer it; only then is the device
        // destroyed and the base class torn down.
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    // Leaves exactly one rule in the script. The rule names the expected request body, so a search
    // gets its messages only when it sends those bytes. A test that needs two rules at once has to
    // add them itself, because this call clears the script first.
    void Serve(uint32_t command, const Bytes& body, const std::vector<Bytes>& messages)
    {
        m_device->GetScript().Clear();
        m_device->GetScript().Add(simdev::SearchRule(command, body, messages));
    }
    std::vector<Bytes> Wire(const std::vector<Vec>& recs)
    {
        std::vector<Bytes> w;
        for (const Vec& r : recs) {
            w.push_back(r.Get("wire"));
        }
        return w;
    }
    size_t Requests(uint32_t command) { return RequestsFor(*m_device, command).size(); }

    std::unique_ptr<simdev::Device> m_device;
    // -1 means no login is open, and TearDown then skips the logout.
    int32_t m_user = -1;
};

// Sends a busy status, the first three records, the remaining ones and the done status, so a
// reader meets both the waiting answer and a border between two messages. Five records are sent as
// 3 and 2. The input must hold at least three, as the iterators step by 3 unchecked.
std::vector<Bytes> Streamed(const std::vector<Bytes>& wire)
{
    const std::vector<Bytes> first(wire.begin(), wire.begin() + 3), rest(wire.begin() + 3, wire.end());
    return {simdev::SearchStatusMessage(simdev::kSearchBusy), simdev::SearchRecordsMessage(first),
            simdev::SearchRecordsMessage(rest), simdev::SearchStatusMessage(simdev::kSearchDone)};
}

}  // namespace

TEST_F(SearchExport, V30AndV40SendTheDescribedBodiesAndGiveThePostProcessedRecords)
{
    ASSERT_TRUE(kScaled);
    OpenNew();
    const std::vector<Vec> recs = Load("xrec_");
    const std::vector<Bytes> wire = Wire(recs);
    for (const Vec& v : Load("v30_")) {
        SCOPED_TRACE(v.name);
        Serve(0x111040, v.Get("request"), Streamed(wire));
        FLK_FILECOND cond;
        std::memcpy(&cond, v.Get("cond").data(), sizeof cond);
        const int32_t h = FLK_FindFile_V30(m_user, &cond);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        Polled p = Poll(FLK_FindNextFile_V30, h, 188);
        EXPECT_EQ(FLK_FIND_NOMORE, p.last);
        // An ASSERT, because the loop below uses the index of recs for p.records as well.
        ASSERT_EQ(recs.size(), p.records.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].Get("api"), p.records[i]) << recs[i].name;
        }
        EXPECT_EQ(TRUE, FLK_FindClose_V30(h));
    }
    for (const Vec& v : Load("v40_")) {
        SCOPED_TRACE(v.name);
        if (v.name.compare(0, 8, "v40_key4") == 0) {
            // The key kind 4 answers with the device's number in the record: only the body is checked.
            Serve(0x111040, v.Get("request"), {simdev::SearchStatusMessage(simdev::kSearchDone)});
            FLK_FILECOND_V40 cond;
            std::memcpy(&cond, v.Get("cond").data(), sizeof cond);
            const int32_t h = FLK_FindFile_V40(m_user, &cond);
            ASSERT_GE(h, 0) << FLK_GetLastError();
            // Only the done status was sent, so the end answer is "no file" and not the "no more"
            // that follows records.
            EXPECT_EQ(FLK_FIND_NOFILE, Poll(FLK_FindNextFile_V40, h, 320).last);
            EXPECT_EQ(TRUE, FLK_FindClose_V30(h));
            continue;
        }
        Serve(0x111040, v.Get("request"), Streamed(wire));
        FLK_FILECOND_V40 cond;
        std::memcpy(&cond, v.Get("cond").data(), sizeof cond);
        const int32_t h = FLK_FindFile_V40(m_user, &cond);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        Polled p = Poll(FLK_FindNextFile_V40, h, 320);
        EXPECT_EQ(FLK_FIND_NOMORE, p.last);
        ASSERT_EQ(recs.size(), p.records.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].Get("api40"), p.records[i]) << recs[i].name;
        }
        // Searches started by the V40 form are closed with the V30 function too.
        EXPECT_EQ(TRUE, FLK_FindClose_V30(h));
    }
    // The name values the post-processing writes: "17", two characters, "07".
    EXPECT_EQ(17u, recs[0].Number("value"));
    EXPECT_EQ(0u, recs[1].Number("value"));
    EXPECT_EQ(7u, recs[2].Number("value"));
}

TEST_F(SearchExport, EndsAnswerNothingFoundFailureAndStillSearching)
{
    OpenNew();
    const Vec v = One("v30_0");
    const std::vector<Bytes> wire = Wire(Load("xrec_"));
    FLK_FILECOND cond;
    std::memcpy(&cond, v.Get("cond").data(), sizeof cond);
    // Each row pairs the messages of the device with the number of records and the end answer they
    // must lead to. The failure row shows that a record received before the failure is still
    // handed out, and the exception comes after it.
    struct Row {
        const char* what;
        std::vector<Bytes> messages;
        size_t records;
        int32_t last;
    } rows[] = {
        {"nothing found", {simdev::SearchStatusMessage(simdev::kSearchDone)}, 0, FLK_FIND_NOFILE},
        {"failure", {simdev::SearchRecordsMessage({wire[0]}), simdev::SearchStatusMessage(simdev::kSearchFailed)}, 1,
         FLK_FIND_EXCEPTION},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Serve(0x111040, v.Get("request"), r.messages);
        const int32_t h = FLK_FindFile_V30(m_user, &cond);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        Polled p = Poll(FLK_FindNextFile_V30, h, 188);
        EXPECT_EQ(r.last, p.last);
        EXPECT_EQ(r.records, p.records.size());
        EXPECT_EQ(TRUE, FLK_FindClose_V30(h));
    }
    // A device that only says it is busy: every next call answers 1002.
    Serve(0x111040, v.Get("request"), {simdev::SearchStatusMessage(simdev::kSearchBusy)});
    const int32_t h = FLK_FindFile_V30(m_user, &cond);
    ASSERT_GE(h, 0);
    uint8_t rec[188];
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(FLK_FIND_SEARCHING, FLK_FindNextFile_V30(h, rec));
    }
    // A null buffer is refused for this call only: the search stays open, as the successful close
    // after it shows.
    EXPECT_EQ(-1, FLK_FindNextFile_V30(h, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_FindClose_V30(h));
    // After the close the handle no longer names a search, so the call gives -1.
    EXPECT_EQ(-1, FLK_FindNextFile_V30(h, rec));
}

TEST_F(SearchExport, SpecialTypesAreRewrittenForDevicesWithoutTheirOwnFilter)
{
    const std::vector<Vec> recs = Load("xrec_");
    for (const Vec& v : Load("special_")) {
        SCOPED_TRACE(v.name);
        // The device type is part of the profile, so each case needs a new device and a new login.
        OpenNew(v.Number("devtype"));
        Serve(0x111040, v.Get("request"), Streamed(Wire(recs)));
        FLK_FILECOND cond;
        std::memcpy(&cond, v.Get("cond").data(), sizeof cond);
        const int32_t h = FLK_FindFile_V30(m_user, &cond);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        Polled p = Poll(FLK_FindNextFile_V30, h, 188);
        EXPECT_EQ(FLK_FIND_NOMORE, p.last);
        // The session withholds what the special type does not cover.
        std::vector<Bytes> want;
        // The expected list is built from the filter number of each record. Type 13 drops 0, 5 and
        // 6. Type 19 on device type 40 keeps 15 to 20, both included, so 14 and 21 are dropped. In
        // other cases all records are expected.
        const bool first = cond.dwFileType == 13;
        const bool second = cond.dwFileType == 19 && v.Number("devtype") == 40;
        for (const Vec& r : recs) {
            const uint32_t n = r.Number("filter");
            if ((first && (n == 0 || n == 5 || n == 6)) || (second && (n < 15 || n > 20))) {
                continue;
            }
            want.push_back(r.Get("api"));
        }
        EXPECT_EQ(want, p.records);
        EXPECT_EQ(TRUE, FLK_FindClose_V30(h));
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        // Tells the next OpenNew and TearDown that this login is already gone.
        m_user = -1;
    }
}

TEST_F(SearchExport, OlderDevicesAndTheFixedForms)
{
    OpenOld();
    {
        const Vec v = One("findfile");
        const std::vector<Vec> recs = Load("xrec_");
        // 0x30100 records are the first 44 bytes of the V30 wire record.
        std::vector<Bytes> wire;
        for (const Vec& r : recs) {
            Bytes w = r.Get("wire");
            wire.push_back(Bytes(w.begin(), w.begin() + 44));
        }
        Serve(0x30100, v.Get("request"), Streamed(wire));
        FLK_DATETIME start = Time(v.Get("start")), stop = Time(v.Get("stop"));
        const int32_t h = FLK_FindFile(m_user, int32_t(v.Number("channel")), v.Number("filetype"), &start, &stop);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        Polled p = Poll(FLK_FindNextFile, h, 152);
        EXPECT_EQ(FLK_FIND_NOMORE, p.last);
        ASSERT_EQ(recs.size(), p.records.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            const Bytes api = recs[i].Get("api");
            // The older record is checked against the first 152 of the 188 bytes the V30 form
            // gives for the same wire record.
            EXPECT_EQ(Bytes(api.begin(), api.begin() + 152), p.records[i]);
        }
        EXPECT_EQ(TRUE, FLK_FindClose(h));
    }
    {
        const Vec v = One("bycard");
        Serve(0x30100, v.Get("request"), {simdev::SearchStatusMessage(simdev::kSearchDone)});
        FLK_DATETIME start = Time(v.Get("start")), stop = Time(v.Get("stop"));
        const Bytes card = v.Get("card");
        const std::string text(card.begin(), card.end());
        const int32_t ch = int32_t(v.Number("channel"));
        // The fourth argument is the flag that makes the card number count; with it set, a null
        // card is refused before a search starts.
        EXPECT_EQ(-1, FLK_FindFileByCard(m_user, ch, 1, 1, nullptr, &start, &stop));
        EXPECT_EQ(17u, FLK_GetLastError());
        const int32_t h = FLK_FindFileByCard(m_user, ch, 1, 1, text.c_str(), &start, &stop);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        Polled p = Poll(FLK_FindNextFile_Card, h, 184);
        EXPECT_EQ(FLK_FIND_NOFILE, p.last);
        EXPECT_EQ(TRUE, FLK_FindClose(h));
        // With the flag clear the card number is not read.
        Bytes noCard = v.Get("request");
        // The card number fills bytes 12 to 31 of the request. They must be sent as zeros here
        // although the caller still passes a card text; the rest of the body stays the same.
        std::memset(&noCard[12], 0, 20);
        Serve(0x30100, noCard, {simdev::SearchStatusMessage(simdev::kSearchDone)});
        const int32_t h2 = FLK_FindFileByCard(m_user, ch, 1, 0, text.c_str(), &start, &stop);
        ASSERT_GE(h2, 0) << FLK_GetLastError();
        EXPECT_EQ(FLK_FIND_NOFILE, Poll(FLK_FindNextFile_Card, h2, 184).last);
        EXPECT_EQ(TRUE, FLK_FindClose(h2));
    }
    // The PC recorder's condition must say 368.
    uint8_t pc[368] = {};
    const uint32_t size367 = 367;
    // The size is the first field of the condition. One less than 368 is enough for a refusal, so
    // the rest of the block can stay zero.
    std::memcpy(pc, &size367, 4);
    EXPECT_EQ(-1, FLK_FindFile_PCNVR(m_user, pc));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(SearchExport, LogSearchesSendTheirModesAndGiveTheirRecords)
{
    OpenOld();
    const std::vector<Vec> recs = Load("logrec_30E00_");
    // Shared by the first two blocks, which receive the same log records through two next
    // functions with different record layouts.
    std::vector<Bytes> wire = Wire(recs);
    {
        const Vec v = One("log_mode1");
        // The caller's times are not read in mode 1: an impossible pair still searches everything.
        FLK_DATETIME start = Time(v.Get("stop")), stop = Time(v.Get("start"));
        Serve(0x30E00, v.Get("request"), Streamed(wire));
        const int32_t h = FLK_FindDVRLog(m_user, 1, 0, 0x50, &start, &stop);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        Polled p = Poll(FLK_FindNextLog, h, 100);
        EXPECT_EQ(FLK_FIND_NOMORE, p.last);
        ASSERT_EQ(recs.size(), p.records.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].Get("api100"), p.records[i]);
        }
        EXPECT_EQ(TRUE, FLK_FindLogClose(h));
        // Mode 3 reads and checks them.
        EXPECT_EQ(-1, FLK_FindDVRLog(m_user, 3, 0x7A, 0, &start, &stop));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    {
        const Vec v = One("log_mode3");
        FLK_DATETIME start = Time(v.Get("start")), stop = Time(v.Get("stop"));
        Serve(0x30E00, v.Get("request"), Streamed(wire));
        const int32_t h = FLK_FindDVRLog_V30(m_user, 3, 0x7A, 0, &start, &stop, 0);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        // The V30 form hands out 12072 bytes per record where the older one gave 100, hence a
        // separate expected value for the same wire record.
        Polled p = Poll(FLK_FindNextLog_V30, h, 12072);
        EXPECT_EQ(FLK_FIND_NOMORE, p.last);
        ASSERT_EQ(recs.size(), p.records.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].Get("api12072"), p.records[i]);
        }
        EXPECT_EQ(TRUE, FLK_FindLogClose_V30(h));
    }
    {
        const Vec v = One("log_matrix");
        FLK_DATETIME start = Time(v.Get("start")), stop = Time(v.Get("stop"));
        Bytes extra = v.Get("extra");
        // The matrix form has a command of its own and is answered with the done status alone, so
        // this block checks the request and the empty end, not a record.
        Serve(0x111002, v.Get("request"), {simdev::SearchStatusMessage(simdev::kSearchDone)});
        const int32_t h = FLK_FindDVRLog_Matrix(m_user, 3, 3, 0, extra.data(), &start, &stop);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        EXPECT_EQ(FLK_FIND_NOFILE, Poll(FLK_FindNextLog_MATRIX, h, 12072).last);
        EXPECT_EQ(TRUE, FLK_FindLogClose_V30(h));
    }
}

TEST_F(SearchExport, PeopleCountingIsALogSearchOfMajorType11)
{
    OpenNew();
    const Vec v = One("pdc_5");
    const std::vector<Vec> recs = Load("logrec_111000_");
    FLK_DATETIME start = Time(v.Get("start")), stop = Time(v.Get("stop"));
    // This login is to the newer device, and the log search goes out as 0x111000 instead of the
    // 0x30E00 seen with the old profile.
    Serve(0x111000, v.Get("request"), Streamed(Wire(recs)));
    const int32_t h = FLK_FindPDCInfo(m_user, 5, &start, &stop);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    Polled p = Poll(FLK_FindNextPDCInfo, h, 312);
    EXPECT_EQ(FLK_FIND_NOMORE, p.last);
    ASSERT_EQ(recs.size(), p.records.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].Get("api312"), p.records[i]);
    }
    EXPECT_EQ(TRUE, FLK_FindPDCClose(h));
}

TEST_F(SearchExport, LogoutClosesRunningSearchesAndTheStateCountsThem)
{
    OpenNew();
    const Vec v = One("v30_1");
    const Vec l = One("pdc_5");
    // Both rules are added directly, since Serve would remove the first when setting the second.
    // They answer with busy only, so no search ends by itself and the counts below stay fixed.
    m_device->GetScript().Add(simdev::SearchRule(0x111040, v.Get("request"), {simdev::SearchStatusMessage(simdev::kSearchBusy)}));
    m_device->GetScript().Add(simdev::SearchRule(0x111000, l.Get("request"), {simdev::SearchStatusMessage(simdev::kSearchBusy)}));
    FLK_FILECOND cond;
    std::memcpy(&cond, v.Get("cond").data(), sizeof cond);
    FLK_DATETIME start = Time(l.Get("start")), stop = Time(l.Get("stop"));
    const int32_t f1 = FLK_FindFile_V30(m_user, &cond);
    const int32_t f2 = FLK_FindFile_V30(m_user, &cond);
    const int32_t g = FLK_FindPDCInfo(m_user, 5, &start, &stop);
    ASSERT_GE(f1, 0);
    ASSERT_GE(f2, 0);
    ASSERT_GE(g, 0);
    SDK_STATE s;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    // The two file searches and the people counting search are counted apart, the latter as a log
    // search.
    EXPECT_EQ(2u, s.dwTotalFileSearchNum);
    EXPECT_EQ(1u, s.dwTotalLogSearchNum);
    // Called with all three searches still open; the logout itself has to close them.
    EXPECT_EQ(TRUE, FLK_Logout_V30(m_user));
    m_user = -1;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(0u, s.dwTotalFileSearchNum);
    EXPECT_EQ(0u, s.dwTotalLogSearchNum);
    // Sized for the largest record in these tests, so it is big enough for both next functions
    // below.
    uint8_t rec[12072];
    EXPECT_EQ(-1, FLK_FindNextFile_V30(f1, rec));
    EXPECT_EQ(-1, FLK_FindNextPDCInfo(g, rec));
    // The device sees every search link closed.
    EXPECT_TRUE(WaitUntil([&] {
        // The device may note a close a little after the logout returned, hence the wait. Events
        // are counted over all its connections, and opens > 0 keeps an empty list from passing as
        // 0 equal to 0.
        size_t opens = 0, closes = 0;
        for (const simdev::ConnEvent& e : m_device->GetRecorder().Events()) {
            opens += e.what.compare(0, 4, "open") == 0 ? 1 : 0;
            closes += e.what.compare(0, 5, "close") == 0 ? 1 : 0;
        }
        return opens > 0 && opens == closes;
    }));
}

TEST_F(SearchExport, SearchesOfTwoUsersClosedFromOtherThreads)
{
    OpenNew();
    const int32_t second = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(second, 0);
    const Vec v = One("v30_2");
    const std::vector<Bytes> wire = Wire(Load("xrec_"));
    // Forty record messages and no done status, so the device gives no regular end while readers
    // and closers compete for the handles.
    std::vector<Bytes> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(simdev::SearchRecordsMessage(wire));
    }
    m_device->GetScript().Add(simdev::SearchRule(0x111040, v.Get("request"), many));
    FLK_FILECOND cond;
    std::memcpy(&cond, v.Get("cond").data(), sizeof cond);
    for (int round = 0; round < 3; ++round) {
        std::vector<int32_t> handles;
        for (int i = 0; i < 6; ++i) {
            // Odd numbers go to the second user and even ones to m_user, three searches each per
            // round.
            const int32_t h = FLK_FindFile_V30(i % 2 ? second : m_user, &cond);
            ASSERT_GE(h, 0) << FLK_GetLastError();
            handles.push_back(h);
        }
        std::vector<std::thread> readers, closers;
        std::atomic<int> read{0};
        for (int32_t h : handles) {
            // The handle is captured by value and the counter by reference; the counter outlives
            // the threads because they are joined within the same round. The limit of 2000 calls
            // ends a reader even if it never sees an end answer.
            readers.emplace_back([h, &read] {
                uint8_t rec[188];
                for (int i = 0; i < 2000; ++i) {
                    const int32_t s = FLK_FindNextFile_V30(h, rec);
                    // -1 is an expected end here: the closer may win the race, and the handle is
                    // then gone before the next call.
                    if (s == -1 || s == FLK_FIND_NOMORE || s == FLK_FIND_EXCEPTION) {
                        return;
                    }
                    read += s == FLK_FIND_SUCCESS ? 1 : 0;
                }
            });
        }
        for (int32_t h : handles) {
            // Each handle has one closer, so every close must answer TRUE even while a reader is
            // inside the next function.
            closers.emplace_back([h] { EXPECT_EQ(TRUE, FLK_FindClose_V30(h)); });
        }
        // Both groups must be joined before the vectors leave scope, as destroying a joinable
        // std::thread terminates the program.
        for (auto& t : closers) {
            t.join();
        }
        for (auto& t : readers) {
            t.join();
        }
    }
    // TearDown knows only m_user, so the second login is ended here.
    EXPECT_EQ(TRUE, FLK_Logout(second));
}

TEST_F(SearchExport, PicturesByNameGoToAFileOrABuffer)
{
    OpenNew();
    Bytes picture(20);
    for (size_t i = 0; i < picture.size(); ++i) {
        // Gives bytes from 0xF0 for index 0 to 0xE3 for index 19, with no two alike, so a shifted
        // or shortened copy is noticed. All are above 0x7F, which also tests bytes that are
        // negative in a signed char.
        picture[i] = uint8_t(0xF0 ^ i);
    }
    m_device->GetScript().Add(MakeRule("cmd=0x111149 status=1 body=" + Hex(picture.data(), picture.size())));
    const char* name = "pic-0001";
    char buf[20];
    uint32_t got = 0;
    // The buffer rules, before anything is sent.
    EXPECT_EQ(FALSE, FLK_GetPicture_V30(m_user, name, nullptr, 0, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // Pointer and length must agree: a buffer with length 0 is refused, and so is a null buffer
    // with length 5. Only null together with 0 is accepted, as the question for the length.
    EXPECT_EQ(FALSE, FLK_GetPicture_V30(m_user, name, buf, 0, &got));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetPicture_V30(m_user, name, nullptr, 5, &got));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetPicture(m_user, name, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(0u, Requests(0x111149));
    // Too small a buffer, then the length alone, then the picture.
    EXPECT_EQ(FALSE, FLK_GetPicture_V30(m_user, name, buf, 10, &got));
    // The buffer holds 10 bytes and the picture has 20. This is found only after the device has
    // answered, so the call counts among the requests below.
    EXPECT_EQ(43u, FLK_GetLastError());
    // The length question fetches the picture as well, so it is a full request to the device.
    EXPECT_EQ(TRUE, FLK_GetPicture_V30(m_user, name, nullptr, 0, &got));
    EXPECT_EQ(20u, got);
    got = 0;
    EXPECT_EQ(TRUE, FLK_GetPicture_V30(m_user, name, buf, sizeof buf, &got));
    EXPECT_EQ(20u, got);
    EXPECT_EQ(picture, Bytes(buf, buf + sizeof buf));
    const auto sent = RequestsFor(*m_device, 0x111149);
    // The short buffer, the length question and the complete fetch make three; the four refused
    // calls sent nothing.
    ASSERT_EQ(3u, sent.size());
    // The name is sent without its terminating zero, so the body is 8 bytes long.
    EXPECT_EQ(Bytes(name, name + std::strlen(name)), sent.back().body);
    // Into a file; a file that cannot be made is 34.
    char dir[] = "/tmp/flksearch-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string path = std::string(dir) + "/p.jpg";
    EXPECT_EQ(TRUE, FLK_GetPicture(m_user, name, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(picture, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // The parent directory does not exist, so the file cannot be created.
    EXPECT_EQ(FALSE, FLK_GetPicture(m_user, name, (std::string(dir) + "/no/such/p.jpg").c_str()));
    EXPECT_EQ(34u, FLK_GetLastError());
    // The file goes first, because rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

TEST_F(SearchExport, TheStartsThatSendTheCallersConditionGiveTheirRecords)
{
    ASSERT_TRUE(kUtc);
    OpenNew();
    // One family of searches: the prefixes of its request and record cases, the command it sends,
    // its start, next and close functions, and the bytes that next writes per record. A new family
    // needs only a new row, provided its vectors hold at least three records for Streamed.
    struct Form {
        const char* request;
        const char* records;
        uint32_t command;
        std::function<int32_t(int32_t, void*)> start;
        std::function<int32_t(int32_t, void*)> next;
        size_t size;
        std::function<int32_t(int32_t)> close;
    } forms[] = {
        {"qreq_1110F0_", "qrec_1110F0_", 0x1110F0, FLK_FindIpSanDirectory, FLK_FindNextDirectory, 148,
         FLK_FindDirectoryClose},
        {"qreq_116003_", "qrec_116003_", 0x116003, [](int32_t u, void* c) { return FLK_FindFile_PCNVR(u, c); },
         FLK_FindNextFile_PCNVR, 196, FLK_FindClose_PCNVR},
        {"qevreq_", "qrec_90413_", 0x90413, FLK_FindFileByEvent, FLK_FindNextEvent, 456, FLK_FindClose},
        {"qsmart_", "qrec_1110C1_", 0x1110C1, FLK_SmartSearch, FLK_SearchNextInfo, 64, FLK_StopSearch},
        {"picreq_", "picrec_", 0x111148, FLK_FindPicture, FLK_FindNextPicture, 164, FLK_CloseFindPicture},
        {"labreq_", "labrec_", 0x111158, FLK_FindRecordLabel, FLK_FindNextLabel, 168, FLK_StopFindLabel},
        {"blreq_", "blrec_", 0x115004, FLK_FindBlackList, FLK_FindNextBlackList, 176, FLK_FindBlackListClose},
        {"snapreq_", "snaprec_", 0x11500A, FLK_FindSnapPicture, FLK_FindNextSnapPic, 6196, FLK_FindSnapPicClose},
        {"advreq_", "snaprec_", 0x11500B, FLK_AdvanceFindSnapPicture, FLK_FindNextSnapPic, 6196,
         FLK_FindSnapPicClose},
    };
    for (const Form& f : forms) {
        const std::vector<Vec> recs = Load(f.records);
        for (const Vec& v : Load(f.request)) {
            SCOPED_TRACE(v.name);
            Serve(f.command, v.Get("request"), Streamed(Wire(recs)));
            // A copy that can be modified, since the start functions take a pointer to non-const
            // data.
            Bytes cond = v.Get("cond");
            const int32_t h = f.start(m_user, cond.data());
            ASSERT_GE(h, 0) << FLK_GetLastError();
            Polled p = Poll(f.next, h, f.size);
            EXPECT_EQ(FLK_FIND_NOMORE, p.last);
            ASSERT_EQ(recs.size(), p.records.size());
            for (size_t i = 0; i < recs.size(); ++i) {
                Bytes api = recs[i].Get("api");
                // A vector may be shorter than the record, in which case the rest is expected to
                // be zero. As Poll fills its buffer with 0xEE, the next function must really have
                // written those zeros.
                api.resize(f.size, 0);
                EXPECT_EQ(api, p.records[i]) << recs[i].name;
            }
            EXPECT_EQ(TRUE, f.close(h));
        }
    }
    // The event and smart conditions' times are checked.
    Bytes bad = Load("qsmart_").front().Get("cond");
    bad[8] = 13;  // month 13
    EXPECT_EQ(-1, FLK_SmartSearch(m_user, bad.data()));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(SearchExport, InquestSearchesByVersion)
{
    const std::vector<Vec> recs = Load("qrec_30D06_");
    // Both versions get the same records and differ in the request: the old one uses 0x30D06 and
    // passes no room, the new one 0x30D21 with the room block from the vector.
    for (bool old : {true, false}) {
        SCOPED_TRACE(old ? "old" : "new");
        if (old) {
            OpenOld();
        } else {
            OpenNew();
        }
        const Vec v = One(old ? "qinquest" : "qinquest30");
        Serve(old ? 0x30D06 : 0x30D21, v.Get("request"), Streamed(Wire(recs)));
        Bytes room = old ? Bytes() : v.Get("room");
        const int32_t h = old ? FLK_InquestFindFile(m_user) : FLK_InquestFindFile_V30(m_user, room.data());
        ASSERT_GE(h, 0) << FLK_GetLastError();
        Polled p = Poll(FLK_InquestFindNextFile, h, 40);
        EXPECT_EQ(FLK_FIND_NOMORE, p.last);
        ASSERT_EQ(recs.size(), p.records.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].Get("api"), p.records[i]);
        }
        EXPECT_EQ(TRUE, FLK_InquestFindClose(h));
        // Each pass opens its own device, so the login ends here and m_user is reset before the
        // next one.
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        m_user = -1;
    }
}

TEST_F(SearchExport, PictureAndLabelSearchesCheckTheirArgumentsAndKeepTheirErrorRules)
{
    OpenNew();
    // A picture condition whose stop time is before its start sends nothing.
    Bytes cond = Load("picreq_").front().Get("cond");
    // Kept before the swap, for the search further down that must start.
    const Bytes good = cond;
    // Start and stop are neighbouring blocks of 24 bytes, at 52 and at 76. Swapping them keeps
    // both times valid in themselves, so only their order can be the reason for the refusal.
    std::swap_ranges(cond.begin() + 52, cond.begin() + 76, cond.begin() + 76);
    EXPECT_EQ(-1, FLK_FindPicture(m_user, cond.data()));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_FindPicture(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_FindRecordLabel(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(0u, Requests(0x111148));
    EXPECT_EQ(0u, Requests(0x111158));

    // The label's next call leaves the last error as it was; the picture's resets it.
    const Vec label = Load("labreq_").front();
    Serve(0x111158, label.Get("request"), {simdev::SearchStatusMessage(simdev::kSearchDone)});
    Bytes lc = label.Get("cond");
    const int32_t h = FLK_FindRecordLabel(m_user, lc.data());
    ASSERT_GE(h, 0) << FLK_GetLastError();
    uint8_t rec[168];
    // This refused call also sets the last error to 17. The polling that follows must leave that
    // value in place, which the second check for 17 confirms.
    EXPECT_EQ(-1, FLK_FindNextLabel(h, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FLK_FIND_NOFILE, Poll(FLK_FindNextLabel, h, 168).last);
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_StopFindLabel(h));

    Serve(0x111148, Load("picreq_").front().Get("request"), {simdev::SearchStatusMessage(simdev::kSearchFailed)});
    Bytes pc = good;
    const int32_t p = FLK_FindPicture(m_user, pc.data());
    ASSERT_GE(p, 0) << FLK_GetLastError();
    EXPECT_EQ(FLK_FIND_EXCEPTION, Poll(FLK_FindNextPicture, p, 164).last);
    EXPECT_EQ(TRUE, FLK_CloseFindPicture(p));
    // The closed handle is refused. The 168-byte label buffer is large enough for the 164 bytes of
    // a picture record.
    EXPECT_EQ(-1, FLK_FindNextPicture(p, rec));
}

TEST_F(SearchExport, FaceMatchAlarmsAreALogSearchWithTheirOwnRecords)
{
    OpenNew();
    const std::vector<Vec> recs = Load("fmrec_");
    for (const Vec& v : Load("fmreq_")) {
        SCOPED_TRACE(v.name);
        Serve(0x11500C, v.Get("request"), Streamed(Wire(recs)));
        Bytes cond = v.Get("cond");
        const int32_t h = FLK_FindFaceMatchAlarm(m_user, cond.data());
        ASSERT_GE(h, 0) << FLK_GetLastError();
        // Record by record: a record of the wrong size is handed out zeroed with 6
        // left as the last error, which the next call does not reset.
        size_t got = 0;
        int32_t s = 0;
        // Poll is not used because the last error has to be read right after each record. The
        // limit of 4000 includes the waiting answers, and got <= recs.size() allows the one call
        // after the last record that must bring the end.
        for (int i = 0; i < 4000 && got <= recs.size(); ++i) {
            Bytes rec(448, 0xEE);
            s = FLK_FindNextFaceMatchAlarm(h, rec.data());
            if (s == FLK_FIND_SEARCHING) {
                continue;
            }
            if (s != FLK_FIND_SUCCESS) {
                break;
            }
            // Ends the test if the device's records are exceeded, before recs is indexed past its
            // end.
            ASSERT_LT(got, recs.size());
            EXPECT_EQ(recs[got].Get("api"), rec) << recs[got].name;
            if (recs[got].Number("error") == 6) {
                EXPECT_EQ(6u, FLK_GetLastError());
            }
            ++got;
        }
        // s still holds the answer that stopped the loop, so running into the limit while
        // searching fails here.
        EXPECT_EQ(FLK_FIND_NOMORE, s);
        EXPECT_EQ(recs.size(), got);
        EXPECT_EQ(TRUE, FLK_FindFaceMatchAlarmClose(h));
    }
    Bytes bad = Load("fmreq_").front().Get("cond");
    // The two times lie at bytes 4 and 28, 24 bytes each; exchanged, the stop comes before the
    // start.
    std::swap_ranges(bad.begin() + 4, bad.begin() + 28, bad.begin() + 28);
    EXPECT_EQ(-1, FLK_FindFaceMatchAlarm(m_user, bad.data()));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_FindFaceMatchAlarm(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}
