/*
 * Runs the simulated device: sockets served by one or more event loops, a script that can override
 * answers, and built-in answers for login, keep-alive and logout. A connection belongs to one
 * loop, and methods that act on it reach it through that loop's Run. Bytes read are gathered until
 * a whole request is there, which is recorded and answered by queueing actions; a pump then works
 * the queue in order through writes, delays, streams and closes. Datagram streams run on threads
 * of their own. Shutdown joins those threads before the loops stop and the sockets close.
 */
#include "Device.h"

#include "Crc32.h"
#include "Push.h"
#include "Login.h"
#include "Loop.h"
#include "Objects.h"
#include "Playback.h"
#include "WireHeads.h"

#include <algorithm>
#include <chrono>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simdev {

namespace {

// IPv6 addresses are written without brackets, so port 8000 on ::1 reads ::1:8000. The datagram
// listener also uses this text as its key for telling peers apart, so address and port must both
// stay in it.
std::string PeerText(const sockaddr_storage& ss)
{
    char host[INET6_ADDRSTRLEN] = "?";
    uint16_t port = 0;
    if (ss.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
    }
    return std::string(host) + ":" + std::to_string(port);
}

bool MakeAddr(const std::string& host, uint16_t port, sockaddr_storage& ss, socklen_t& len)
{
    memset(&ss, 0, sizeof ss);
    auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        len = sizeof *a4;
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(port);
        len = sizeof *a6;
        return true;
    }
    return false;
}

uint16_t LocalPort(int fd)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    return ss.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port)
                                   : ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

