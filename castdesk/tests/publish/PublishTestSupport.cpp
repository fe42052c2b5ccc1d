/*
 * Feeds recordings to a publisher, fakes its pacing clock and inspects what comes out. A FileTask
 * checks and opens a file, then pushes blocks into the publisher from its own thread. The
 * publisher's pacing calls land in TestClock, where one mutex guards the time, the flags and the
 * recorded waits, and one condition variable serves both the pacing side and the test that watches
 * it. The remaining helpers run external tools, compare frame hashes and read an SDP over a
 * socket.
 */
#include "PublishTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "GroupStreamWriter.h"
#include "PublishCheck.h"
#include "PublishSettings.h"
#include "RemuxTestSupport.h"

namespace pubtest {

std::string Fixture(const std::string& name)
{
    return std::string(SUITE_FIXTURE_DIR) + "/castdesk_publish/" + name;
}

std::string TempFile(const std::string& name) { return rmxt::TempPath("castdesk_" + name); }

Bytes ReadAll(const std::string& path) { return rmxt::ReadAll(path); }

void WriteAll(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                 static_cast<std::streamsize>(b.size()));
}

// Readings count from 0, so a pause set before reading 200 shows in the 201st. With 5 ms of work,
// the first reading gives 1000000000 and the second 1005000000, as the work is added after the
// value to return is taken.
int64_t TestClock::NowNs()
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_readings++ == m_pauseAt)
        m_now += m_pause;
    // -1 means no reading yet; a pause before the very first reading is already included.
    if (m_first < 0)
        m_first = m_now;
    int64_t t = m_now;
    m_now += m_work; // the work that follows this reading
    return t;
}

void TestClock::Hold()
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_held = true;
}

void TestClock::Release()
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_held = false;
    m_cv.notify_all();
}

bool TestClock::WaitUntil(int64_t due)
{
    std::unique_lock<std::mutex> lock(m_mx);
    // Wake gets through a held clock too, so a held wait can still be ended without Release.
    m_cv.wait(lock, [&] { return !m_held || m_woken; });
    if (m_woken)
        return false;
    // The time is noted before it moves, so a late wait keeps an at greater than its due. Time
    // jumps forward to due and never back.
    m_waits.push_back({m_now, due});
    if (due > m_now)
        m_now = due;
    // WaitForWaits sleeps on the same condition variable and has to recount.
    m_cv.notify_all();
    return true;
}

void TestClock::Wake()
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_woken = true;
    m_cv.notify_all();
}

// Until this is called, every WaitUntil after a Wake returns false at once and records nothing.
void TestClock::Rearm()
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_woken = false;
}

std::vector<TestClock::Wait> TestClock::Waits()
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_waits;
}

int64_t TestClock::FirstReading()
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_first;
}

// The limit is in real seconds, not the clock's own time; false means fewer than n waits were
// recorded by then.
bool TestClock::WaitForWaits(size_t n, int seconds)
{
    std::unique_lock<std::mutex> lock(m_mx);
    return m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_waits.size() >= n; });
}

FileTask::FileTask(CProtocol* p, const std::string& path, const std::string& tail, int protocol, int openCode)
    : m_p(p), m_path(path)
{
    m_code = CheckLocalFile(QString::fromStdString(path), protocol);
    p->ResetKeyFrame();
    STPUBLISHOPEN o;
    o.iType = 0;
    o.strTaskName = "task";
    o.strFileName = QString::fromStdString(path);
    o.strUrlTail = QString::fromStdString(tail);
    o.iTaskId = 1;
    o.iCheckResult = openCode >= 0 ? openCode : m_code;
    // Open is tried only when CreateServer succeeds.
    m_opened = p->CreateServer() && p->Open(o);
    Bytes file = ReadAll(path);
    // With a failed open or a file under 40 bytes no header is sent, and the header result stays
    // -1.
    if (m_opened && file.size() >= 40) {
        STPUBLISHDATA d;
        d.iDataType = 4;
        d.iLength = 40;
        d.pData = file.data();
        m_headerResult = p->InputData(d, 0);
    }
}

FileTask::~FileTask() { Stop(); }

void FileTask::Start(int passes)
{
    m_thread = std::thread([this, passes] {
        Bytes file = ReadAll(m_path);
        size_t at = 0;
        int pass = 0;
        while (!m_stop.load()) {
            // The end is noticed one round after the last block. A file of 40000 bytes goes out as
            // 16384, 16384 and 7232, and the next round rewinds.
            if (at >= file.size()) {
                m_p->ResetKeyFrame();
                at = 0;
                m_p->ResetTimeStamp();
                // With passes at 3, the third rewind sends the header once more and ends the
                // thread; that block is not counted in blocks. A negative passes is never counted
                // up, so feeding goes on until Stop or a failure.
                if (passes >= 0 && ++pass == passes) {
                    STPUBLISHDATA h;
                    h.iDataType = 0;
                    h.iLength = 40;
                    h.pData = file.data();
                    lastResult.store(m_p->InputData(h, 0));
                    m_fedAll.store(true);
                    break;
                }
            }
            size_t n = file.size() - at < 16384 ? file.size() - at : 16384;
            STPUBLISHDATA d;
            d.iDataType = 0;
            d.iLength = static_cast<int>(n);
            d.pData = file.data() + at;
            int r = m_p->InputData(d, 0);
            lastResult.store(r);
            blocks.fetch_add(1);
            at += n;
            // NO_HEADER does not end the feeding; any other nonzero result does.
            if (r != 0 && r != CRtspPulisher::NO_HEADER) {
                // As the task does: a failed publisher is closed.
                m_p->Close();
                break;
            }
        }
    });
}

