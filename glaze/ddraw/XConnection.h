// The renderer's own connection to the X server, shared by every software
// back-end of the process and used only under the module lock.
#pragma once
#include <cstdint>
#include <mutex>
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
    // Call under GlazeModuleLock().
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
    // Shows `height` rows of `rowBytes`-byte pixels of `depth` at (0, 0) of the window.
    bool PutImage(uint32_t window, int depth, int width, int height, const uint8_t* data, int stride);
    xcb_connection_t* Conn() const { return m_conn; }

private:
    XConnection() = default;
    bool Open();
    bool EnsureGc(uint32_t window);
    bool PutShm(uint32_t window, int depth, int width, int height, const uint8_t* data, int stride);

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    uint32_t m_gc = 0;
    uint32_t m_gcWindow = 0;
    bool m_hasShm = false;
    // One shared-memory segment, grown on demand.
    uint32_t m_shmSeg = 0;
    int m_shmId = -1;
    uint8_t* m_shmAddr = nullptr;
    size_t m_shmSize = 0;
};