// Returns a nonblocking socket that is bound but not yet listening, or -1 for a bad address or a
// failed call; the caller owns it. Stream callers have to call listen themselves, which lets the
// refusing mode hold a port without accepting on it.
int BoundSocket(const std::string& host, uint16_t port, int type)
{
    sockaddr_storage ss;
    socklen_t len;
    if (!MakeAddr(host, port, ss, len))
        return -1;
    int fd = socket(ss.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Without this an IPv6 wildcard socket could also claim the IPv4 side of the port, and the
    // device tries to bind both families to one port number.
    if (ss.ss_family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// How a rule misbehaves, as the fault log names it; empty for a plain answer.
std::string FaultDetail(const Rule& r)
{
    std::string d;
    // Marks are joined with a plus sign in the order of the tests below: a rule with a delay and a
    // plain close gives delay+close.
    auto add = [&d](const char* w) { d += d.empty() ? w : std::string("+") + w; };
    if (r.faults.silent)
        add("silent");
    if (r.faults.delayMs > 0)
        add("delay");
    if (!r.faults.splits.empty())
        add("split");
    if (r.faults.closeAfter >= 0)
        add("close-after");
    if (r.faults.rst)
        add("rst");
    if (r.faults.close)
        add("close");
    if (r.reply.raw)
        add("raw");
    if (r.reply.none)
        add("no-reply");
    return d;
}

std::string Hex32(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

} // namespace

struct Conn;

struct Device::Impl {
    DeviceOptions opt;
    Recorder recorder;
    Script script;
    SessionTable sessions;
    std::vector<std::unique_ptr<Loop>> loops;
    // Starts at 1 because 0 means no connection: Adopt and Connect return it on failure, and the
    // datagram listener reads it as a peer not seen before.
    std::atomic<uint64_t> nextConn{1};
    std::atomic<size_t> open{0};
    std::atomic<unsigned> nextLoop{0};
    mutable std::mutex upgradesMu;
    std::vector<std::shared_ptr<UpgradeReceiver>> upgrades;
    // Connections live in the map of their loop and are touched only on it.
    std::vector<std::map<uint64_t, std::unique_ptr<Conn>>> conns;
    struct Listener;
    std::vector<std::unique_ptr<Listener>> listeners;
    uint16_t tcpPort = 0, udpPort = 0, tcp6Port = 0;
    mutable std::mutex totalsMu;
    std::map<uint64_t, Device::StreamTotal> totals;
    // Called from loop threads and sender threads alike, hence the lock. The chunks of one
    // connection must come in stream order, since the CRC runs on from the value the last chunk
    // left.
    void CountStream(uint64_t conn, const Bytes& chunk)
    {
        std::lock_guard<std::mutex> lock(totalsMu);
        Device::StreamTotal& t = totals[conn];
        t.bytes += chunk.size();
        t.crc = Crc32Update(t.crc, chunk.data(), chunk.size());
    }

    // Live streams over UDP: a one-byte 0x55 datagram (the client's fore-send)
    // starts the configured stream toward its sender, paced by absolute deadlines.
    std::mutex udpStreamMu;
    std::shared_ptr<const StreamSpec> udpStream;
    size_t udpHead = 0;
    std::vector<std::thread> udpSenders;
    std::atomic<bool> udpStop{false};
    // Each fore-send adds another sender, so a peer that asks twice gets the stream twice. The
    // stop flag is read under the mutex: a sender added after StopUdpStreams has taken the list
    // would never be joined.
    void StartUdpStream(int fd, const sockaddr_storage& peer, socklen_t len, uint64_t conn)
    {
        std::lock_guard<std::mutex> lock(udpStreamMu);
        if (!udpStream || udpStop.load())
            return;
        SendDatagrams(fd, peer, len, conn, udpStream, false, udpHead);
    }
    // Under udpStreamMu; closeAfter: the socket is the sender's own. With a
    // head, each datagram begins with its sequence number (32 bits, network
    // order) and zeros up to that length; the totals count the content only.
    void SendDatagrams(int fd, const sockaddr_storage& peer, socklen_t len, uint64_t conn,
                       std::shared_ptr<const StreamSpec> spec, bool closeAfter, size_t head)
    {
        udpSenders.emplace_back([this, fd, peer, len, conn, spec, closeAfter, head] {
            // Named, so that a process measuring its own threads can leave the device's out.
            pthread_setname_np(pthread_self(), "simdev-udp");
            const Bytes& all = *spec->content;
            const size_t piece = std::max<size_t>(1, spec->chunkSize);
            auto next = std::chrono::steady_clock::now();
            uint32_t seq = 0;
            for (size_t off = 0; off < all.size() && !udpStop.load(); off += piece) {
                Bytes chunk(all.begin() + long(off), all.begin() + long(std::min(all.size(), off + piece)));
                // A head of 12 gives four bytes of sequence number, eight zeros and then the
                // content; a head shorter than four bytes stays all zero.
                Bytes datagram(head, 0);
                if (head >= 4)
                    PutBe32(&datagram[0], seq);
                ++seq;
                datagram.insert(datagram.end(), chunk.begin(), chunk.end());
                if (spec->rate > 0) {
                    // The deadline moves on by the chunk's share of the rate and not from the
                    // present time, so one late wake-up does not slow the whole stream. At 100000
                    // bytes a second a 1000-byte chunk moves it by 10 ms. The wait comes before
                    // the send, for the first chunk too.
                    next += std::chrono::nanoseconds(uint64_t(chunk.size() * 1e9 / double(spec->rate)));
                    std::this_thread::sleep_until(next);
                }
                while (sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&peer), len) < 0 &&
                       errno == EAGAIN && !udpStop.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                CountStream(conn, chunk);
            }
            if (closeAfter)
                close(fd);
        });
    }
    // Sets the flag before taking the list, so a start that comes later sees it and adds nothing.
    // The joins have to be done before the listener's socket is closed, because the senders use
    // that socket.
    void StopUdpStreams()
    {
        udpStop.store(true);
        std::vector<std::thread> senders;
        {
            std::lock_guard<std::mutex> lock(udpStreamMu);
            senders.swap(udpSenders);
        }
        for (std::thread& t : senders)
            t.join();
    }

    std::shared_ptr<FaultLog> faults;
    void Log(FaultRecord r)
    {
        r.port = tcpPort;
        faults->Add(std::move(r));
    }
    void LogReply30(uint64_t conn, uint32_t command, uint32_t session)
    {
        FaultRecord r;
        r.what = "reply 30";
        r.conn = conn;
        r.command = command;
        r.session = session;
        Log(std::move(r));
    }
    // A scripted answer: its faults, and its status when that is 30.
    void LogRule(const Rule& rule, uint64_t conn, uint32_t command, uint32_t session)
    {
        std::string detail = FaultDetail(rule);
        if (!detail.empty()) {
            FaultRecord r;
            r.what = "fault";
            r.detail = detail;
            r.conn = conn;
            r.command = command;
            r.session = session;
            Log(std::move(r));
        }
        // Raw bytes and missing replies send no encoded status, so only an encoded reply with
        // status 30 is logged as one.
        if (!rule.reply.raw && !rule.reply.none && rule.reply.status == 30)
            LogReply30(conn, command, session);
    }

    // opt is declared first and is therefore filled first; the later initialisers have to read
    // opt, because o has been moved from.
    explicit Impl(DeviceOptions o)
        : opt(std::move(o)), recorder(opt.keepBytes), sessions(opt.profile),
          faults(opt.faultLog ? opt.faultLog : std::make_shared<FaultLog>()) {}
    uint64_t Adopt(int fd, const sockaddr_storage& peer, bool pushFramed, const Bytes& first, bool closeAfterSend);
    Conn* Find(unsigned loop, uint64_t id);
};

enum class ActKind { Write, Delay, Close, Reset, Stream };

// One step of a connection's output, worked off from the front by Pump. The constructor is
// implicit, so a bare kind in braces can be queued. until is the time a Delay ends or a Stream's
// next chunk is due, with 0 for not set; offset counts what a Write has already sent.
struct Action {
    Action(ActKind k) : kind(k) {}
    ActKind kind;
    Bytes data;
    size_t offset = 0;
    int64_t until = 0;
    double delayMs = 0;  // a Delay's length, turned into a deadline when it comes first
    StreamSpec stream;
    uint64_t seq = 0;
    uint64_t sentBytes = 0;
    int64_t started = 0;
};

// The device's side of one TCP link. Input gathers in one buffer until Process can cut a whole
// unit from it, and output waits in a queue until Pump can send it. Both run on the link's loop
// thread, so no lock is taken for them. The map of that loop owns the object.
struct Conn : LoopHandler {
    Device::Impl* dev;
    unsigned loopIndex;
    Loop* loop;
    int fd;
    uint64_t id;
    bool pushFramed;
    Bytes in;
    std::deque<Action> out;
    bool writeArmed = false;
    bool closed = false;
    bool silent = false;
    bool peerClosed = false;
    int64_t closeLimit = -1;  // total bytes after which the connection closes
    bool closeLimitRst = false;
    bool streamPaused = false;  // the stream sends no further chunk until resumed
    uint64_t written = 0;
    bool timerSet = false;
    LoginState login;
    ContentKind content = ContentKind::None;
    size_t contentLength = 0;
    bool contentRepeats = false;
    ReplySpec contentReply;
    std::shared_ptr<const LongCfgExchange> longCfg;
    size_t longCfgStep = 0;
    size_t longCfgAwait = 0;
    // While this is set, EPOLLIN stays out of the event mask, and ArmWrite keeps it out when it
    // builds the mask anew. ResumeReading clears it.
    bool noRead = false;
    std::shared_ptr<UpgradeReceiver> upgrade;
    std::shared_ptr<ChannelPeer> channel;
    // The body of the latest request that went through Answer. The rule applied to that request
    // reads it: channel makers, an alarm-host upgrade and the playback controls.
    Bytes lastBody;
    uint32_t pushSequence = 0;
    std::unique_ptr<PlaybackCursor> playback;
    StreamSpec playbackStream;

    Conn(Device::Impl* d, unsigned li, int f, uint64_t i, bool push)
        : dev(d), loopIndex(li), loop(d->loops[li].get()), fd(f), id(i), pushFramed(push) {}
    ~Conn() override
    {
        if (fd >= 0)
            close(fd);
    }

    void OnEvents(uint32_t ev) override
    {
        if (closed)
            return;
        // A hang-up or error goes the way of a read, since recv then reports the end or the error
        // code. ReadAll may finish the link, which is why closed is tested again before Pump.
        if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR))
            ReadAll();
        if (!closed && (ev & EPOLLOUT))
            Pump();
    }

    // Drains the socket until it would block, then handles what came in one go and pumps the
    // answers. Sending waits until Process is done, so a request is in the recorder before its
    // answer leaves.
    void ReadAll()
    {
        uint8_t buf[65536];
        for (;;) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                dev->recorder.Received(id, buf, size_t(n));
                if (!silent)
                    in.insert(in.end(), buf, buf + n);
                continue;
            }
            if (n == 0) {
                // The peer may have closed only its sending half, so answers still in the queue go
                // out first. Polling for input ends here, or the closed side would keep reporting
                // itself as readable.
                peerClosed = true;
                dev->recorder.Event(id, "peer closed");
                // Nothing more to read: stop polling for it.
                loop->Modify(fd, writeArmed ? uint32_t(EPOLLOUT) : 0u, this);
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                dev->recorder.Event(id, std::string("receive error ") + strerror(errno));
                Finish(false);
                return;
            }
            break;
        }
        if (!silent && !dev->opt.silent)
            Process();
        else
            in.clear();
        if (!closed && peerClosed && out.empty())
            Finish(false);
        else if (!closed)
            Pump();
    }

    void Record(HeadKind kind, const RequestHead* h, const PushHead* p, const uint8_t* raw, size_t n,
                size_t headLen, const std::string& note)
    {
        Request r;
        r.conn = id;
        r.timeNs = MonotonicNs();
        r.kind = kind;
        if (h)
            r.head = *h;
        if (p)
            r.push = *p;
        r.raw.assign(raw, raw + n);
        if (headLen < n)
            r.body.assign(raw + headLen, raw + n);
        r.note = note;
        dev->recorder.AddRequest(std::move(r));
    }

    // Cuts whole units from the front of the buffer until a handler returns 0, which means more
    // bytes are needed. The mode left by an earlier rule is looked at before the bytes are tried
    // as a head, because upload or channel data may happen to look like one.
    void Process()
    {
        while (!closed && !silent && !in.empty()) {
            size_t used = 0;
            if (dev->opt.resolve)
                used = ProcessResolve();
            else if (content == ContentKind::Upgrade)
                used = ProcessUpgrade();
            else if (content == ContentKind::Channel)
                used = ProcessChannel();
            else if (content != ContentKind::None)
                used = ProcessContent();
            else if (pushFramed || StartsWithPushMagic(in.data(), in.size()))
                used = ProcessPush();
            else
                used = ProcessHead();
            if (used == 0)
                break;
            // A silent rule empties the buffer while its request is being handled, so the cut is
            // capped at what is left.
            in.erase(in.begin(), in.begin() + long(std::min(used, in.size())));
        }
    }

    // The readers give 0 while more bytes are needed and a negative number for bad input. An HTTP
    // request gets one answer and then a close; the private form leaves the link open.
    size_t ProcessResolve()
    {
        ResolveRequest rr;
        bool http = in.size() >= 4 && memcmp(in.data(), "POST", 4) == 0;
        long n = http ? ReadResolveHttp(in.data(), in.size(), rr) : ReadResolveRequest(in.data(), in.size(), rr);
        if (n == 0)
            return 0;
        if (n < 0 || !rr.valid) {
            Record(HeadKind::Malformed, nullptr, nullptr, in.data(), in.size(), 0, "malformed resolve request");
            Queue({ActKind::Close});
            return in.size();
        }
        Record(HeadKind::Raw, nullptr, nullptr, in.data(), size_t(n), 0, http ? "resolve http" : "resolve private");
        Action w{ActKind::Write};
        w.data = http ? WriteResolveHttpReply(dev->opt.resolveAnswer) : WriteResolveReply(dev->opt.resolveAnswer);
        Queue(std::move(w));
        if (http)
            Queue({ActKind::Close});
        return size_t(n);
    }

    // Queues the steps of the exchange up to the next one that waits for the client.
    void AdvanceLongCfg()
    {
        if (!longCfg)
            return;
        // Steps that await nothing run on at once: with awaits of 0, 2 and 0, the first two steps
        // are queued together and the third follows after two client messages.
        while (longCfgAwait == 0 && longCfgStep < longCfg->steps.size()) {
            const LongCfgStep& st = longCfg->steps[longCfgStep++];
            if (!st.send.empty()) {
                Action w{ActKind::Write};
                w.data = st.send;
                Queue(std::move(w));
            }
            longCfgAwait = st.awaitMessages;
        }
        if (longCfgAwait == 0 && longCfgStep == longCfg->steps.size() && (longCfg->closeAtEnd || longCfg->rstAtEnd)) {
            Queue({longCfg->rstAtEnd ? ActKind::Reset : ActKind::Close});
            // Moves the step past the end, so that a later call does not queue the close a second
            // time.
            longCfgStep++;
        }
    }

    size_t ProcessUpgrade()
    {
        std::vector<Bytes> reports;
        upgrade->Feed(in.data(), in.size(), MonotonicNs(), reports);
        for (Bytes& b : reports)
            Reply(b);
        return in.size();
    }

    size_t ProcessChannel()
    {
        // A rule can set the Channel mode without a maker; the bytes are then thrown away.
        if (!channel)
            return in.size();
        // Every whole frame at once: the buffer is cut once, not once a frame.
        std::vector<Bytes> answers;
        size_t used = 0;
        while (used < in.size()) {
            const size_t n = channel->Feed(in.data() + used, in.size() - used, answers);
            if (n == 0)
                break;
            used += n;
        }
        for (Bytes& b : answers)
            Reply(b);
        return used;
    }

    // Handles the units that follow a rule with content. LongCfg messages move their exchange on,
    // voice frames go unanswered, and the raw and length-prefixed kinds get the rule's content
    // reply.
    size_t ProcessContent()
    {
        size_t n = 0;
        if (content == ContentKind::LongCfg) {
            long t = ReadLengthPrefixed(in.data(), in.size(), 4, dev->opt.maxTotal);
            if (t == 0)
                return 0;
            if (t < 0) {
                Record(HeadKind::Malformed, nullptr, nullptr, in.data(), in.size(), 0, "longcfg length");
                content = ContentKind::None;
                return in.size();
            }
            n = size_t(t);
            Record(HeadKind::LengthPrefixed, nullptr, nullptr, in.data(), n, 4, "longcfg");
            if (longCfgAwait > 0 && --longCfgAwait == 0)
                AdvanceLongCfg();
            return n;
        }
        if (content == ContentKind::LengthPrefixed) {
            long t = ReadLengthPrefixed(in.data(), in.size(), 4, dev->opt.maxTotal);
            if (t == 0)
                return 0;
            if (t < 0) {
                Record(HeadKind::Malformed, nullptr, nullptr, in.data(), in.size(), 0, "content length");
                content = ContentKind::None;
                Queue({ActKind::Close});
                return in.size();
            }
            n = size_t(t);
            Record(HeadKind::LengthPrefixed, nullptr, nullptr, in.data(), n, 4, "content");
        } else if (content == ContentKind::Voice) {
            if (in.size() < 4)
                return 0;
            const uint32_t head = GetBe32(in.data());
            // With a contentLength of 160, a leading word of 2 gives 4 + 160 = 164 bytes, while a
            // leading word of 80 is itself the length and gives 84. Words 1 and 2 use the set
            // length only when it is above 0.
            n = 4 + ((head == 1 || head == 2) && contentLength > 0 ? contentLength : head);
            if (in.size() < n)
                return 0;
            Record(HeadKind::Raw, nullptr, nullptr, in.data(), n, 0, "voice frame");
            return n;
        } else {
            if (in.size() < contentLength)
                return 0;
            n = contentLength;
            Record(HeadKind::Raw, nullptr, nullptr, in.data(), n, 0, "content");
        }
        // Only raw content can repeat. For the length-prefixed kind the mode ends here, and the
        // next bytes are read as a new request.
        if (!(contentRepeats && content == ContentKind::Raw)) {
            content = ContentKind::None;
        }
        Action w{ActKind::Write};
        w.data = contentReply.Encode();
        if (!w.data.empty())
            Queue(std::move(w));
        return n;
    }

    size_t ProcessPush()
    {
        PushHead ph;
        size_t hl = 0;
        if (!StartsWithPushMagic(in.data(), in.size())) {
            if (in.size() < 4)
                return 0;
            return Malformed(nullptr, "no push magic");
        }
        hl = ReadPushHead(in.data(), in.size(), ph);
        if (hl == 0)
            return 0;
        if (ph.mismatch)
            return Malformed(&ph, "push version mismatch");
        if (ph.contentLength > dev->opt.maxTotal)
            return Malformed(&ph, "push content too large");
        size_t total = hl + ph.contentLength;
        if (in.size() < total)
            return 0;
        Bytes body(in.begin() + long(hl), in.begin() + long(total));
        Rule r;
        std::string note = "push, no rule";
        pushSequence = ph.sequence;
        if (dev->script.Take(ph.command, false, body, r)) {
            note = "push, scripted";
            dev->LogRule(r, id, ph.command, 0);
            Apply(r, ph.command, true);
        }
        Record(HeadKind::Push, nullptr, &ph, in.data(), total, hl, note);
        return total;
    }

    // Where the next request would start is unknown after a bad head, so the whole buffer is
    // recorded and used up. A script can answer bad input with its own rule; without one the link
    // closes after what is already queued.
    size_t Malformed(const PushHead* ph, const std::string& why, const RequestHead* h = nullptr)
    {
        Rule r;
        bool scripted = dev->script.Take(0, true, {}, r);
        Record(HeadKind::Malformed, h, ph, in.data(), in.size(), 0, why);
        if (scripted) {
            dev->LogRule(r, id, 0, 0);
            Apply(r, 0, pushFramed);
        }
        else
            Queue({ActKind::Close});
        return in.size();
    }

    size_t ProcessHead()
    {
        RequestHead h;
        size_t hl = ReadRequestHead(in.data(), in.size(), h, dev->opt.maxTotal);
        if (hl == 0)
            return 0;
        if (h.kind == HeadKind::Malformed)
            return Malformed(nullptr, h.malformed, &h);
        if (in.size() < h.total)
            return 0;
        Bytes body(in.begin() + long(hl), in.begin() + long(h.total));
        std::string note = Answer(h, body);
        Record(h.kind, &h, nullptr, in.data(), h.total, hl, note);
        return h.total;
    }

    void Reply(const Bytes& b)
    {
        Action w{ActKind::Write};
        w.data = b;
        Queue(std::move(w));
    }

    // Tries the script first, so a rule can replace even the built-in login. Without a rule,
    // login, keep-alive and logout are answered here; for other commands an unknown session gives
    // 30 and a known one 13. The text returned is the note stored with the request.
    std::string Answer(const RequestHead& h, const Bytes& body)
    {
        Rule r;
        lastBody = body;
        if (dev->script.Take(h.command, false, body, r)) {
            bool login = h.command == kCmdLogin || h.command == kCmdLoginCipher;
            if (!r.anySession && !login && !dev->sessions.Known(h.userId)) {
                dev->LogReply30(id, h.command, h.userId);
                Reply(MakeReply(30, 0, 0, {}));
                return "scripted, unknown session: 30";
            }
            dev->LogRule(r, id, h.command, h.userId);
            Apply(r, h.command, false);
            return "scripted";
        }
        const Profile& p = dev->opt.profile;
        if (h.command == kCmdLogin || h.command == kCmdLoginCipher) {
            LoginOutcome o = AnswerLogin(p, dev->opt.values, dev->sessions, login, h, body);
            Reply(o.reply);
            std::string note = "login " + std::to_string(o.status) + ": " + o.note;
            // The session a login opened, so that a record can follow it.
            if (o.status == 1)
                note += " session=" + Hex32(o.session);
            return note;
        }
        if (h.command == kCmdKeepAlive) {
            bool known = dev->sessions.Known(h.userId);
            if (!known)
                dev->LogReply30(id, h.command, h.userId);
            Reply(MakeReply(known ? 1 : 30, p.version, 0, {}));
            return known ? "keep-alive 1" : "keep-alive 30";
        }
        if (h.command == kCmdLogout) {
            bool known = dev->sessions.Drop(h.userId);
            if (!known)
                dev->LogReply30(id, h.command, h.userId);
            Reply(MakeReply(known ? 1 : 30, p.version, 0, {}));
            return known ? "logout 1" : "logout 30";
        }
        if (!dev->sessions.Known(h.userId)) {
            dev->LogReply30(id, h.command, h.userId);
            Reply(MakeReply(30, p.version, 0, {}));
            return "unknown session: 30";
        }
        Reply(MakeReply(13, p.version, 0, {}));
        return "not supported: 13";
    }

    // Turns a rule into queued actions, and the order here is the order on the wire: delay, reply
    // in its pieces, stream, steps, then the first messages of an upgrade, channel or LongCfg
    // exchange, and last the close. Nothing is sent here; the caller's Pump does that. framed
    // means that an encoded reply needs a push head in front.
    void Apply(const Rule& r, uint32_t command, bool framed)
    {
        if (r.streamControl != Rule::StreamControl::None) {
            streamPaused = r.streamControl == Rule::StreamControl::Pause;
            dev->recorder.Event(id, streamPaused ? "stream paused" : "stream resumed");
        }
        if (r.playbackControl != Rule::PlaybackControl::None)
            ControlPlayback(r);
        // Silence wins over the rest of the rule, so a reply, delay or close in the same rule is
        // not queued. Actions queued earlier still go out.
        if (r.faults.silent) {
            silent = true;
            in.clear();
            return;
        }
        if (r.faults.delayMs > 0) {
            Action d{ActKind::Delay};
            d.delayMs = r.faults.delayMs;
            Queue(std::move(d));
        }
        Bytes reply = r.reply.Encode();
        if (framed && r.heartAnswer) {
            reply = MakeHeartPacket(command, pushSequence + uint32_t(r.heartSequenceDelta), r.reply.body, 3,
                                    r.reply.status, 0x80);
        } else if (framed && !reply.empty() && !r.reply.raw) {
            Bytes h = WritePushHead(3, 32, command, uint32_t(reply.size()));
            reply.insert(reply.begin(), h.begin(), h.end());
        }
        if (r.faults.closeAfter >= 0) {
            // The count starts behind what is sent and queued so far, so closeAfter applies to
            // this reply: with 100 bytes written, 20 waiting and a closeAfter of 8, the link ends
            // at byte 128. Stream chunks not yet made are not counted.
            closeLimit = int64_t(written + QueuedBytes()) + r.faults.closeAfter;
            closeLimitRst = r.faults.rst;
        }
        size_t from = 0;
        // Cuts must rise and lie inside the reply, and others are skipped. A 20-byte reply with
        // cuts 4, 4, 12 and 30 leaves as 4, 8 and 8 bytes, with a gap after each of the first two.
        for (size_t cut : r.faults.splits) {
            if (cut <= from || cut >= reply.size())
                continue;
            Action w{ActKind::Write};
            w.data.assign(reply.begin() + long(from), reply.begin() + long(cut));
            Queue(std::move(w));
            Action d{ActKind::Delay};
            d.delayMs = r.faults.splitGapMs;
            Queue(std::move(d));
            from = cut;
        }
        if (from < reply.size()) {
            Action w{ActKind::Write};
            w.data.assign(reply.begin() + long(from), reply.end());
            Queue(std::move(w));
        }
        // The cursor must be there before the stream is worked on, since Pump drops a playback
        // stream without one. The stream's settings are kept so that a seek after the end can
        // start it again.
        if (r.stream.kind == StreamKind::Playback && r.playback) {
            playback = std::make_unique<PlaybackCursor>(r.playback, r.playbackReverse);
            playbackStream = r.stream;
        }
        if (r.stream.kind != StreamKind::None) {
            Action s{ActKind::Stream};
            s.stream = r.stream;
            Queue(std::move(s));
        }
        for (const JobStep& st : r.steps) {
            if (st.delayMs > 0) {
                Action d{ActKind::Delay};
                d.delayMs = st.delayMs;
                Queue(std::move(d));
            }
            if (!st.bytes.empty()) {
                Action w{ActKind::Write};
                w.data = st.bytes;
                Queue(std::move(w));
            }
        }
        if (r.content == ContentKind::Upgrade) {
            upgrade = std::make_shared<UpgradeReceiver>(r.upgrade, id);
            if (r.upgrade.alarmHost)
                upgrade->SetAlarmStart(lastBody);
            std::vector<Bytes> first;
            upgrade->Begin(first);
            for (Bytes& b : first)
                Reply(b);
            // Upgrades reads this list from the caller's thread, hence the lock. The receiver is
            // shared, so its result outlives the link.
            std::lock_guard<std::mutex> g(dev->upgradesMu);
            dev->upgrades.push_back(upgrade);
        }
        if (r.content == ContentKind::Channel && r.channel) {
            channel = r.channel(id, lastBody);
            std::vector<Bytes> first;
            channel->Begin(first);
            for (Bytes& b : first)
                Reply(b);
            if (r.channelDeaf) {
                noRead = true;
                loop->Modify(fd, writeArmed ? uint32_t(EPOLLOUT) : 0u, this);
            }
        }
        if (r.content != ContentKind::None) {
            content = r.content;
            contentLength = r.contentLength;
            contentRepeats = r.contentRepeats;
            contentReply = r.contentReply;
        }
        if (r.content == ContentKind::LongCfg && r.longCfg) {
            longCfg = r.longCfg;
            longCfgStep = 0;
            longCfgAwait = 0;
            AdvanceLongCfg();
            if (longCfg->stopReading) {
                noRead = true;
                loop->Modify(fd, writeArmed ? uint32_t(EPOLLOUT) : 0u, this);
            }
        }
        // With closeAfter set, the byte limit ends the link and picks reset or close itself, so no
        // extra action is queued.
        if (r.faults.closeAfter < 0 && (r.faults.rst || r.faults.close))
            Queue({r.faults.rst ? ActKind::Reset : ActKind::Close});
    }

    void ControlPlayback(const Rule& r)
    {
        using C = Rule::PlaybackControl;
        if (r.playbackControl == C::Convert) {
            if (r.convertSilent) {
                dev->recorder.Event(id, "convert not answered");
                return;
            }
            // Ahead of the stream's further data, behind a message under way.
            Bytes status;
            AppendBe32(status, r.convertStatus);
            Action w{ActKind::Write};
            w.data = StreamMessage(95, status.data(), status.size());
            // Pump puts a chunk under way in front of its Stream action, so inserting just before
            // that action keeps messages whole. With no stream queued, find_if gives the end and
            // the status is appended.
            auto at = std::find_if(out.begin(), out.end(), [](const Action& a) { return a.kind == ActKind::Stream; });
            out.insert(at, std::move(w));
            dev->recorder.Event(id, "convert answered");
            return;
        }
        if (!playback) {
            dev->recorder.Event(id, "playback control without a playback");
            return;
        }
        std::string what;
        switch (r.playbackControl) {
        case C::Percent: what = playback->SetPercent(lastBody); break;
        case C::Time: what = playback->SetTime(lastBody); break;
        case C::Forward: what = playback->Forward(lastBody); break;
        case C::Reverse: what = playback->Reverse(lastBody); break;
        default: break;
        }
        dev->recorder.Event(id, what);
        // A stream that had ended (message 21 sent) goes on from the new place.
        const bool streaming =
            std::any_of(out.begin(), out.end(), [](const Action& a) { return a.kind == ActKind::Stream; });
        if (!streaming && !playback->Ended()) {
            Action s{ActKind::Stream};
            s.stream = playbackStream;
            Queue(std::move(s));
        }
    }

    size_t QueuedBytes() const
    {
        size_t n = 0;
        for (const Action& a : out)
            if (a.kind == ActKind::Write)
                n += a.data.size() - a.offset;
        return n;
    }

    void Queue(Action a) { out.push_back(std::move(a)); }

    // Modify sets the whole event mask, so the reading bits are worked out again here; a closed
    // peer or a link told not to read keeps them off.
    void ArmWrite(bool on)
    {
        if (on == writeArmed)
            return;
        writeArmed = on;
        uint32_t base = peerClosed || noRead ? 0u : uint32_t(EPOLLIN | EPOLLRDHUP);
        loop->Modify(fd, base | (on ? uint32_t(EPOLLOUT) : 0u), this);
    }

    // One timer at a time: when it fires, Pump looks at the front action again and sets another if
    // it is still too early. The callback holds the id and not the pointer, because the link may
    // be gone by then.
    void WakeAt(int64_t t)
    {
        if (timerSet)
            return;
        timerSet = true;
        Device::Impl* d = dev;
        unsigned li = loopIndex;
        uint64_t cid = id;
        loop->At(t, [d, li, cid] {
            if (Conn* c = d->Find(li, cid)) {
                c->timerSet = false;
                if (!c->closed)
                    c->Pump();
            }
        });
    }

    Bytes NextChunk(Action& a)
    {
        const StreamSpec& s = a.stream;
        Bytes c;
        uint32_t seq = uint32_t(a.seq++);
        if (s.kind == StreamKind::LengthPrefixed) {
            c.resize(4 + s.chunkSize);
            // The prefix counts its own four bytes: a chunk size of 1000 gives 1004.
            PutBe32(&c[0], uint32_t(c.size()));
            FillStreamChunk(&c[4], s.chunkSize, seq);
        } else if (s.kind == StreamKind::Push) {
            c = WritePushHead(s.pushVersion, s.pushHeadLength, s.pushCommand, uint32_t(s.chunkSize));
            size_t h = c.size();
            c.resize(h + s.chunkSize);
            FillStreamChunk(&c[h], s.chunkSize, seq);
        } else if (s.kind == StreamKind::Playback) {
            c = playback->Next();
        } else if (s.kind == StreamKind::Content) {
            size_t at = size_t(seq) * s.chunkSize;
            // The last piece may be short: 2500 bytes in chunks of 1000 go out as 1000, 1000 and
            // 500. Pump has checked that the offset is still inside the content.
            size_t n = std::min(s.chunkSize, s.content->size() - at);
            c.assign(s.content->begin() + long(at), s.content->begin() + long(at + n));
        } else {
            c.resize(s.chunkSize);
            FillStreamChunk(&c[0], s.chunkSize, seq);
        }
        dev->CountStream(id, c);
        return c;
    }

    // Works the queue from the front until it is empty or the front action has to wait for time,
    // for buffer space or for a resume. Actions behind a waiting one wait too, which keeps the
    // bytes in order.
    void Pump()
    {
        while (!closed && !out.empty()) {
            Action& a = out.front();
            int64_t now = MonotonicNs();
            switch (a.kind) {
            case ActKind::Delay:
                if (a.until == 0)
                    a.until = now + DeviceTimeToNs(a.delayMs);
                if (now < a.until) {
                    WakeAt(a.until);
                    return;
                }
                out.pop_front();
                break;
            case ActKind::Write: {
                size_t left = a.data.size() - a.offset;
                // Shortens the write so that no byte beyond the limit is sent; when nothing is
                // left, the send is skipped and the test below ends the link.
                if (closeLimit >= 0)
                    left = std::min<size_t>(left, size_t(std::max<int64_t>(0, closeLimit - int64_t(written))));
                ssize_t n = left ? send(fd, a.data.data() + a.offset, left, MSG_NOSIGNAL) : 0;
                if (n > 0) {
                    dev->recorder.Sent(id, a.data.data() + a.offset, size_t(n));
                    a.offset += size_t(n);
                    written += uint64_t(n);
                }
                if (closeLimit >= 0 && int64_t(written) >= closeLimit) {
                    Finish(closeLimitRst);
                    return;
                }
                // A full buffer or an interrupted call is no failure: the action stays at the
                // front, and EPOLLOUT brings Pump back to send the rest.
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    dev->recorder.Event(id, std::string("send error ") + strerror(errno));
                    Finish(false);
                    return;
                }
                if (a.offset < a.data.size()) {
                    ArmWrite(true);
                    return;
                }
                out.pop_front();
                break;
            }
            case ActKind::Close:
            case ActKind::Reset:
                Finish(a.kind == ActKind::Reset);
                return;
            case ActKind::Stream: {
                const StreamSpec& s = a.stream;
                // The stream keeps its place at the front while paused, so what is queued behind
                // it waits as well. The request that resumes it is followed by a Pump from
                // ReadAll, which carries on.
                if (streamPaused) {
                    ArmWrite(false);
                    return;
                }
                // A chunks value of 0 sets no limit, so a generated stream goes on until the link
                // ends, while content ends with its bytes and a playback with its cursor.
                if ((s.chunks != 0 && a.seq >= s.chunks) ||
                    (s.kind == StreamKind::Content &&
                     (!s.content || a.seq * s.chunkSize >= s.content->size())) ||
                    (s.kind == StreamKind::Playback && (!playback || playback->Ended()))) {
                    out.pop_front();
                    break;
                }
                if (a.started == 0) {
                    a.started = now;
                    if (s.startDelayMs > 0)
                        a.until = now + DeviceTimeToNs(s.startDelayMs);
                }
                int64_t due = a.until;
                // The later of the two times counts. The rate is reckoned from the start of the
                // stream: at 100000 bytes a second, the chunk after the first 50000 bytes is due
                // half a second in, so one late chunk does not push back those after it.
                if (s.rate > 0)
                    due = std::max<int64_t>(due, a.started + int64_t(double(a.sentBytes) * 1e9 / double(s.rate)));
                if (now < due) {
                    WakeAt(due);
                    return;
                }
                Action w{ActKind::Write};
                w.data = NextChunk(a);
                a.sentBytes += w.data.size();
                a.until = s.chunkDelayMs > 0 ? now + DeviceTimeToNs(s.chunkDelayMs) : 0;
                out.push_front(std::move(w));
                break;
            }
            }
        }
        ArmWrite(false);
        if (out.empty() && peerClosed)
            Finish(false);
    }

    // Ends the link once; later calls return at once. The descriptor leaves the loop before it is
    // closed, because the kernel may give the same number to a new socket, and -1 keeps the
    // destructor from closing it again.
    void Finish(bool rst)
    {
        if (closed)
            return;
        closed = true;
        if (rst) {
            // Lingering with a time of 0 makes close send a reset instead of the normal end.
            linger l{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        loop->Remove(fd);
        close(fd);
        fd = -1;
        dev->open--;
        dev->recorder.Event(id, rst ? "reset" : "closed");
        Device::Impl* d = dev;
        unsigned li = loopIndex;
        uint64_t cid = id;
        // Callers are still running inside this object, so its removal is posted to the loop.
        // DropAll also relies on the map not changing while it walks it.
        loop->Post([d, li, cid] { d->conns[li].erase(cid); });
    }
};

Conn* Device::Impl::Find(unsigned li, uint64_t id)
{
    auto it = conns[li].find(id);
    return it == conns[li].end() ? nullptr : it->second.get();
}

// Takes ownership of the socket and hands it to the loops in turn. At the connection limit it
// closes the socket and returns 0. The Conn is made by a task posted to its loop, because the map
// may be touched only there, so the id can be returned before the link is set up.
uint64_t Device::Impl::Adopt(int fd, const sockaddr_storage& peer, bool pushFramed, const Bytes& first,
                             bool closeAfterSend)
{
    uint64_t id = nextConn++;
    if (open.load() >= opt.maxConnections) {
        recorder.Event(id, "over limit " + PeerText(peer));
        close(fd);
        return 0;
    }
    open++;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    unsigned li = nextLoop++ % unsigned(loops.size());
    recorder.Event(id, "open " + PeerText(peer));
    loops[li]->Post([this, li, fd, id, pushFramed, first, closeAfterSend] {
        auto c = std::make_unique<Conn>(this, li, fd, id, pushFramed);
        Conn* raw = c.get();
        conns[li][id] = std::move(c);
        loops[li]->Add(fd, EPOLLIN | EPOLLRDHUP, raw);
        if (!first.empty()) {
            Action w{ActKind::Write};
            w.data = first;
            raw->Queue(std::move(w));
        }
        if (closeAfterSend)
            raw->Queue({ActKind::Close});
        raw->Pump();
    });
    return id;
}

struct Device::Impl::Listener : LoopHandler {
    Impl* dev;
    int fd;
    bool udp;
    uint64_t udpConn = 0;
    std::map<std::string, uint64_t> udpPeers;
    std::map<uint64_t, LoginState> udpLogin;

    std::string host;  // where a TCP listener listens again after a refusal
    uint16_t port = 0;

    Listener(Impl* d, int f, bool u) : dev(d), fd(f), udp(u) {}
    ~Listener() override
    {
        if (fd >= 0)
            close(fd);
    }

    void OnEvents(uint32_t) override
    {
        if (udp) {
            Datagrams();
            return;
        }
        for (;;) {
            sockaddr_storage peer{};
            socklen_t len = sizeof peer;
            int c = accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0)
                return;
            dev->Adopt(c, peer, false, {}, false);
        }
    }

    void Datagrams()
    {
        uint8_t buf[65536];
        for (;;) {
            sockaddr_storage peer{};
            socklen_t len = sizeof peer;
            ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
            if (n < 0)
                return;
            std::string key = PeerText(peer);
            // A datagram peer has no link, so its address and port stand in for one: the first
            // datagram gets a fresh id, and later ones find it here, with their login state kept
            // under that id.
            uint64_t& id = udpPeers[key];
            if (id == 0) {
                id = dev->nextConn++;
                dev->recorder.Event(id, "udp " + key);
            }
            dev->recorder.Received(id, buf, size_t(n));
            if (dev->opt.silent)
                continue;
            if (n == 1 && buf[0] == 0x55) {
                dev->recorder.Event(id, "udp fore-send " + key);
                dev->StartUdpStream(fd, peer, len, id);
                continue;
            }
            RequestHead h;
            size_t hl = ReadRequestHead(buf, size_t(n), h, dev->opt.maxTotal);
            Request r;
            r.conn = id;
            r.timeNs = MonotonicNs();
            r.raw.assign(buf, buf + n);
            r.head = h;
            Bytes reply;
            if (hl == 0 || h.kind == HeadKind::Malformed || h.total > size_t(n)) {
                r.kind = HeadKind::Malformed;
                r.note = hl == 0 ? "short datagram" : h.malformed.empty() ? "total beyond datagram" : h.malformed;
            } else {
                r.kind = h.kind;
                r.body.assign(buf + hl, buf + h.total);
                r.note = Answer(id, h, r.body, reply);
            }
            dev->recorder.AddRequest(r);
            if (!reply.empty()) {
                sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), len);
                dev->recorder.Sent(id, reply.data(), reply.size());
            }
        }
    }

    // Over UDP a rule's reply leaves as one datagram; its faults and streams need a connection.
    std::string Answer(uint64_t id, const RequestHead& h, const Bytes& body, Bytes& reply)
    {
        Rule r;
        const Profile& p = dev->opt.profile;
        if (dev->script.Take(h.command, false, body, r)) {
            dev->LogRule(r, id, h.command, h.userId);
            reply = r.reply.Encode();
            return "scripted";
        }
        if (h.command == kCmdLogin || h.command == kCmdLoginCipher) {
            LoginOutcome o = AnswerLogin(p, dev->opt.values, dev->sessions, udpLogin[id], h, body);
            reply = o.reply;
            return "login " + std::to_string(o.status);
        }
        bool known = h.command == kCmdLogout ? dev->sessions.Drop(h.userId) : dev->sessions.Known(h.userId);
        uint32_t status = !known ? 30 : (h.command == kCmdKeepAlive || h.command == kCmdLogout) ? 1 : 13;
        if (status == 30)
            dev->LogReply30(id, h.command, h.userId);
        reply = MakeReply(status, p.version, 0, {});
        return "status " + std::to_string(status);
    }
};

