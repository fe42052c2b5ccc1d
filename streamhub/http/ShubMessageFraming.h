#pragma once
// The framing state machine that both message layers share: start line,
// header lines, the empty line, then a "Content-Length" or "chunked" body.
// The layers differ only in what their traits say (the word that marks a
// response, how the start line splits, the raw copy and the interleaved
// frames of RTSP).
//
// Every peer is outside input, so the framing is bounded: a head of at most
// 16 KiB, a body of at most 64 KiB, plain decimal lengths and hexadecimal
// chunk sizes. A request beyond them completes at once as a fault (400, or
// 413 when only the size is over) for the adapter to answer.
#include "ShubByteBuffer.h"
#include "ShubMessageCore.h"
#include "ShubMsgDecoder.h"

#include <event2/buffer.h>
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>

struct SHUB_FramingLimits {
    static constexpr size_t kHead = 16 * 1024;
    static constexpr size_t kBody = 64 * 1024;
    // A chunk-size line, without its line end.
    static constexpr size_t kSizeLine = 31;
    // The raw copy of an RTSP request, with its NUL.
    static constexpr size_t kRawText = 4096;
};

enum : int32_t {
    SHUB_PARSE_START = 0,
    SHUB_PARSE_HEADERS = 1,
    SHUB_PARSE_BODY = 2,
    SHUB_PARSE_COMPLETE = 3,
};

template <class Traits>
struct SHUB_ParseStateOf {
    SHUB_ParseStateOf() = default;
    ~SHUB_ParseStateOf() { delete message; }
    SHUB_ParseStateOf(const SHUB_ParseStateOf&) = delete;
    SHUB_ParseStateOf& operator=(const SHUB_ParseStateOf&) = delete;

    typename Traits::Message* message = nullptr;
    int32_t state = SHUB_PARSE_START;
    int32_t headersOnly = 0;

    // 0, or the status of the error reply once the request broke a bound.
    int32_t fault = 0;
    // Head bytes taken so far (start line, header lines, chunk trailers).
    size_t headBytes = 0;
    // Unread bytes already known to hold no line feed.
    size_t scanned = 0;
    // Bytes of an interleaved frame still to be skipped.
    size_t skip = 0;
    bool chunked = false;
    bool inTrailer = false;
    uint64_t contentLength = 0;
};

// Drops what a connection sends after a request that broke the framing: the
// reply to it is the last thing the connection does.
class SHUB_DiscardMsgDecoder : public SHUB_MsgDecoder {
public:
    int32_t Decode(SHUB_ByteBuffer* input) override
    {
        if (input)
            input->Clear();
        return 1;
    }
};

namespace shub_framing {

// The length of the next line with its line feed, or 0 when no line feed
// has arrived; scanned keeps how far a search has already looked.
inline size_t FindLine(evbuffer* eb, size_t* scanned)
{
    size_t len = evbuffer_get_length(eb);
    if (*scanned > len)
        *scanned = 0;
    evbuffer_ptr start;
    if (evbuffer_ptr_set(eb, &start, *scanned, EVBUFFER_PTR_SET) != 0)
        return 0;
    evbuffer_ptr at = evbuffer_search(eb, "\n", 1, &start);
    if (at.pos < 0) {
        *scanned = len;
        return 0;
    }
    *scanned = 0;
    return static_cast<size_t>(at.pos) + 1;
}

inline std::string Copy(evbuffer* eb, size_t n)
{
    std::string s(n, '\0');
    if (n)
        evbuffer_copyout(eb, &s[0], n);
    return s;
}

inline std::string StripLineEnd(std::string s)
{
    size_t end = s.find_first_of("\r\n");
    if (end != std::string::npos)
        s.resize(end);
    return s;
}

// One split at the next single space; without one, the rest.
inline std::string NextWord(const std::string& s, size_t* pos)
{
    if (*pos >= s.size())
        return std::string();
    size_t sp = s.find(' ', *pos);
    std::string w = s.substr(*pos, sp == std::string::npos ? std::string::npos : sp - *pos);
    *pos = sp == std::string::npos ? s.size() : sp + 1;
    return w;
}

inline std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A plain non-negative decimal; values past the limit read as limit + 1.
inline bool ParseDecimal(const std::string& text, uint64_t limit, uint64_t* out)
{
    std::string t = Trimmed(text);
    if (t.empty())
        return false;
    uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        if (v <= limit)
            v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *out = v > limit ? limit + 1 : v;
    return true;
}

inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A chunk-size line: hexadecimal digits, then optionally blanks and a
// ";" extension. Values past the limit read as limit + 1.
inline bool ParseChunkSize(const std::string& line, uint64_t limit, uint64_t* out)
{
    size_t i = 0;
    uint64_t v = 0;
    while (i < line.size() && HexValue(line[i]) >= 0) {
        if (v <= limit)
            v = v * 16 + static_cast<uint64_t>(HexValue(line[i]));
        ++i;
    }
    if (i == 0)
        return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] != ';')
        return false;
    *out = v > limit ? limit + 1 : v;
    return true;
}

