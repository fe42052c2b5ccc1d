#include "Channels.h"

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

    size_t Feed(const uint8_t* p, size_t n, std::vector<Bytes>& out) override
    {
        if (n < 8)
            return 0;
        SerialPacket pk;
        pk.conn = conn_;
        pk.length = GetBe32(p);
        pk.channel = GetBe32(p + 4);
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
        if (form_ == SerialForm::Plain) {
            m = SerialMessage(20, pk.payload);
        } else {
            AppendBe32(m, uint32_t(12 + pk.payload.size()));
            AppendBe32(m, status_);
            AppendBe32(m, pk.channel);
            Append(m, pk.payload);
        }
        out.push_back(std::move(m));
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
    return [log, form, status](uint64_t conn) -> std::shared_ptr<ChannelPeer> {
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

} // namespace simdev