// Binds the sockets first and only then registers them with loop 0, so a failed bind can throw
// before any client is served. The vector of connection maps gets its final size before the loops
// are made, because each loop later uses its own element without a lock.
Device::Device(DeviceOptions options) : impl_(std::make_unique<Impl>(std::move(options)))
{
    Impl& d = *impl_;
    unsigned n = std::max(1u, d.opt.threads);
    d.conns.resize(n);
    for (unsigned i = 0; i < n; ++i)
        d.loops.push_back(std::make_unique<Loop>());

    auto listen4 = [&](const std::string& host, int type, uint16_t port) {
        int fd = BoundSocket(host, port, type);
        // Applies only when the caller left the port open: UDP and IPv6 then try the number TCP
        // got, and take any free one if that fails. A port the caller named must bind, or the
        // constructor throws.
        if (fd < 0 && port != 0 && d.opt.port == 0)
            fd = BoundSocket(host, 0, type);  // the shared port is taken here; any will do
        if (fd < 0)
            throw std::runtime_error("cannot bind " + host + ":" + std::to_string(port) + ": " + strerror(errno));
        if (type == SOCK_STREAM && !d.opt.refuse && listen(fd, 4096) != 0) {
            close(fd);
            throw std::runtime_error("cannot listen on " + host);
        }
        uint16_t p = LocalPort(fd);
        d.listeners.push_back(std::make_unique<Impl::Listener>(&d, fd, type == SOCK_DGRAM));
        d.listeners.back()->host = host;
        d.listeners.back()->port = p;
        return p;
    };
    try {
        uint16_t port = d.opt.port;
        if (d.opt.tcp) {
            d.tcpPort = listen4(d.opt.ipv4, SOCK_STREAM, port);
            port = d.tcpPort;
        }
        if (d.opt.udp && !d.opt.resolve && d.opt.udpPortAbove != 0) {
            // Here the distance to the TCP port is fixed, so there is no fallback: TCP on 8000
            // with an offset of 1 needs UDP on 8001, or the constructor throws.
            const uint16_t want = uint16_t(d.tcpPort + d.opt.udpPortAbove);
            int fd = BoundSocket(d.opt.ipv4, want, SOCK_DGRAM);
            if (fd < 0)
                throw std::runtime_error("cannot bind " + d.opt.ipv4 + ":" + std::to_string(want) + ": " +
                                         strerror(errno));
            d.udpPort = want;
            d.listeners.push_back(std::make_unique<Impl::Listener>(&d, fd, true));
        } else if (d.opt.udp && !d.opt.resolve)
            d.udpPort = listen4(d.opt.ipv4, SOCK_DGRAM, port);
        if (d.opt.tcp6)
            d.tcp6Port = listen4(d.opt.ipv6, SOCK_STREAM, port);
    } catch (...) {
        for (auto& l : d.loops)
            l->Stop();
        throw;
    }
    for (auto& l : d.listeners) {
        Impl::Listener* raw = l.get();
        if (d.opt.refuse && !raw->udp)
            continue;
        d.loops[0]->Run([&] { d.loops[0]->Add(raw->fd, EPOLLIN, raw); });
    }
    FaultRecord up;
    up.what = "up";
    d.Log(std::move(up));
}

