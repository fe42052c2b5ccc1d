// A tiny stand-in component: it only says which copy of it was loaded.
extern "C" __attribute__((visibility("default"))) const char* component_probe_where()
{
    return PROBE_WHERE;
}
