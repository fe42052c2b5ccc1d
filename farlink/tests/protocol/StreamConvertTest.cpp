// The Remuxlib binding: against a probe library that records every call, and
// against the Remuxlib stand-in with a real stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../base/LogCapture.h"
#include "base/StreamConvert.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"

namespace {

// Drives CStreamConvert through loading, GreateHead, Convert, Stop and unloading. Use points the
// SDK at one library and takes one load count, which each test gives back with UnloadConvertLib.
// Probe then attaches to that same mapped library to read its recorded calls, arm a failure or
// count live transforms. Where real output matters, Out receives the callbacks and keeps what the
// test checks after Stop. The load count and the slot table are shared by the whole process, so a
// test that leaves either one changed upsets the tests after it.
struct Probe {
    void* h = nullptr;
    void (*reset)(const char*, uint32_t) = nullptr;
    const char* (*calls)() = nullptr;
    int (*live)() = nullptr;
    explicit Probe(const char* path)
    {
        // RTLD_NOLOAD yields a handle just for a library that is already mapped, so a Probe has to
        // be built after Use. The handle adds a reference of its own, which keeps the library
        // mapped until the destructor closes it.
        h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (h) {
            reset = reinterpret_cast<void (*)(const char*, uint32_t)>(dlsym(h, "Probe_Reset"));
            calls = reinterpret_cast<const char* (*)()>(dlsym(h, "Probe_Calls"));
            live = reinterpret_cast<int (*)()>(dlsym(h, "Probe_Live"));
        }
    }
    ~Probe()
    {
        if (h)
            dlclose(h);
    }
};

// The first byte, 'Z', is 90, which is the value the probe's log shows as header=90 and first=90.
// The bytes not listed are zero.
const uint8_t kHeader[40] = {'Z', 'Q', 'W', 'B', 1, 1, 0, 0, 3, 0, 0x00, 0x01, 0x01, 0x20};

// A failed ASSERT in here returns from this helper but does not end the calling test.
void Use(const char* path)
{
    // The stand-in keeps its handle table for the life of the process; kept
    // mapped, that table stays reachable after the binding's last unload.
    if (std::strcmp(path, REMUXLIB_LIB) == 0)
        dlopen(path, RTLD_NOW | RTLD_NODELETE);
    ASSERT_EQ(GetGlobalCtrl()->SetRemuxlibPath(path), 0);
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
}

}  // namespace