// The order matters: the senders are joined while the listener's socket is still open, the sockets
// then leave their loops, and the loops stop before the connections are destroyed, so no event
// reaches a freed object. Links that end here get no closed event in the recorder.
Device::~Device()
{
    Impl& d = *impl_;
    d.StopUdpStreams();
    d.loops[0]->Run([&] {
        for (auto& l : d.listeners)
            if (l->fd >= 0)
                d.loops[0]->Remove(l->fd);
    });
    for (size_t i = 0; i < d.loops.size(); ++i) {
        d.loops[i]->Run([&d, i] {
            for (auto& kv : d.conns[i])
                if (!kv.second->closed)
                    d.loops[i]->Remove(kv.second->fd);
        });
        d.loops[i]->Stop();
    }
    // The loops are stopped: what they owned goes on this thread.
    d.conns.clear();
    d.listeners.clear();
    d.loops.clear();
    FaultRecord down;
    down.what = "down";
    down.sessions = d.sessions.Forget();
    d.Log(std::move(down));
}

uint16_t Device::TcpPort() const { return impl_->tcpPort; }
uint16_t Device::UdpPort() const { return impl_->udpPort; }
uint16_t Device::Tcp6Port() const { return impl_->tcp6Port; }
const std::string& Device::Address() const { return impl_->opt.ipv4; }
Script& Device::GetScript() { return impl_->script; }
Recorder& Device::GetRecorder() { return impl_->recorder; }
SessionTable& Device::Sessions() { return impl_->sessions; }
FaultLog& Device::GetFaultLog() { return *impl_->faults; }

