/*
 * Plays the device's end of long-lived channels: serial echo, upload, passive decoding and
 * transcoding. Each maker function returns a factory that builds a new peer for every connection,
 * while the log is shared by all of them. A peer's Feed looks at the bytes received so far,
 * returns how many it used (0 means wait for more) and appends its answers to out. Peers change
 * their records only under the log's mutex, and tests read copies taken under the same mutex.
 */
#include "Channels.h"

#include <algorithm>
#include <functional>

namespace simdev {

void SerialLog::Add(SerialPacket p)
{
    std::lock_guard<std::mutex> g(mu_);
    packets_.push_back(std::move(p));
}

std::vector<SerialPacket> SerialLog::Packets() const
{
    std::lock_guard<std::mutex> g(mu_);
    return packets_;
}

// Payloads of one connection in order of arrival. A malformed packet contributes its raw bytes,
// header included.
Bytes SerialLog::Joined(uint64_t conn) const
{
    std::lock_guard<std::mutex> g(mu_);
    Bytes out;
    for (const SerialPacket& p : packets_)
        if (p.conn == conn)
            Append(out, p.payload);
    return out;
}

namespace {

class SerialEchoPeer : public ChannelPeer {
public:
    SerialEchoPeer(uint64_t conn, std::shared_ptr<SerialLog> log, SerialForm form, uint32_t status)
        : conn_(conn), log_(std::move(log)), form_(form), status_(status) {}

    // Handles one packet per call. The length word counts its 8-byte header, so a length of 11
    // carries 3 payload bytes; a partial packet is left untouched until the rest arrives.
    size_t Feed(const uint8_t* p, size_t n, std::vector<Bytes>& out) override
    {
        if (n < 8)
            return 0;
        SerialPacket pk;
        pk.conn = conn_;
        pk.length = GetBe32(p);
        pk.channel = GetBe32(p + 4);
        // With a length outside 8 to 1024 the start of the next packet cannot be found, so
        // everything at hand is logged as one malformed packet and used up.
        if (pk.length < 8 || pk.length > 1024) {
            pk.malformed = true;
            pk.payload.assign(p, p + n);
            log_->Add(std::move(pk));
            return n;
        }
        if (n < pk.length)
            return 0;
        pk.payload.assign(p + 8, p + pk.length);
        const size_t used = pk.length;
        Bytes m;
        // The plain form echoes with status 20 and ignores the configured status. The other form
        // adds status and channel, so its header is 12 bytes: 3 payload bytes make a message of
        // 15.
        if (form_ == SerialForm::Plain) {
            m = SerialMessage(20, pk.payload);
        } else {
            AppendBe32(m, uint32_t(12 + pk.payload.size()));
            AppendBe32(m, status_);
            AppendBe32(m, pk.channel);
            Append(m, pk.payload);
        }
        out.push_back(std::move(m));
        // Moved into the log last, because building the echo still reads the packet.
        log_->Add(std::move(pk));
        return used;
    }

private:
    uint64_t conn_;
    std::shared_ptr<SerialLog> log_;
    SerialForm form_;
    uint32_t status_;
};

} // namespace

ChannelMaker SerialEcho(std::shared_ptr<SerialLog> log, SerialForm form, uint32_t status)
{
    return [log, form, status](uint64_t conn, const Bytes&) -> std::shared_ptr<ChannelPeer> {
        return std::make_shared<SerialEchoPeer>(conn, log, form, status);
    };
}

Bytes SerialMessage(uint32_t status, const Bytes& payload)
{
    Bytes m;
    AppendBe32(m, uint32_t(8 + payload.size()));
    AppendBe32(m, status);
    Append(m, payload);
    return m;
}

// Copies the records themselves, not the pointers, so a snapshot does not change while a peer goes
// on receiving.
std::vector<UploadRecord> UploadLog::Uploads() const
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<UploadRecord> out;
    for (const auto& u : uploads_)
        out.push_back(*u);
    return out;
}

size_t UploadLog::Count() const
{
    std::lock_guard<std::mutex> g(mu_);
    return uploads_.size();
}

// The record is filled before it enters the list. The peer keeps the same pointer and makes later
// changes through Update.
std::shared_ptr<UploadRecord> UploadLog::Begin(uint64_t conn, const Bytes& request)
{
    auto u = std::make_shared<UploadRecord>();
    u->conn = conn;
    u->request = request;
    std::lock_guard<std::mutex> g(mu_);
    uploads_.push_back(u);
    return u;
}

// The change runs with the mutex held, so it must not call another method of this log: that would
// lock the mutex twice.
void UploadLog::Update(const std::function<void()>& change)
{
    std::lock_guard<std::mutex> g(mu_);
    change();
}

