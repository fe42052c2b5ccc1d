// A sub-port's pixel program: GLSL compiled once, remade on a new device,
// switched on around the drawing of the frame.
#pragma once
#include <cstdint>

struct GlesDevice;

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
    // The program object (0 when none), for tests.
    unsigned Program() const { return m_program; }

    static constexpr int kSamplerSlots = 32;
    // Attribute locations every program of the back-end uses.
    static constexpr unsigned kPositionAttrib = 0;
    static constexpr unsigned kTexCoordAttrib = 1;

private:
    bool Build();

    char* m_pSource = nullptr;
    int m_nKind = 0;
    GlesDevice* m_pDevice = nullptr;
    unsigned m_program = 0;
    int m_samplers[kSamplerSlots] = {};  // uniform locations of Samp0.. (slots 0 to 2 used)
    int m_bCompiled = 0;
    unsigned m_nGeneration = 0;  // of the context the program belongs to
};

// Source texts, kept in the library.
extern const char kPlanarProgram[];
extern const char kPackedProgram[];