// The media type of a Content-Type value, without its parameters.
inline bool IsFormType(const char* value)
{
    if (!value)
        return false;
    std::string v(value);
    v = Trimmed(v.substr(0, v.find(';')));
    return strcasecmp(v.c_str(), "application/x-www-form-urlencoded") == 0;
}

template <class Traits>
class Framing {
public:
    using State = SHUB_ParseStateOf<Traits>;
    using Request = typename Traits::Request;
    using Response = typename Traits::Response;

    Framing(State* ps, SHUB_ByteBuffer* input) : ps_(ps), eb_(input->Raw()) {}

    int32_t Run()
    {
        if (!eb_)
            return 1;
        while (ps_->state != SHUB_PARSE_COMPLETE) {
            bool more = false;
            switch (ps_->state) {
            case SHUB_PARSE_START: more = StartLine(); break;
            case SHUB_PARSE_HEADERS: more = HeaderLine(); break;
            case SHUB_PARSE_BODY: more = ps_->chunked ? Chunk() : FixedBody(); break;
            }
            if (!more)
                break;
        }
        if (ps_->state != SHUB_PARSE_COMPLETE)
            return 1;
        return 0;
    }

private:
    size_t Unread() const { return evbuffer_get_length(eb_); }

    // Takes n bytes from the front: into the request's raw copy when the
    // layer keeps one, and returns them.
    std::string Take(size_t n)
    {
        std::string s = Copy(eb_, n);
        evbuffer_drain(eb_, n);
        ps_->scanned = 0;
        KeepRaw(s.data(), s.size());
        return s;
    }

    void KeepRaw(const char* p, size_t n)
    {
        if constexpr (Traits::kRawText) {
            if (ps_->message && ps_->message->Kind() == SHUB_MessageCore::kRequest)
                static_cast<Request*>(ps_->message)->AppendRawText(p, n);
        } else {
            (void)p;
            (void)n;
        }
    }

    bool Fault(int32_t status)
    {
        if (!ps_->message)
            ps_->message = new Request;
        ps_->fault = status;
        ps_->state = SHUB_PARSE_COMPLETE;
        return false;
    }

    // The head has room for a line of n bytes.
    bool HeadRoom(size_t n) const { return ps_->headBytes + n <= SHUB_FramingLimits::kHead; }

    // A line with its line feed, or 0 to wait; a fault when the head has no
    // room for it.
    size_t HeadLine(bool* fault)
    {
        *fault = false;
        size_t n = FindLine(eb_, &ps_->scanned);
        if (n == 0) {
            if (!HeadRoom(Unread()))
                *fault = true;
            return 0;
        }
        if (!HeadRoom(n))
            *fault = true;
        return n;
    }