Bytes TypeMessage(uint32_t type)
{
    Bytes m;
    AppendBe32(m, 8);
    AppendBe32(m, type);
    return m;
}

namespace {

class UploadSinkPeer : public ChannelPeer {
public:
    UploadSinkPeer(uint64_t conn, const Bytes& body, std::shared_ptr<UploadLog> log, UploadSinkSpec spec)
        : log_(std::move(log)), spec_(std::move(spec))
    {
        rec_ = log_->Begin(conn, body);
        // A request too short to hold the total counts as total 0, which makes the first chunk
        // complete the upload.
        total_ = body.size() >= spec_.totalAt + 4 ? GetBe32(&body[spec_.totalAt]) : 0;
    }

    void Begin(std::vector<Bytes>& out) override
    {
        if (spec_.askFirst)
            Ask(out);
    }

    size_t Feed(const uint8_t* p, size_t n, std::vector<Bytes>& out) override
    {
        if (n < 4)
            return 0;
        // Brings both prefix styles to the chunk's size on the wire: 1024 data bytes are 1028 when
        // the prefix counts itself and 1024 + 4 when it does not. The log keeps the number as
        // sent.
        const uint32_t head = spec_.prefixCountsItself ? 0 : 4;
        // Added in 64 bits, so that a prefix near the 32-bit limit does not wrap to a small value
        // and pass the range check.
        const uint64_t prefix = uint64_t(GetBe32(p)) + head;
        if (prefix < 4 || prefix > 4 + uint64_t(spec_.maxChunk)) {
            log_->Update([&] {
                rec_->malformed = true;
                rec_->prefixes.push_back(uint32_t(prefix - head));
            });
            return n;
        }
        if (n < prefix)
            return 0;
        // Counting and logging come before the decision to answer, so chunks sent to a silent
        // device are recorded as well.
        ++chunks_;
        received_ += prefix - 4;
        log_->Update([&] {
            rec_->prefixes.push_back(uint32_t(prefix - head));
            rec_->data.insert(rec_->data.end(), p + 4, p + prefix);
        });
        if (silent_ || (spec_.silentAfter >= 0 && chunks_ >= spec_.silentAfter))
            return size_t(prefix);
        // Asks one last time and then stays silent for all later chunks.
        if (spec_.askThenSilentAfter >= 0 && chunks_ >= spec_.askThenSilentAfter) {
            Ask(out);
            silent_ = true;
            return size_t(prefix);
        }
        // For a total of 3000 in chunks of 1024 the sink asks at 1024 and 2048 and ends at 3000;
        // endAfter can end it sooner. With endType 0 it finishes without a message.
        if (received_ >= total_ || (spec_.endAfter >= 0 && chunks_ >= spec_.endAfter)) {
            if (spec_.endType != 0) {
                out.push_back(TypeMessage(spec_.endType));
                log_->Update([&] { rec_->ended = true; });
            }
        } else {
            Ask(out);
        }
        return size_t(prefix);
    }

private:
    void Ask(std::vector<Bytes>& out)
    {
        for (uint32_t t : spec_.extraBeforeAsk)
            out.push_back(TypeMessage(t));
        out.push_back(TypeMessage(spec_.askType));
    }

    std::shared_ptr<UploadLog> log_;
    UploadSinkSpec spec_;
    std::shared_ptr<UploadRecord> rec_;
    uint64_t total_ = 0;
    uint64_t received_ = 0;
    int64_t chunks_ = 0;
    bool silent_ = false;
};

} // namespace

namespace {

// Without the handshake the stream is plain data. With it, 20-byte headers alternate with as many
// data bytes as the header before announced.
class PassiveDecodeSinkPeer : public ChannelPeer {
public:
    PassiveDecodeSinkPeer(uint64_t conn, const Bytes& body, std::shared_ptr<UploadLog> log, PassiveSinkSpec spec)
        : log_(std::move(log)), spec_(spec)
    {
        rec_ = log_->Begin(conn, body);
    }

    size_t Feed(const uint8_t* p, size_t n, std::vector<Bytes>& out) override
    {
        if (!spec_.handshake || pending_ > 0) {
            // Takes no more than the announced data: with 100 bytes pending and 150 at hand, the
            // other 50 are left to be read as the next header.
            const size_t take = spec_.handshake ? std::min<size_t>(n, pending_) : n;
            pending_ -= spec_.handshake ? take : 0;
            if (spec_.keepData)
                log_->Update([&] { rec_->data.insert(rec_->data.end(), p, p + take); });
            return take;
        }
        if (n < 20)
            return 0;
        // A good header has 20 in its first word and zeros from byte 8 on. A bad one marks the
        // record for good, but its length is still followed.
        const bool good = GetBe32(p) == 20 && std::all_of(p + 8, p + 20, [](uint8_t b) { return b == 0; });
        const uint32_t length = GetBe32(p + 4);
        log_->Update([&] {
            rec_->prefixes.push_back(length);
            rec_->malformed = rec_->malformed || !good;
        });
        pending_ = length;
        if (spec_.answer)
            out.push_back(StatusRecord(1));
        return 20;
    }

private:
    std::shared_ptr<UploadLog> log_;
    PassiveSinkSpec spec_;
    std::shared_ptr<UploadRecord> rec_;
    uint64_t pending_ = 0;
};

} // namespace