std::vector<UpgradeReceiver::Result> Device::Upgrades() const
{
    std::vector<UpgradeReceiver::Result> out;
    std::lock_guard<std::mutex> g(impl_->upgradesMu);
    for (const auto& u : impl_->upgrades)
        out.push_back(u->Snapshot());
    return out;
}

// Only the session table is touched; open links stay as they are.
void Device::Reboot()
{
    FaultRecord r;
    r.what = "sessions forgotten";
    r.sessions = impl_->sessions.Forget();
    impl_->Log(std::move(r));
}

void Device::StartLoss(const std::string& what)
{
    FaultRecord r;
    r.what = "loss start";
    r.detail = what;
    impl_->Log(std::move(r));
}

void Device::EndLoss(const std::string& what)
{
    FaultRecord r;
    r.what = "loss end";
    r.detail = what;
    impl_->Log(std::move(r));
}
size_t Device::OpenConnections() const { return impl_->open.load(); }

// Connects out to a client and hands the socket to Adopt, so from there it behaves like an
// accepted link. Returns 0 for a bad address, a failed or late connect, or a device at its
// connection limit. It can block the caller for timeoutMs.
uint64_t Device::Connect(const std::string& host, uint16_t port, const Bytes& first, bool closeAfterSend,
                         bool pushFramed, int timeoutMs, const std::string& bindHost)
{
    sockaddr_storage ss;
    socklen_t len;
    if (!MakeAddr(host, port, ss, len))
        return 0;
    int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    if (!bindHost.empty()) {
        sockaddr_storage local;
        socklen_t localLen;
        if (!MakeAddr(bindHost, 0, local, localLen) || bind(fd, reinterpret_cast<sockaddr*>(&local), localLen) != 0) {
            close(fd);
            return 0;
        }
    }
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
    // A nonblocking connect reports its result later: the socket becomes writable on success and
    // on failure, so SO_ERROR decides. After a timeout rc keeps its failure value.
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t el = sizeof err;
        if (poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) == 0 && err == 0)
            rc = 0;
    }
    if (rc != 0) {
        close(fd);
        return 0;
    }
    return impl_->Adopt(fd, ss, pushFramed, first, closeAfterSend);
}