    bool StartLine()
    {
        if constexpr (Traits::kInterleaved) {
            // "$", a channel byte, a 16-bit big-endian length and the data:
            // an interleaved frame from the client, never a request.
            if (ps_->skip) {
                size_t n = ps_->skip < Unread() ? ps_->skip : Unread();
                evbuffer_drain(eb_, n);
                ps_->skip -= n;
                ps_->scanned = 0;
                return ps_->skip == 0 && Unread() > 0;
            }
            if (Unread() > 0) {
                unsigned char h[4];
                evbuffer_copyout(eb_, h, 1);
                if (h[0] == '$') {
                    if (Unread() < 4)
                        return false;
                    evbuffer_copyout(eb_, h, 4);
                    ps_->skip = 4 + (static_cast<size_t>(h[2]) << 8 | h[3]);
                    return true;
                }
            }
        }
        if (Unread() == 0)
            return false;
        char c;
        evbuffer_copyout(eb_, &c, 1);
        if (c == '\r' || c == '\n') {
            // Line ends before a start line (after a body, say) are not a
            // request; they count against the head.
            size_t n = c == '\n' ? 1 : 0;
            if (c == '\r') {
                if (Unread() < 2)
                    return false;
                char two[2];
                evbuffer_copyout(eb_, two, 2);
                n = two[1] == '\n' ? 2 : 1;
            }
            if (!HeadRoom(n))
                return Fault(400);
            ps_->headBytes += n;
            evbuffer_drain(eb_, n);
            ps_->scanned = 0;
            return true;
        }
        bool fault;
        size_t n = HeadLine(&fault);
        if (fault)
            return Fault(400);
        if (n == 0)
            return false;
        std::string line = StripLineEnd(Copy(eb_, n));
        size_t pos = 0;
        if (strncasecmp(line.c_str(), Traits::kResponseWord, 4) == 0) {
            Response* r = new Response;
            ps_->message = r;
            r->SetVersion(NextWord(line, &pos).c_str());
            r->SetCode(static_cast<int32_t>(strtol(NextWord(line, &pos).c_str(), nullptr, 10)));
            if (Traits::kStartSplits == 3)
                NextWord(line, &pos);
            r->SetReason(pos < line.size() ? line.c_str() + pos : "");
        } else {
            Request* q = new Request;
            ps_->message = q;
            q->SetMethod(NextWord(line, &pos).c_str());
            std::string url = NextWord(line, &pos);
            q->SetUrl(url);
            size_t query = url.find('?');
            if (query != std::string::npos)
                SHUB_AddParams(q, url.c_str() + query + 1, url.size() - query - 1);
            if (Traits::kStartSplits == 3)
                NextWord(line, &pos);
            if (pos < line.size())
                q->SetVersion(line.c_str() + pos);
        }
        ps_->headBytes += n;
        Take(n);
        ps_->state = SHUB_PARSE_HEADERS;
        return true;
    }

    // Takes the next line of the head (or of a chunk trailer): 1 taken,
    // 0 to wait, -1 when the head has no room for it.
    int TakeHeadLine(std::string* line)
    {
        bool fault;
        size_t n = HeadLine(&fault);
        if (fault)
            return -1;
        if (n == 0)
            return 0;
        *line = Take(n);
        ps_->headBytes += n;
        return 1;
    }

    static bool IsEmptyLine(const std::string& line) { return line[0] == '\r' || line[0] == '\n'; }

