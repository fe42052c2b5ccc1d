// Fuzz target: what an RTSP server sends on the control connection, through the
// client's reader as it arrives in pieces: replies (status line, headers, a
// body of its Content-Length) and interleaved "$" frames between them. Each
// reply's challenges go to the authenticator and its body to the session
// description reader; each frame goes to the delivery of two interleaved
// tracks (RTP to the packet callback, RTCP checked for BYE).
#include <cstddef>
#include <cstdint>
#include <string>

#include "RtspAuth.h"
#include "RtspSession.h"
#include "SdpTracks.h"

namespace rtspcore {
struct RtspReplyFuzz {
    static void Run(const uint8_t* data, size_t size)
    {
        SessionConfig config;
        SessionCallbacks callbacks;
        callbacks.packet = [](const Track&, size_t, const uint8_t* p, size_t n) {
            if (n) {
                volatile uint8_t last = p[n - 1];
                (void)last;
            }
        };
        RtspSession session(config, callbacks);
        for (int i = 0; i < 2; ++i) {
            Track t;
            t.rtpChannel = 2 * i;
            t.rtcpChannel = 2 * i + 1;
            session.m_tracks.push_back(t);
        }
        RtspAuth auth;
        auth.SetCredentials("user", "pass");
        auth.SetClientNonce("0a4f113b");
        std::string buf;
        size_t off = 0;
        uint32_t s = uint32_t(size) * 2654435761u | 1;
        for (int guard = 0; guard < 100000; ++guard) {
            if (off < size) {
                s = s * 1103515245u + 12345u;
                size_t piece = 1 + (s >> 8) % 1500;
                if (piece > size - off)
                    piece = size - off;
                buf.append(reinterpret_cast<const char*>(data) + off, piece);
                off += piece;
            }
            RtspSession::Reply reply;
            int channel = -1;
            std::string frame;
            size_t before = buf.size();
            RtspSession::Parse p = session.TakeMessage(buf, &reply, channel, frame);
            if (p == RtspSession::Parse::Frame) {
                session.DeliverFrame(channel, frame);
            } else if (p == RtspSession::Parse::Message) {
                std::vector<std::string> challenges = reply.Headers("WWW-Authenticate");
                for (const std::string& c : challenges)
                    ParseAuthParams(c);
                if (auth.TakeChallenges(challenges))
                    auth.Header("DESCRIBE", "rtsp://127.0.0.1/stream");
                SdpTracks tracks = ParseSdpTracks(reply.body);
                for (const SdpTrack& t : tracks.tracks)
                    ResolveControl(reply.Header("Content-Base"), t.control);
            } else if (p == RtspSession::Parse::Need && off >= size) {
                break;
            }
            if (p != RtspSession::Parse::Need && buf.size() >= before && off >= size)
                __builtin_trap();  // a message or junk taken without consuming anything
        }
    }
};
} // namespace rtspcore

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rtspcore::RtspReplyFuzz::Run(data, size);
    return 0;
}