// An id does not tell its loop, so the loops are asked in turn until one knows it. The stream goes
// behind what is already queued, and false means the link is unknown or closed. Run has to wait
// for the task, which writes to found on this stack.
bool Device::StartStream(uint64_t conn, const StreamSpec& s)
{
    bool found = false;
    Impl& d = *impl_;
    for (size_t i = 0; i < d.loops.size() && !found; ++i) {
        d.loops[i]->Run([&d, i, conn, &s, &found] {
            if (Conn* c = d.Find(unsigned(i), conn)) {
                if (c->closed)
                    return;
                Action a{ActKind::Stream};
                a.stream = s;
                c->Queue(std::move(a));
                c->Pump();
                found = true;
            }
        });
    }
    return found;
}

void Device::SetUdpStream(const StreamSpec& s, size_t head)
{
    std::lock_guard<std::mutex> lock(impl_->udpStreamMu);
    impl_->udpStream = std::make_shared<const StreamSpec>(s);
    impl_->udpHead = head;
}

// The socket is made for this one sender, which closes it when the stream ends, and it blocks on a
// full buffer instead of returning EAGAIN. The id has no Conn behind it and serves the recorder
// and the totals; the datagrams carry no sequence head.
uint64_t Device::StartMulticastStream(const std::string& group, uint16_t port, const std::string& interfaceAddr,
                                      const StreamSpec& s)
{
    Impl& d = *impl_;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    in_addr ifa{};
    inet_pton(AF_INET, interfaceAddr.c_str(), &ifa);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof ifa);
    unsigned char ttl = 1;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_storage to{};
    sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&to);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    if (inet_pton(AF_INET, group.c_str(), &in->sin_addr) != 1) {
        close(fd);
        return 0;
    }
    std::lock_guard<std::mutex> lock(d.udpStreamMu);
    if (d.udpStop.load()) {
        close(fd);
        return 0;
    }
    const uint64_t id = d.nextConn++;
    d.recorder.Event(id, "multicast " + group + ":" + std::to_string(port));
    d.SendDatagrams(fd, to, sizeof(sockaddr_in), id, std::make_shared<const StreamSpec>(s), true, 0);
    return id;
}

