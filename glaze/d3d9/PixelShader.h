// A sub-port's pixel program: GLSL compiled once, made again on a new device,
// switched on around the drawing of the frame. The program object itself is
// the drawing thread's (see GlesThreadProgram): one per context, not per
// sub-port.
#pragma once
#include "d3d9/GlesDevice.h"

#include <cstdint>

class CPixelShader {
public:
    CPixelShader() = default;
    ~CPixelShader() { Destroy(); }
    CPixelShader(const CPixelShader&) = delete;
    CPixelShader& operator=(const CPixelShader&) = delete;

    // kind 7: planar Y, U, V in three luminance textures; else one RGB texture.
    int Compile(void* device, int kind);
    int Recreate(void* device);
    int Set(int on);
    void Destroy();

    bool Compiled() const { return m_bCompiled != 0; }
    // The program object last made or found for the calling thread (0 when
    // none), for tests.
    unsigned Program() const { return m_program; }

    static constexpr int kSamplerSlots = 32;
    // Attribute locations every program of the back-end uses.
    static constexpr unsigned kPositionAttrib = kGlesPositionAttrib;
    static constexpr unsigned kTexCoordAttrib = kGlesTexCoordAttrib;

private:
    bool Build();

    char* m_pSource = nullptr;
    int m_nKind = 0;
    GlesDevice* m_pDevice = nullptr;
    unsigned m_program = 0;
    int m_samplers[kSamplerSlots] = {};  // uniform locations of Samp0.. (slots 0 to 2 used)
    int m_bCompiled = 0;
};

// Source texts, kept in the library.
extern const char kPlanarProgram[];
extern const char kPackedProgram[];
