// The MSB-first bit reader of the frame probes. It never reads past the
// bytes it was given: a read beyond them yields zero bits and marks the
// reader as overrun, which every caller treats as a failed parse.
#pragma once
#include <cstdint>

class CProbeBitReader {
public:
    // unescape: drop the 0x03 of each 00 00 03 (H.264 emulation prevention).
    CProbeBitReader(const uint8_t* data, uint32_t length, bool unescape = false)
        : m_pData(data), m_nLength(data ? length : 0), m_bUnescape(unescape)
    {
    }

    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | Bit();
        return v;
    }
    uint32_t Bit()
    {
        if (m_nBitsLeft == 0 && !Load())
            return 0;
        --m_nBitsLeft;
        return (m_nByte >> m_nBitsLeft) & 1;
    }
    void Skip(uint32_t n)
    {
        while (n-- && !m_bOverrun)
            Bit();
    }
    // Exp-Golomb code of at most 16 leading zero bits; more fails the reader.
    uint32_t Ue()
    {
        int zeros = 0;
        while (!m_bOverrun && Bit() == 0) {
            if (++zeros > 16) {
                m_bBad = true;
                return 0;
            }
        }
        if (m_bOverrun)
            return 0;
        return ((1u << zeros) - 1) + Bits(zeros);
    }
    int32_t Se()
    {
        uint32_t k = Ue();
        return (k & 1) ? (int32_t)((k + 1) / 2) : -(int32_t)(k / 2);
    }
    bool Ok() const { return !m_bOverrun && !m_bBad; }
    bool Overrun() const { return m_bOverrun; }

private:
    bool Load()
    {
        if (m_nPos >= m_nLength) {
            m_bOverrun = true;
            return false;
        }
        uint8_t b = m_pData[m_nPos++];
        if (m_bUnescape && m_nZeros >= 2 && b == 3) {
            m_nZeros = 0;
            if (m_nPos >= m_nLength) {
                m_bOverrun = true;
                return false;
            }
            b = m_pData[m_nPos++];
        }
        m_nZeros = b == 0 ? m_nZeros + 1 : 0;
        m_nByte = b;
        m_nBitsLeft = 8;
        return true;
    }

    const uint8_t* m_pData;
    uint32_t m_nLength;
    bool m_bUnescape;
    uint32_t m_nPos = 0;
    uint32_t m_nZeros = 0;
    uint32_t m_nByte = 0;
    int m_nBitsLeft = 0;
    bool m_bOverrun = false;
    bool m_bBad = false;
};
