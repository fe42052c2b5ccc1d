#pragma once
// A small handler factory for engine tests. Messages are lines; the first
// word picks the behaviour:
//   SLOW ...    waits for the gate, then echoes
//   CLOSE ...   echoes, then asks for the close
//   BIG         replies 1 MiB (a known pattern) and asks for the close
//   MULTI a b c sends the line to the connection ids a, b, c (decimal)
//   ID          replies "id=<connection id>\n"
//   anything else is echoed
// A line longer than the input it has gives "more bytes needed", so a peer
// that never ends its line is never consumed.
#include "ShubApi.h"
#include "ShubHandler.h"
#include "ShubMsgDecoder.h"
#include "ShubRecords.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace shubtest {

constexpr size_t kBigReply = 1 << 20;

inline char BigByte(size_t i) { return static_cast<char>('a' + (i * 7 + i / 251) % 26); }

struct Events {
    // Recursive: predicates of WaitFor may call the counting helpers.
    std::recursive_mutex m;
    std::condition_variable_any cv;
    std::vector<std::string> log; // "<kind> <id>"
    std::vector<std::string> done; // text of finished messages, with counts
    std::vector<uint32_t> starts;
    std::vector<std::string> peers;
    int slowEntered = 0;
    int handled = 0;
    bool gateOpen = true;
    // Where OnTimeout also sends a line, when not 0.
    uint32_t timeoutNotify = 0;

    void Reset()
    {
        std::lock_guard<std::recursive_mutex> g(m);
        log.clear();
        done.clear();
        starts.clear();
        peers.clear();
        slowEntered = 0;
        handled = 0;
        gateOpen = true;
        timeoutNotify = 0;
    }
    void Add(const std::string& what, uint32_t id)
    {
        std::lock_guard<std::recursive_mutex> g(m);
        log.push_back(what + " " + std::to_string(id));
        cv.notify_all();
    }
    void SetGate(bool open)
    {
        std::lock_guard<std::recursive_mutex> g(m);
        gateOpen = open;
        cv.notify_all();
    }
    // Waits (bounded) until pred holds under the lock.
    template <typename P> bool WaitFor(P pred, int ms = 10000)
    {
        std::unique_lock<std::recursive_mutex> g(m);
        return cv.wait_for(g, std::chrono::milliseconds(ms), pred);
    }
    int Count(const std::string& what)
    {
        std::lock_guard<std::recursive_mutex> g(m);
        int n = 0;
        for (const std::string& l : log)
            if (l.compare(0, what.size() + 1, what + " ") == 0)
                ++n;
        return n;
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::recursive_mutex> g(m);
        return log;
    }
};

inline Events& TheEvents()
{
    static Events e;
    return e;
}

class LineDecoder : public SHUB_MsgDecoder {
public:
    int32_t Decode(SHUB_ByteBuffer* input) override
    {
        size_t n = input->Length();
        if (n == 0)
            return 1;
        const char* t = input->Text();
        const char* nl = static_cast<const char*>(memchr(t, '\n', n));
        if (!nl)
            return 1;
        line.assign(t, static_cast<size_t>(nl - t + 1));
        input->Drain(line.size());
        return 0;
    }
    std::string line;
};

class TestHandler : public SHUB_Handler {
public:
    int32_t CreateDecoder(SHUB_ConnContext* ctx, SHUB_OutputRecord* out) override
    {
        id_ = out->FromId();
        ctx->SetDecoder(new LineDecoder);
        Events& e = TheEvents();
        {
            std::lock_guard<std::recursive_mutex> g(e.m);
            e.starts.push_back(id_);
            e.peers.push_back(std::string(ctx->peerAddress) + " " + ctx->localAddress + " " +
                              std::to_string(ctx->peerPort));
        }
        e.Add("start", id_);
        return 0;
    }

    int32_t HandleMessage(SHUB_ConnContext* ctx, SHUB_OutputRecord* out) override
    {
        Events& e = TheEvents();
        std::string line = static_cast<LineDecoder*>(ctx->Decoder())->line;
        {
            std::lock_guard<std::recursive_mutex> g(e.m);
            ++e.handled;
        }
        if (line.compare(0, 4, "SLOW") == 0) {
            std::unique_lock<std::recursive_mutex> g(e.m);
            ++e.slowEntered;
            e.cv.notify_all();
            e.cv.wait_for(g, std::chrono::seconds(20), [&] { return e.gateOpen; });
        }
        if (line.compare(0, 3, "BIG") == 0) {
            std::string big(kBigReply, 0);
            for (size_t i = 0; i < big.size(); ++i)
                big[i] = BigByte(i);
            out->Reply()->Buffer()->Append(big.data(), static_cast<int32_t>(big.size()));
            return 1;
        }
        if (line.compare(0, 5, "MULTI") == 0) {
            SHUB_OutMessage* m = new SHUB_OutMessage;
            std::istringstream in(line.substr(5));
            uint32_t id;
            while (in >> id)
                m->AddDestination(id);
            m->Buffer()->Append(line.data(), static_cast<int32_t>(line.size()));
            out->AddMessage(m);
            return 0;
        }
        if (line.compare(0, 2, "ID") == 0) {
            out->Reply()->Buffer()->AppendFormat("id=%u\n", out->FromId());
            return 0;
        }
        out->Reply()->Buffer()->Append(line.data(), static_cast<int32_t>(line.size()));
        e.Add("handle", id_);
        return line.compare(0, 5, "CLOSE") == 0 ? 1 : 0;
    }

    void OnError(SHUB_OutputRecord* out) override
    {
        TheEvents().Add("error", id_);
        out->Reply()->Buffer()->Append("error\n", 0);
    }

    void OnTimeout(SHUB_OutputRecord* out) override
    {
        Events& e = TheEvents();
        e.Add("timeout", id_);
        // To itself (gone) and to a live connection.
        out->Reply()->Buffer()->Append("timeout-self\n", 0);
        uint32_t to;
        {
            std::lock_guard<std::recursive_mutex> g(e.m);
            to = e.timeoutNotify;
        }
        if (to) {
            SHUB_OutMessage* m = new SHUB_OutMessage;
            m->AddDestination(to);
            m->Buffer()->AppendFormat("timeout of %u\n", id_);
            out->AddMessage(m);
        }
    }

    void OnClose() override { TheEvents().Add("close", id_); }

private:
    uint32_t id_ = 0;
};

class TestCompletion : public SHUB_CompletionHandler {
public:
    void OnMessageDone(SHUB_OutMessage* msg) override
    {
        Events& e = TheEvents();
        std::string text = msg->BufferIfAny() ? std::string(msg->BufferIfAny()->Text()) : std::string();
        if (text.size() > 40)
            text = text.substr(0, 40);
        int delivered = msg->Delivered() ? msg->Delivered()->Count() : 0;
        int failed = msg->Failed() ? msg->Failed()->Count() : 0;
        {
            std::lock_guard<std::recursive_mutex> g(e.m);
            e.done.push_back(text + "|d" + std::to_string(delivered) + "|f" + std::to_string(failed) + "|r" +
                             std::to_string(msg->DestinationCount()));
            e.cv.notify_all();
        }
        delete msg;
    }
};

class TestFactory : public SHUB_HandlerFactory {
public:
    SHUB_Handler* CreateHandler() override { return new TestHandler; }
    SHUB_CompletionHandler* CreateCompletionHandler() override { return new TestCompletion; }
};

} // namespace shubtest
