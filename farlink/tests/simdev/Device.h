// The simulated device: listens on loopback (TCP and UDP on 127.0.0.2, TCP on ::1),
// answers logins by its profile and everything else by its script, and records every
// byte. It can also connect out, as a push device does. Destroying it joins its
// threads and closes its sockets.
#pragma once

#include "FaultLog.h"
#include "Profile.h"
#include "ProtocolValues.h"
#include "Recorder.h"
#include "Resolve.h"
#include "Script.h"
#include "Sessions.h"
#include "Upgrade.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace simdev {

struct DeviceOptions {
    Profile profile;
    ProtocolValues values = DefaultProtocolValues();
    std::string ipv4 = "127.0.0.2";
    std::string ipv6 = "::1";
    uint16_t port = 0;  // 0: a free port, the same for all listeners when it can be had
    // Non-zero: the UDP listener sits exactly this far above the TCP port (a
    // device whose stream port follows its command port); throws when taken.
    uint16_t udpPortAbove = 0;
    bool tcp = true;
    bool udp = true;
    bool tcp6 = true;
    bool refuse = false;  // bind, never listen: connections are refused
    bool silent = false;  // accept and record, never answer
    size_t maxConnections = 256;
    unsigned threads = 1;
    uint32_t maxTotal = 0x1000000;  // request totals above this are malformed
    bool keepBytes = true;
    bool resolve = false;  // act as a resolve server instead of a device
    ResolveAnswer resolveAnswer;
    // Where the device writes what it did on purpose; null: a log of its own.
    std::shared_ptr<FaultLog> faultLog;
};

class Device {
public:
    explicit Device(DeviceOptions options);  // throws std::runtime_error when it cannot listen
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    uint16_t TcpPort() const;
    uint16_t UdpPort() const;
    uint16_t Tcp6Port() const;
    const std::string& Address() const;

    Script& GetScript();
    Recorder& GetRecorder();
    SessionTable& Sessions();

    FaultLog& GetFaultLog();

    // Forgets every session, as a restarted device does, and logs the sessions it had.
    void Reboot();
    // A loss the test brings about (a fault script, a restart) begins or ends here.
    void StartLoss(const std::string& what);
    void EndLoss(const std::string& what);
    size_t OpenConnections() const;

    // Connects to host:port (a listen server), sends the first bytes and then serves the
    // connection: requests framed with push heads when pushFramed, else device heads.
    // With closeAfterSend the connection ends after the first bytes. Returns the
    // connection id, 0 on failure.
    // bindHost: the local address the connection comes from (empty: any).
    uint64_t Connect(const std::string& host, uint16_t port, const Bytes& first, bool closeAfterSend,
                     bool pushFramed, int timeoutMs = 5000, const std::string& bindHost = "");
    // Streams on an open connection.
    bool StartStream(uint64_t conn, const StreamSpec& s);
    // The content stream (StreamKind::Content) that a one-byte 0x55 datagram on
    // the UDP port starts toward its sender; its totals count under that peer.
    // With a head, each datagram begins with `head` bytes, its sequence number
    // first, as a push device sends them; the totals leave the heads out.
    void SetUdpStream(const StreamSpec& s, size_t head = 0);
    // Sends the content stream (StreamKind::Content) to group:port out of the
    // interface that holds interfaceAddr, paced as the UDP stream is; its
    // totals count under the id returned (0 when no socket could be made).
    uint64_t StartMulticastStream(const std::string& group, uint16_t port, const std::string& interfaceAddr,
                                  const StreamSpec& s);
    // Sends bytes as they are on an open connection (an alarm on an armed link).
    bool Send(uint64_t conn, const Bytes& bytes);
    // Reads again on a connection whose rule stopped reading (LongCfgExchange::stopReading,
    // Rule::channelDeaf).
    bool ResumeReading(uint64_t conn);
    // While refusing, the TCP listeners are closed and connections are refused
    // (open ones go on); false listens again on the same ports. False when a
    // port could not be had again.
    bool RefuseConnections(bool refuse);
    // Ends one connection, or every open one at once; rst makes the close abortive.
    bool Drop(uint64_t conn, bool rst);
    size_t DropAll(bool rst);

    // What the streams of a connection sent so far (every stream kind).
    struct StreamTotal {
        uint64_t bytes = 0;
        uint32_t crc = 0;  // CRC-32 of those bytes
    };
    StreamTotal StreamTotals(uint64_t conn) const;
    std::vector<std::pair<uint64_t, StreamTotal>> AllStreamTotals() const;
    // Drops the recorder's and the fault log's records and the stream totals
    // (a benchmark measuring its own process between rounds).
    void ForgetRecords();

    // What every upgrade link brought so far, in the order the links began.
    std::vector<UpgradeReceiver::Result> Upgrades() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace simdev