TEST(StreamConvert, CountedLoadsAndNotLoaded)
{
    flktest::LogCapture log;
    // Nothing is loaded at this point, so each operation has to fail cleanly. This relies on the
    // load count being zero when the test starts.
    CStreamConvert c;
    EXPECT_EQ(c.GreateHead(nullptr, kHeader, 4, false), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    EXPECT_EQ(c.Convert(kHeader, 40), -1);
    EXPECT_EQ(c.Stop(), -1);

    ASSERT_EQ(GetGlobalCtrl()->SetRemuxlibPath("/nonexistent/libRemuxlib.so"), 0);
    EXPECT_FALSE(CStreamConvert::LoadConvertLib());
    EXPECT_EQ(GetLastErrorNumber(), 85u);

    // Use brings the count to 1, the next load to 2, and the first unload back to 1, so the
    // library must still be mapped when Probe looks for it.
    Use(PROBE_LIB);
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    CStreamConvert::UnloadConvertLib();
    EXPECT_EQ(CStreamConvert::InitCount(), 1);
    Probe probe(PROBE_LIB);
    EXPECT_NE(probe.h, nullptr);  // still loaded
    CStreamConvert::UnloadConvertLib();
    // One unload more than there were loads: the count stays at 0 and the "Lib Not Load" line is
    // written.
    CStreamConvert::UnloadConvertLib();
    EXPECT_EQ(CStreamConvert::InitCount(), 0);
    std::string lines = log.Finish();
    for (const char* l : {"CStreamConvert::GetHead Not Load", "CStreamConvert::DLL Not Load",
                          "Load Remuxlib failed[syserr:", "CStreamConvert::LoadConvertLib Load Succ, m_iInitCount = 1",
                          "CStreamConvert::LoadConvertLib Lib Already Load, m_iInitCount = 2",
                          "CStreamConvert::UnloadConvertLib, m_iInitCount = 1",
                          "CStreamConvert::UnloadConvertLib, m_iInitCount = 0",
                          "CStreamConvert::UnloadConvertLib, Lib Not Load"})
        EXPECT_NE(lines.find(l), std::string::npos) << l;
}

TEST(StreamConvert, CallOrderArgumentsAndEveryFailure)
{
    Use(PROBE_LIB);
    Probe p(PROBE_LIB);
    ASSERT_NE(p.reset, nullptr);
    flktest::LogCapture log;
    {
        // Convert before GreateHead, and Stop on an idle converter.
        CStreamConvert c;
        EXPECT_EQ(c.Convert(kHeader, 40), -1);
        // Resetting empties the recorded calls, so the empty text below shows that Stop on an idle
        // converter succeeds without calling the library.
        p.reset(nullptr, 0);
        EXPECT_EQ(c.Stop(), 0);
        EXPECT_STREQ(p.calls(), "");
    }
    {
        CStreamConvert c;
        p.reset(nullptr, 0);
        ASSERT_EQ(c.GreateHead("/tmp/ignored", kHeader, 4, false), 0);
        // The session ID is the slot index. The first free slot is 0, the same number the probe
        // sees as slot=0 when the callback is registered, and Stop sets it back to -1.
        EXPECT_EQ(c.m_dwSessionID, 0);
        ASSERT_EQ(c.Convert(kHeader, 40), 0);
        ASSERT_EQ(c.Stop(), 0);
        EXPECT_EQ(c.m_dwSessionID, -1);
        std::string h = "0x";
        // Position 0 means nothing is called before RMXL_Create. The later pieces each span the
        // end of one call and the start of the next, which proves that the two are adjacent:
        // start, register, input, stop, release.
        EXPECT_EQ(std::string(p.calls()).find("RMXL_Create(header=90,len=40,target=4,packet=0);RMXL_Start("), 0u)
            << p.calls();
        EXPECT_NE(std::string(p.calls()).find(",null,null);RMXL_RegisterOutputDataCallBack("), std::string::npos);
        EXPECT_NE(std::string(p.calls()).find(",cb,slot=0);RMXL_InputData("), std::string::npos);
        EXPECT_NE(std::string(p.calls()).find(",type=0,len=40,first=90);RMXL_Stop("), std::string::npos);
        EXPECT_NE(std::string(p.calls()).find(");RMXL_Release("), std::string::npos);
        EXPECT_EQ(p.live(), 0);
        // File mode: the path goes to the start, nothing is registered.
        p.reset(nullptr, 0);
        ASSERT_EQ(c.GreateHead("/tmp/target.mp4", kHeader, 3, true), 0);
        EXPECT_NE(std::string(p.calls()).find(",null,/tmp/target.mp4);"), std::string::npos) << p.calls();
        EXPECT_EQ(std::string(p.calls()).find("Register"), std::string::npos);
        ASSERT_EQ(c.Stop(), 0);
    }
    // Each row makes one library call fail and lists what the three converter calls then return. A
    // failed registration already fails GreateHead, though its log text names Convert. A failed
    // RMXL_Release does not change the result of Stop.
    struct Row {
        const char* fail;
        int greate, convert, stop;
        const char* line;
    } rows[] = {
        {"RMXL_Create", -1, -1, 0, "CStreamConvert::GreateHead RMXL_Create fail[0x80000001]"},
        {"RMXL_Start", -1, -1, 0, "CStreamConvert::GreateHead RMXL_Start fail[0x80000001]"},
        {"RMXL_RegisterOutputDataCallBack", -1, -1, 0,
         "CStreamConvert::Convert RMXL_RegisterOutputDataCallBack fail[0x80000001]"},
        {"RMXL_InputData", 0, -1, 0, "CStreamConvert::Convert RMXL_InputData fail 4"},
        {"RMXL_Stop", 0, 0, -1, "CStreamConvert::RMXL_Stop fail[0x80000001]"},
        {"RMXL_Release", 0, 0, 0, "CStreamConvert::RMXL_Release fail[0x80000001]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fail);
        CStreamConvert c;
        p.reset(r.fail, 0x80000001u);
        EXPECT_EQ(c.GreateHead(nullptr, kHeader, 4, false), r.greate);
        EXPECT_EQ(c.Convert(kHeader, 40), r.convert);
        // After a failed GreateHead there is nothing left to stop, so Stop still returns 0.
        EXPECT_EQ(c.Stop(), r.stop);
        // The slot is free whatever failed.
        EXPECT_EQ(c.m_dwSessionID, -1);
        // A fresh converter gets slot 0 when no other is running, so a null lookup there shows
        // that this row gave its slot back.
        int32_t slot = 0;
        EXPECT_EQ(GetStreamConvertInstance(&slot, false, nullptr), nullptr);
        // When GreateHead fails after RMXL_Create has succeeded, it must release the transform
        // itself.
        if (r.greate != 0)
            EXPECT_EQ(p.live(), 0);
        // Disarms the failure so that the cleanup below runs against a working library.
        p.reset(nullptr, 0);
        c.Stop();
        c.Release();
    }
    std::string lines = log.Finish();
    EXPECT_NE(lines.find("CStreamConvert::Convert GetAddress StreamConvert_InputData fail"), std::string::npos);
    for (const Row& r : rows)
        EXPECT_NE(lines.find(r.line), std::string::npos) << r.line;
    CStreamConvert::UnloadConvertLib();
}

TEST(StreamConvert, MissingEntriesFailOnlyTheirOperation)
{
    Use(PROBE_PARTIAL_LIB);
    flktest::LogCapture log;
    CStreamConvert c;
    // With output going to a callback, GreateHead needs the registration entry, which this library
    // lacks.
    EXPECT_EQ(c.GreateHead(nullptr, kHeader, 4, false), -1);
    // File mode registers nothing, so the same converter starts despite the missing entry. Convert
    // then fails for want of the input entry, and Stop still works.
    EXPECT_EQ(c.GreateHead("/tmp/x.mp4", kHeader, 3, true), 0);
    EXPECT_EQ(c.Convert(kHeader, 40), -1);
    EXPECT_EQ(c.Stop(), 0);
    std::string lines = log.Finish();
    EXPECT_NE(lines.find("CStreamConvert::Convert GetAddress RMXL_RegisterOutputDataCallBack fail"), std::string::npos);
    EXPECT_NE(lines.find("CStreamConvert::Convert GetAddress StreamConvert_InputData fail"), std::string::npos);
    CStreamConvert::UnloadConvertLib();
}

TEST(StreamConvert, The513thConverterFailsAndLeavesNoTransform)
{
    Use(PROBE_LIB);
    Probe p(PROBE_LIB);
    flktest::LogCapture log;
    std::vector<std::unique_ptr<CStreamConvert>> all;
    // Takes every slot, keeping the converters alive so that none is given back early.
    for (uint32_t i = 0; i < kStreamConvertSlots; ++i) {
        all.emplace_back(new CStreamConvert);
        ASSERT_EQ(all.back()->GreateHead(nullptr, kHeader, 4, false), 0) << i;
    }
    CStreamConvert extra;
    // Clears the call log but not the live transforms, so the Stop and Release found below belong
    // to the extra converter. Its transform is created before the full table is noticed and has to
    // be undone, leaving the live count at the number of slots.
    p.reset(nullptr, 0);
    EXPECT_EQ(extra.GreateHead(nullptr, kHeader, 4, false), -1);
    EXPECT_EQ(p.live(), int(kStreamConvertSlots));
    EXPECT_NE(std::string(p.calls()).find("RMXL_Stop("), std::string::npos);
    EXPECT_NE(std::string(p.calls()).find("RMXL_Release("), std::string::npos);
    for (auto& c : all)
        EXPECT_EQ(c->Stop(), 0);
    EXPECT_EQ(p.live(), 0);
    EXPECT_NE(log.Finish().find("[GetStreamConvertInstance]g_StreamCovertArray is full"), std::string::npos);
    CStreamConvert::UnloadConvertLib();
}

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which is why callers assert that it is
    // not empty.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The stand-in's plain output record.
struct OutRecord {
    // Out::Cb casts the library's raw pointer to this struct, so field order and types must match
    // the record the library passes.
    const uint8_t* pData;
    uint32_t nLength;
    uint32_t nType;
};

// Callbacks may arrive on another thread than the test's. The lock guards the vectors and markers,
// while the atomics can be read without it.
struct Out {
    std::mutex lock;
    std::vector<uint32_t> types;
    std::vector<uint16_t> videoSeq;
    int markers = 0;
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    std::atomic<int> count{0};
    static void Cb(void* record, void* user)
    {
        Out* o = static_cast<Out*>(user);
        // Tested on entry, before the lock, so a late callback is counted whatever its record
        // holds.
        if (o->stopped.load())
            o->afterStop.fetch_add(1);
        o->count.fetch_add(1);
        const OutRecord* r = static_cast<const OutRecord*>(record);
        std::lock_guard<std::mutex> l(o->lock);
        o->types.push_back(r->nType);
        // Type 2 is handled as a video RTP packet, and 12 bytes is the fixed RTP header, so the
        // reads below stay within the record.
        if (r->nType == 2 && r->nLength >= 12) {
            // The sequence number is big-endian: bytes 0x01 0x2C give 300. The top bit of byte 1
            // is the RTP marker.
            o->videoSeq.push_back(uint16_t(r->pData[2] << 8 | r->pData[3]));
            if (r->pData[1] & 0x80)
                ++o->markers;
        }
    }
};

}  // namespace

// The stand-in, loaded by component 2: a transport stream becomes RTP, in order.
TEST(StreamConvert, StandInDeliversAFedStreamInOrder)
{
    std::vector<uint8_t> ts = ReadAll(std::string(SUITE_FIXTURE_DIR) + "/remuxlib/ts_aac.ts");
    ASSERT_FALSE(ts.empty());
    Use(REMUXLIB_LIB);
    CStreamConvert c;
    Out out;
    // Set before GreateHead so that the receiver is in place before any output can start.
    c.SetOutputDataCallBack(&Out::Cb, &out);
    ASSERT_EQ(c.GreateHead(nullptr, kHeader, 4, false), 0);
    ASSERT_EQ(c.Convert(kHeader, 40), 0);
    // Feeds pieces of 16384 bytes with a shorter last one: 40000 bytes would go in as 16384, 16384
    // and 7232.
    for (size_t at = 0; at < ts.size(); at += 16384)
        ASSERT_EQ(c.Convert(ts.data() + at, uint32_t(std::min<size_t>(16384, ts.size() - at))), 0);
    ASSERT_EQ(c.Convert(kHeader, 40), 0);  // a rewind hands out the last unit
    // Polls for up to 30 seconds (3000 times 10 ms). The lock is dropped before each sleep, since
    // callbacks need it to record their packets.
    for (int i = 0; i < 3000; ++i) {
        {
            std::lock_guard<std::mutex> l(out.lock);
            if (out.markers >= 50)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(c.Stop(), 0);
    // Raised once Stop has returned. Setting it earlier would count callbacks that are still
    // allowed.
    out.stopped = true;
    std::lock_guard<std::mutex> l(out.lock);
    EXPECT_EQ(out.markers, 50);
    ASSERT_FALSE(out.types.empty());
    EXPECT_EQ(out.types[0], 1u);  // the media header first
    // The sum is cut to 16 bits, so a wrap from 65535 to 0 still counts as consecutive.
    for (size_t i = 1; i < out.videoSeq.size(); ++i)
        ASSERT_EQ(uint16_t(out.videoSeq[i - 1] + 1), out.videoSeq[i]) << i;
    EXPECT_EQ(out.afterStop.load(), 0);
    CStreamConvert::UnloadConvertLib();
}

// Stop while data flows: no output callback once Stop has returned.
TEST(StreamConvert, StandInStopWhileDataFlows)
{
    std::vector<uint8_t> ts = ReadAll(std::string(SUITE_FIXTURE_DIR) + "/remuxlib/ts_aac.ts");
    ASSERT_FALSE(ts.empty());
    Use(REMUXLIB_LIB);
    // The environment variable overrides the default of 1000 rounds.
    const int rounds = getenv("STREAMCONVERT_ROUNDS") ? atoi(getenv("STREAMCONVERT_ROUNDS")) : 1000;
    int delivered = 0;
    for (int i = 0; i < rounds; ++i) {
        CStreamConvert c;
        // Declared after the converter and therefore destroyed first, so Stop must have ended the
        // callbacks before the round closes.
        Out out;
        c.SetOutputDataCallBack(&Out::Cb, &out);
        ASSERT_EQ(c.GreateHead(nullptr, kHeader, 4, false), 0);
        c.Convert(kHeader, 40);
        size_t n = std::min<size_t>(ts.size(), 4 * 16384);
        for (size_t at = 0; at < n; at += 16384)
            c.Convert(ts.data() + at, 16384);
        // Odd rounds wait briefly and even rounds stop at once, so Stop meets the stream at
        // different stages.
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(c.Stop(), 0);
        out.stopped = true;
        delivered += out.count.load();
        EXPECT_EQ(out.afterStop.load(), 0) << i;
    }
    // Without any output in any round, the zero late callbacks above would prove nothing.
    EXPECT_GT(delivered, 0);
    CStreamConvert::UnloadConvertLib();
}