    bool HeaderLine()
    {
        std::string line;
        int got = TakeHeadLine(&line);
        if (got <= 0)
            return got < 0 ? Fault(400) : false;
        if (IsEmptyLine(line))
            return EndOfHead();
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            size_t v = line.find_first_not_of(" \t", colon + 1);
            std::string value = v == std::string::npos ? std::string() : StripLineEnd(line.substr(v));
            ps_->message->AddHeader(name.c_str(), value.c_str());
        }
        return true;
    }

    // The empty line: how long the body is, or a fault.
    bool EndOfHead()
    {
        ps_->state = SHUB_PARSE_BODY;
        typename Traits::Message* m = ps_->message;
        if (ps_->headersOnly && m->Kind() == SHUB_MessageCore::kResponse)
            return Complete();
        if (const char* te = m->GetHeader("Transfer-Encoding")) {
            if (!SHUB_SameText(Trimmed(te).c_str(), "chunked"))
                return Fault(400);
            ps_->chunked = true;
            return true;
        }
        // Every "Content-Length" must be a plain decimal, and all the same.
        bool seen = false;
        uint64_t len = 0;
        for (int32_t i = 0; i < m->HeaderCount(); ++i) {
            if (!SHUB_SameText(m->HeaderName(i), "Content-Length"))
                continue;
            uint64_t v;
            if (!ParseDecimal(m->HeaderValue(i), SHUB_FramingLimits::kBody, &v) || (seen && v != len))
                return Fault(400);
            seen = true;
            len = v;
        }
        if (len > SHUB_FramingLimits::kBody)
            return Fault(413);
        ps_->contentLength = len;
        return true;
    }

    bool FixedBody()
    {
        size_t need = static_cast<size_t>(ps_->contentLength);
        if (need > 0) {
            if (Unread() < need)
                return false;
            std::string b = Take(need);
            ps_->message->AppendBody(static_cast<int32_t>(b.size()), b.data());
        }
        return Complete();
    }

    bool Chunk()
    {
        if (ps_->inTrailer) {
            // Trailer fields up to the empty line: taken and ignored.
            std::string line;
            int got = TakeHeadLine(&line);
            if (got <= 0)
                return got < 0 ? Fault(400) : false;
            return IsEmptyLine(line) ? Complete() : true;
        }
        const size_t maxLine = SHUB_FramingLimits::kSizeLine + 2;
        size_t n = FindLine(eb_, &ps_->scanned);
        if (n == 0)
            return Unread() > maxLine ? Fault(400) : false;
        std::string line = Copy(eb_, n);
        if (n > maxLine || (n == maxLine && line[n - 2] != '\r'))
            return Fault(400);
        uint64_t size;
        if (!ParseChunkSize(StripLineEnd(line), SHUB_FramingLimits::kBody, &size))
            return Fault(400);
        size_t have = static_cast<size_t>(ps_->message->BodyLength());
        if (size > SHUB_FramingLimits::kBody - have)
            return Fault(413);
        if (size == 0) {
            Take(n);
            ps_->inTrailer = true;
            return true;
        }
        // The chunk is taken only with the line end that follows it.
        size_t at = n + static_cast<size_t>(size);
        if (Unread() < at + 1)
            return false;
        char end[2] = {};
        evbuffer_ptr p;
        evbuffer_ptr_set(eb_, &p, at, EVBUFFER_PTR_SET);
        evbuffer_copyout_from(eb_, &p, end, Unread() >= at + 2 ? 2 : 1);
        size_t endLen;
        if (end[0] == '\n')
            endLen = 1;
        else if (end[0] == '\r' && Unread() < at + 2)
            return false;
        else if (end[0] == '\r' && end[1] == '\n')
            endLen = 2;
        else
            return Fault(400);
        Take(n);
        std::string data = Take(static_cast<size_t>(size));
        Take(endLen);
        ps_->message->AppendBody(static_cast<int32_t>(data.size()), data.data());
        return true;
    }

    bool Complete()
    {
        ps_->state = SHUB_PARSE_COMPLETE;
        typename Traits::Message* m = ps_->message;
        if (m->Kind() == SHUB_MessageCore::kRequest && m->BodyLength() > 0 && IsFormType(m->GetHeader("Content-Type")))
            SHUB_AddParams(static_cast<Request*>(m), m->Body(), static_cast<size_t>(m->BodyLength()));
        return false;
    }

    State* ps_;
    evbuffer* eb_;
};

} // namespace shub_framing

// One call of a decoder: 1 while the message is incomplete, 0 once it is
// complete (or has broken a bound: see fault). What was parsed is removed
// from the front of the input.
template <class Traits>
int32_t SHUB_DecodeFraming(SHUB_ParseStateOf<Traits>* ps, SHUB_ByteBuffer* input)
{
    if (!ps || !input)
        return 1;
    if (ps->state == SHUB_PARSE_COMPLETE)
        return 0;
    if (input->Length() == 0)
        return 1;
    return shub_framing::Framing<Traits>(ps, input).Run();
}