// The bytes go behind everything queued, so during a stream they leave only once it has ended.
bool Device::Send(uint64_t conn, const Bytes& bytes)
{
    bool found = false;
    Impl& d = *impl_;
    for (size_t i = 0; i < d.loops.size() && !found; ++i) {
        d.loops[i]->Run([&d, i, conn, &bytes, &found] {
            if (Conn* c = d.Find(unsigned(i), conn)) {
                if (c->closed)
                    return;
                Action w{ActKind::Write};
                w.data = bytes;
                c->Queue(std::move(w));
                c->Pump();
                found = true;
            }
        });
    }
    return found;
}

bool Device::ResumeReading(uint64_t conn)
{
    bool found = false;
    Impl& d = *impl_;
    for (size_t i = 0; i < d.loops.size() && !found; ++i) {
        d.loops[i]->Run([&d, i, conn, &found] {
            if (Conn* c = d.Find(unsigned(i), conn)) {
                if (c->closed)
                    return;
                found = true;
                if (!c->noRead)
                    return;
                c->noRead = false;
                const uint32_t base = c->peerClosed ? 0u : uint32_t(EPOLLIN | EPOLLRDHUP);
                c->loop->Modify(c->fd, base | (c->writeArmed ? uint32_t(EPOLLOUT) : 0u), c);
                // Reads at once what gathered in the kernel while reading was off, then handles
                // and answers it.
                c->ReadAll();
            }
        });
    }
    return found;
}