ChannelMaker PassiveDecodeSink(std::shared_ptr<UploadLog> log, PassiveSinkSpec spec)
{
    return [log, spec](uint64_t conn, const Bytes& body) -> std::shared_ptr<ChannelPeer> {
        return std::make_shared<PassiveDecodeSinkPeer>(conn, body, log, spec);
    };
}

Bytes StatusRecord(uint32_t status)
{
    Bytes r(16);
    PutBe32(r.data(), status);
    // Bytes 4 to 15 become 0xC4 to 0xCF, so a reader that takes the status from the wrong place
    // gets a visibly odd value.
    for (size_t i = 4; i < 16; ++i)
        r[i] = uint8_t(0xC0 + i);
    return r;
}

namespace {

class TranscodePeerImpl : public ChannelPeer {
public:
    TranscodePeerImpl(uint64_t conn, const Bytes& body, std::shared_ptr<UploadLog> log, TranscodeSpec spec)
        : log_(std::move(log)), spec_(std::move(spec))
    {
        rec_ = log_->Begin(conn, body);
    }
    void Begin(std::vector<Bytes>& out) override
    {
        if (!spec_.firstPacket.empty())
            out.push_back(spec_.firstPacket);
    }
    size_t Feed(const uint8_t* p, size_t n, std::vector<Bytes>& out) override
    {
        size_t used = 0;
        if (spec_.prefixed) {
            if (n < 4)
                return 0;
            // This 16-bit length does not count the 4 bytes in front of the data, so the packet
            // takes 4 + length bytes.
            const uint32_t length = GetBe16(p + 2);
            if (p[0] != 0x03 || p[1] != 0x00) {
                log_->Update([&] { rec_->malformed = true; });
                return n;
            }
            if (n < 4 + size_t(length))
                return 0;
            log_->Update([&] {
                rec_->prefixes.push_back(length);
                rec_->data.insert(rec_->data.end(), p + 4, p + 4 + length);
            });
            used = 4 + length;
        } else {
            log_->Update([&] { rec_->data.insert(rec_->data.end(), p, p + n); });
            used = n;
        }
        // The whole output goes out once, after the first accepted input; later input is only
        // recorded, and malformed input returns before this point.
        if (!answered_) {
            answered_ = true;
            for (const Bytes& b : spec_.output)
                out.push_back(b);
        }
        return used;
    }

private:
    std::shared_ptr<UploadLog> log_;
    TranscodeSpec spec_;
    std::shared_ptr<UploadRecord> rec_;
    bool answered_ = false;
};

} // namespace

ChannelMaker TranscodePeer(std::shared_ptr<UploadLog> log, TranscodeSpec spec)
{
    return [log, spec](uint64_t conn, const Bytes& body) -> std::shared_ptr<ChannelPeer> {
        return std::make_shared<TranscodePeerImpl>(conn, body, log, spec);
    };
}

// Word 0 holds the total, word 8 the status and word 16 the header length, with the header from
// byte 20. A 40-byte header ends at 60 and 0xEE fills the rest; a smaller total cuts it off. The
// header length is written as given, not measured.
Bytes TranscodeFirstPacket(const Bytes& header40, uint32_t status, uint32_t headerLength, size_t total)
{
    Bytes m(20, 0);
    PutBe32(&m[8], status);
    PutBe32(&m[16], headerLength);
    Append(m, header40);
    m.resize(total, 0xEE);
    PutBe32(&m[0], uint32_t(total));
    return m;
}

Bytes TranscodePacket(uint32_t status, const Bytes& data)
{
    Bytes m;
    AppendBe32(m, uint32_t(8 + data.size()));
    AppendBe32(m, status);
    Append(m, data);
    return m;
}

ChannelMaker UploadSink(std::shared_ptr<UploadLog> log, UploadSinkSpec spec)
{
    return [log, spec](uint64_t conn, const Bytes& body) -> std::shared_ptr<ChannelPeer> {
        return std::make_shared<UploadSinkPeer>(conn, body, log, spec);
    };
}

} // namespace simdev
