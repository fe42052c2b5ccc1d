// Drops the permission override of root for the calling thread (and the
// threads it starts) while it lives, so that tests of files a user cannot
// read or folders a user cannot write hold also when the tests run as root.
#pragma once
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class NoPermissionOverride {
public:
    NoPermissionOverride()
    {
        m_hdr.version = _LINUX_CAPABILITY_VERSION_3;
        m_hdr.pid = 0;
        if (syscall(SYS_capget, &m_hdr, m_old) != 0)
            return;
        __user_cap_data_struct now[2] = {m_old[0], m_old[1]};
        now[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_set = syscall(SYS_capset, &m_hdr, now) == 0;
    }
    ~NoPermissionOverride()
    {
        if (m_set)
            syscall(SYS_capset, &m_hdr, m_old);
    }

private:
    __user_cap_header_struct m_hdr{};
    __user_cap_data_struct m_old[2]{};
    bool m_set = false;
};