// Runs on loop 0, which serves the listeners, so no accept can be under way while a socket is
// swapped. Repeating a call that worked changes nothing, and a device set up to refuse from the
// start is left alone.
bool Device::RefuseConnections(bool refuse)
{
    Impl& d = *impl_;
    bool ok = true;
    d.loops[0]->Run([&d, refuse, &ok] {
        for (auto& l : d.listeners) {
            if (l->udp || d.opt.refuse)
                continue;
            if (refuse && l->fd >= 0) {
                // A closed listener makes the kernel refuse; open connections stay.
                d.loops[0]->Remove(l->fd);
                close(l->fd);
                l->fd = -1;
            } else if (!refuse && l->fd < 0) {
                // Binds the port number kept from the first bind, so clients find the device where
                // it was. On failure the descriptor stays -1, and a later call can try again.
                int fd = BoundSocket(l->host, l->port, SOCK_STREAM);
                if (fd < 0 || listen(fd, 4096) != 0) {
                    if (fd >= 0)
                        close(fd);
                    ok = false;
                    continue;
                }
                l->fd = fd;
                d.loops[0]->Add(fd, EPOLLIN, l.get());
            }
        }
    });
    return ok;
}

bool Device::Drop(uint64_t conn, bool rst)
{
    bool found = false;
    Impl& d = *impl_;
    for (size_t i = 0; i < d.loops.size() && !found; ++i) {
        d.loops[i]->Run([&d, i, conn, rst, &found] {
            if (Conn* c = d.Find(unsigned(i), conn)) {
                // Finish sets closed, so whether the link was still open has to be read first.
                found = !c->closed;
                c->Finish(rst);
            }
        });
    }
    return found;
}

size_t Device::DropAll(bool rst)
{
    size_t n = 0;
    Impl& d = *impl_;
    for (size_t i = 0; i < d.loops.size(); ++i) {
        d.loops[i]->Run([&d, i, rst, &n] {
            for (auto& kv : d.conns[i]) {
                if (!kv.second->closed) {
                    kv.second->Finish(rst);
                    ++n;
                }
            }
        });
    }
    return n;
}

Device::StreamTotal Device::StreamTotals(uint64_t conn) const
{
    std::lock_guard<std::mutex> lock(impl_->totalsMu);
    auto it = impl_->totals.find(conn);
    return it != impl_->totals.end() ? it->second : StreamTotal{};
}

// Empties the records but leaves links and sessions alone. A stream still running starts a new
// total with its next chunk, so its count and CRC then cover only what follows.
void Device::ForgetRecords()
{
    impl_->recorder.Forget();
    impl_->faults->Forget();
    std::lock_guard<std::mutex> lock(impl_->totalsMu);
    impl_->totals.clear();
}

std::vector<std::pair<uint64_t, Device::StreamTotal>> Device::AllStreamTotals() const
{
    std::lock_guard<std::mutex> lock(impl_->totalsMu);
    return std::vector<std::pair<uint64_t, StreamTotal>>(impl_->totals.begin(), impl_->totals.end());
}

} // namespace simdev
