#pragma once
// Reads the whole root window of one X screen, through a MIT-SHM segment when the
// server offers the extension, else with plain GetImage.
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace dgb {

enum class PixelLayout { Bgr0, Rgb565 };

struct ScreenImage {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    PixelLayout layout = PixelLayout::Bgr0;
};

class ScreenGrabber {
public:
    ~ScreenGrabber();
    // Connects to the display ($DISPLAY when null) and checks the screen's format.
    // Returns 0 or a DGB_ERR_ code.
    int Open(const char* display = nullptr);
    // One picture of the screen. A change of screen size rebuilds the buffers
    // (sizeChanged set). False when the server is gone or the read failed.
    bool Grab(ScreenImage& out, bool& sizeChanged);
    bool UsesShm() const { return m_shmId >= 0; }
    bool Connected() const;
    void Close();

private:
    bool Geometry(int& w, int& h);
    int Stride(int w) const { return ((w * m_bpp + m_pad - 1) / m_pad) * (m_pad / 8); }
    bool AttachShm(int w, int h);
    void DetachShm();

    xcb_connection_t* m_conn = nullptr;
    uint32_t m_root = 0;
    int m_width = 0, m_height = 0, m_bpp = 0, m_pad = 32;
    PixelLayout m_layout = PixelLayout::Bgr0;
    bool m_shmAvailable = false;
    int m_shmId = -1;
    uint32_t m_shmSeg = 0;
    uint8_t* m_shmAddr = nullptr;
    size_t m_shmSize = 0;
    std::vector<uint8_t> m_plain; // GetImage copy
};

} // namespace dgb
