// The renderer's own connection to the X server, shared by every back-end of
// the process. XCB serialises requests itself; what a window's pictures need
// (its graphics context, its shared-memory image) belongs to an XImageTarget
// of that back-end, so one window's request never waits for another's.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>
#include <xcb/xcb.h>

std::mutex& GlazeModuleLock();

struct WindowInfo {
    int width = 0, height = 0;  // client area
    int rootX = 0, rootY = 0;   // its top-left corner on the screen
    int depth = 0;
    bool viewable = false;
};

class XConnection {
public:
    // The connection, opened on first use; null when there is no display.
    static XConnection* Get();

    bool QueryWindow(uint32_t window, WindowInfo* out);
    // Root window geometry of the default screen.
    int ScreenWidth() const { return m_screen->width_in_pixels; }
    int ScreenHeight() const { return m_screen->height_in_pixels; }
    int RootDepth() const { return m_screen->root_depth; }
    uint32_t Root() const { return m_screen->root; }
    // Channel masks of the default visual of the root.
    uint32_t RootGreenMask() const;
    // Bits per pixel the server uses for images of a depth.
    int BitsPerPixel(int depth) const;
    bool HasShm() const { return m_hasShm; }
    xcb_connection_t* Conn() const { return m_conn; }
    // Waits until the server has handled every request sent so far on this
    // thread's behalf (a round trip of its own).
    bool Sync();

private:
    XConnection() = default;
    bool Open();

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    bool m_hasShm = false;
};

// The image one back-end composes for its window and puts there: in a
// shared-memory segment when the server is local, else in local memory sent
// in plain requests. Used by one thread at a time.
class XImageTarget {
public:
    XImageTarget() = default;
    ~XImageTarget() { Release(); }
    XImageTarget(const XImageTarget&) = delete;
    XImageTarget& operator=(const XImageTarget&) = delete;

    // Memory for `bytes` bytes of image, kept until a larger one is asked; null on failure.
    uint8_t* Pixels(size_t bytes);
    // Shows `height` rows of `stride`-byte pixels of `depth` from Pixels() at
    // (0, 0) of the window, and returns once the server has taken them.
    bool Put(uint32_t window, int depth, int width, int height, int stride);
    void Release();

private:
    bool EnsureGc(XConnection* x, uint32_t window);
    bool AttachShm(XConnection* x, size_t bytes);
    void DetachShm();

    uint32_t m_gc = 0;
    uint32_t m_gcWindow = 0;
    bool m_noShm = false;  // shared memory failed once: plain requests from then on
    uint32_t m_shmSeg = 0;
    uint8_t* m_shmAddr = nullptr;
    size_t m_shmSize = 0;
    std::vector<uint8_t> m_local;
};
