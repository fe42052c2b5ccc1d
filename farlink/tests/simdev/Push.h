// What a push device sends towards a client's listen server.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simdev {

// An alarm: one length-prefixed message.
Bytes MakeAlarmMessage(const Bytes& content);
// A listener alarm: a 32-bit length (counting itself; big-endian, or little-endian
// when littleEndian), a flag byte (0xFF marks a keep-alive of types 2, 18 and 172),
// a byte, the alarm type, then the prefix and the records.
Bytes MakeListenerMessage(uint8_t type, const Bytes& prefixAndRecords, bool littleEndian, uint8_t flag = 0);
// Prefix form 0: the device's IPv4 address as a little-endian word, most
// significant byte the first part of the dotted text.
Bytes MakeListenerPrefix0(const std::string& ipv4);
// Prefix form 1 (125 bytes): family, version, name, serial, address, link port, MAC.
struct ListenerDevice {
    uint8_t family = 0;  // 0 IPv4, 1 IPv6
    uint32_t version = 0;
    std::string name, serial, address;
    uint16_t linkPort = 0;
    uint8_t mac[6] = {};
};
Bytes MakeListenerPrefix1(const ListenerDevice& d);

// A push message: push head and content.
Bytes MakePushMessage(uint32_t command, const Bytes& content, uint8_t version = 3, uint8_t headLength = 32);
// A packet of a push device's heart link: version 3 (32-byte head, status in the
// word at 16) or 1 (20-byte head, status byte at 6, content length at 16).
Bytes MakeHeartPacket(uint32_t command, uint32_t sequence, const Bytes& content, uint8_t version = 3,
                      uint32_t status = 1, uint8_t flags = 0);
// The login of a push-mode device: its 152-byte content, the password field
// encrypted under the listen key of the protocol values.
struct PushLogin {
    uint32_t deviceWord = 0;  // +4
    std::string deviceId;     // +8, 32 bytes
    std::string password;     // +40, 16 bytes in the clear before encryption
    std::string serial;       // +56, 48 bytes
    std::string ipv4 = "127.0.0.2";  // +112
    uint32_t portWord = 8000;        // +136
    uint32_t versionWord = 0;        // +140
    uint8_t periodByte = 0;          // +144
    uint8_t secondByte = 0;          // +145
};
Bytes MakePushLoginContent(const PushLogin& l);
// The whole request: push head (version 3 or 1) and content.
Bytes MakePushLogin(const PushLogin& l, uint8_t version = 3, uint32_t command = 0x10000);

// A UDP push request (command 0x111420 unless told otherwise).
Bytes MakeUdpPushRequest(uint32_t command = 0x111420, uint8_t version = 3, uint8_t headLength = 32,
                         const Bytes& content = {});

struct UdpPushResult {
    bool answered = false;
    Bytes request;
    Bytes answer;
    Bytes expected;                 // what the answer must be, byte by byte
    std::vector<size_t> mismatches; // offsets where answer and expected differ (size included)
    std::string error;
    bool Ok() const { return answered && mismatches.empty() && answer.size() == expected.size(); }
};

// Sends the request from bindHost to host:port and checks the answer against the
// 60-byte form the listen server owes it.
UdpPushResult SendUdpPushRequest(const std::string& host, uint16_t port, const Bytes& request,
                                 int timeoutMs, const std::string& bindHost = "127.0.0.2");

// Sends count chunks (sequence-numbered, as streams are) to a multicast group from
// the interface address given; for link mode 2 inside a test's network namespace.
bool SendMulticast(const std::string& group, uint16_t port, const std::string& interfaceAddr,
                   size_t chunkSize, unsigned count, double gapMs, std::string& error);

} // namespace simdev
