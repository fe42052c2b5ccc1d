/*
 * Builds the table of monitors once, on the first GetInstance, and keeps it until ReleaseInstance.
 * The entries come from RandR; when that yields none, one entry covers the whole X screen. There
 * is no lock in here, so callers must serialise access, as the engine does with the module lock.
 */
#include "ddraw/MonitorManager.h"

#include "ddraw/XConnection.h"

#include <cstdlib>
#include <new>
#include <xcb/randr.h>

namespace {
CMonitorManager* g_instance = nullptr;

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    if (!r)
        return std::string();
    // The name in the reply carries no terminating zero, so its length has to be passed.
    std::string name(xcb_get_atom_name_name(r), static_cast<size_t>(xcb_get_atom_name_name_length(r)));
    std::free(r);
    return name;
}
} // namespace

CMonitorManager::~CMonitorManager()
{
    for (int i = m_nCount - 1; i >= 0; --i)
        delete m_pDevices[i];
}

bool CMonitorManager::Add(const MonitorDevice& device)
{
    // False means the table is full and ends the enumeration in GetInstance.
    if (m_nCount >= kMaxMonitors)
        return false;
    MonitorDevice* d = new (std::nothrow) MonitorDevice(device);
    if (!d)
        return true;  // dropped, enumeration goes on
    m_pDevices[m_nCount++] = d;
    return true;
}

CMonitorManager* CMonitorManager::GetInstance()
{
    if (g_instance)
        return g_instance;
    XConnection* x = XConnection::Get();
    if (!x)
        return nullptr;
    CMonitorManager* m = new (std::nothrow) CMonitorManager;
    if (!m)
        return nullptr;
    xcb_connection_t* c = x->Conn();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (ext && ext->present) {
        xcb_randr_get_monitors_reply_t* r =
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x->Root(), 1), nullptr);
        if (r) {
            for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(r); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* mi = it.data;
                MonitorDevice d;
                d.name = AtomName(c, mi->name);
                // Right and bottom are exclusive: a monitor 1280 wide at x = 1920 ends at 3200.
                d.rect = {mi->x, mi->y, mi->x + mi->width, mi->y + mi->height};
                if (!m->Add(d))
                    break;
            }
            std::free(r);
        }
    }
    if (m->Count() == 0) {
        MonitorDevice d;
        d.name = "screen";
        d.rect = {0, 0, x->ScreenWidth(), x->ScreenHeight()};
        m->Add(d);
    }
    g_instance = m;
    return m;
}

void CMonitorManager::ReleaseInstance()
{
    // Pointers obtained from GetInstance are dead after this; the next GetInstance enumerates
    // afresh.
    delete g_instance;
    g_instance = nullptr;
}