// The flag is read between blocks, so the join lasts until a running InputData returns. A second
// call finds nothing to join, which lets the destructor call it after a test has. The flag stays
// set, so the task cannot be started again.
void FileTask::Stop()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

Bytes MakersPsAlaw(const std::string& clip)
{
    // The packer helper reads its clip beside the Remuxlib fixtures.
    return rmxt::MakersPsWithG711("../castdesk_publish/" + clip, ReadAll(Fixture("al.raw")), true);
}

Bytes WithHeader(uint16_t system, uint16_t video, uint16_t audio, const Bytes& body)
{
    Bytes b = rmxt::Header(system, video, audio, audio ? 1 : 0, audio ? 8000 : 0);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

std::string WithoutLogLines(const std::string& out)
{
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.compare(0, 1, "[") != 0 || line.find(" @ 0x") == std::string::npos)
            kept += line + "\n";
    return kept;
}

std::string RunCommand(const std::string& cmd, int* status, int seconds)
{
    std::string out;
    // timeout ends the command after the given seconds and kills it 5 seconds later if it is still
    // there. Error output is mixed into the result.
    FILE* p = popen(("timeout -k 5 " + std::to_string(seconds) + " " + cmd + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::vector<std::string> FrameHashes(const std::string& path, const std::string& format)
{
    std::string out = RunCommand("ffmpeg -nostdin -hide_banner -loglevel error " + format + " -i " + path +
                          " -map 0:v:0 -f framemd5 -");
    std::vector<std::string> hashes;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The hash is the last field of a framemd5 line. Error text shares this output, so
        // anything not 32 characters long is dropped.
        size_t comma = line.rfind(',');
        if (comma == std::string::npos)
            continue;
        std::string h = line.substr(comma + 1);
        h.erase(0, h.find_first_not_of(' '));
        if (h.size() == 32)
            hashes.push_back(h);
    }
    return hashes;
}

bool IsRunOfLoop(const std::vector<std::string>& got, const std::vector<std::string>& src, std::string* why)
{
    if (got.empty() || src.empty()) {
        *why = "no frames";
        return false;
    }
    for (size_t start = 0; start < src.size(); ++start) {
        if (src[start] != got[0])
            continue;
        size_t i = 0;
        // The modulo wraps to the start of the source: with src A B C and got C A B, start is 2
        // and the indexes run 2, 0, 1.
        while (i < got.size() && got[i] == src[(start + i) % src.size()])
            ++i;
        if (i == got.size())
            return true;
        *why = "frames differ from frame " + std::to_string(i) + " of " + std::to_string(got.size()) +
               " (joined at source frame " + std::to_string(start) + ")";
        return false;
    }
    *why = "first frame is no frame of the source";
    return false;
}

std::string Describe(const std::string& url)
{
    // rtsp://host:port/...
    size_t h = url.find("://") + 3;
    size_t colon = url.find(':', h);
    int port = atoi(url.c_str() + colon + 1);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that stays silent for 10 seconds ends the read loop instead of hanging the test.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return {};
    }
    std::string req = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n";
    send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::string reply;
    char buf[4096];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        reply.append(buf, static_cast<size_t>(n));
        size_t end = reply.find("\r\n\r\n");
        if (end == std::string::npos)
            continue;
        size_t cl = reply.find("Content-Length:");
        if (cl == std::string::npos || cl > end)
            break;
        size_t len = static_cast<size_t>(atoi(reply.c_str() + cl + 15));
        // The reply may arrive in pieces. With the blank line at 100 and a length of 200, reading
        // stops once 304 bytes are there, without waiting for the server to close.
        if (reply.size() >= end + 4 + len)
            break;
    }
    close(fd);
    size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

int FreeTcpPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for an unused port, which is read back before the socket is closed.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    close(fd);
    return ntohs(a.sin_port);
}

void LoopbackServerEnvironment::SetUp()
{
    setenv("CASTDESK_LOCAL_IP", "127.0.0.1", 1);
    // This changes the shared settings for the whole process and is not undone in TearDown.
    CPublishSettings::GetInstance()->SetRtspPort(FreeTcpPort());
}

void LoopbackServerEnvironment::TearDown()
{
    CRtspPulisher::DestroyServer();
}

} // namespace pubtest
