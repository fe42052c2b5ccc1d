#include "d3d9/PixelShader.h"

#include "d3d9/GlesDevice.h"

#include <GLES2/gl2.h>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kSourceBytes = 0x20000;

const char* const kSamplerNames[16] = {"Samp0", "Samp1",  "Samp2",  "Samp3",  "Samp4",  "Samp5",  "Samp6",  "Samp7",
                                       "Samp8", "Samp9", "Samp10", "Samp11", "Samp12", "Samp13", "Samp14", "Samp15"};

// Positions arrive in clip space; the vertex stage only hands on the coordinate.
const char kVertexProgram[] = "attribute vec4 aPosition;\n"
                              "attribute vec2 aTexCoord;\n"
                              "varying vec2 uvCoords0;\n"
                              "void main() { uvCoords0 = aTexCoord; gl_Position = aPosition; }\n";

} // namespace

// Video-range BT.601 YCbCr to RGB; alpha stays 0 as the colour starts from zero.
// The offsets are the 8-bit codes 16 and 128 as a texture samples them
// (code / 255), so that code 128 is no colour at all.
const char kPlanarProgram[] = "precision highp float;\n"
                              "uniform sampler2D Samp0;\n"
                              "uniform sampler2D Samp1;\n"
                              "uniform sampler2D Samp2;\n"
                              "varying vec2 uvCoords0;\n"
                              "void main() {\n"
                              "  vec4 c = vec4(0.0);\n"
                              "  float Y = texture2D(Samp0, uvCoords0).r;\n"
                              "  float U = texture2D(Samp1, uvCoords0).r;\n"
                              "  float V = texture2D(Samp2, uvCoords0).r;\n"
                              "  float y = 1.1643 * (Y - 16.0 / 255.0);\n"
                              "  float u = U - 128.0 / 255.0;\n"
                              "  float v = V - 128.0 / 255.0;\n"
                              "  c.r = y + 1.5958 * v;\n"
                              "  c.g = y - 0.39173 * u - 0.81290 * v;\n"
                              "  c.b = y + 2.017 * u;\n"
                              "  gl_FragColor = c;\n"
                              "}\n";

const char kPackedProgram[] = "precision highp float;\n"
                              "uniform sampler2D Samp0;\n"
                              "varying vec2 uvCoords0;\n"
                              "void main() {\n"
                              "  vec4 c = vec4(0.0);\n"
                              "  c.rgb = texture2D(Samp0, uvCoords0).rgb;\n"
                              "  gl_FragColor = c;\n"
                              "}\n";

namespace {
const GlesProgramText kPlanarText = {kVertexProgram, kPlanarProgram};
const GlesProgramText kPackedText = {kVertexProgram, kPackedProgram};
} // namespace

int CPixelShader::Compile(void* device, int kind)
{
    if (!device)
        return 0;
    if (m_bCompiled)
        return 1;
    m_pDevice = static_cast<GlesDevice*>(device);
    m_nKind = kind;
    if (!m_pSource) {
        m_pSource = static_cast<char*>(std::malloc(kSourceBytes));
        if (!m_pSource)
            return 0;
    }
    const char* text = kind == 7 ? kPlanarProgram : kPackedProgram;
    std::memcpy(m_pSource, text, std::strlen(text) + 1);
    GlesScope scope;
    if (!scope.ok() || scope.device() != m_pDevice || !Build())
        return 0;
    std::free(m_pSource);
    m_pSource = nullptr;
    m_bCompiled = 1;
    return 1;
}

// Under a current context: the calling thread's program of the kind (made
// the first time this thread's context needs it) and its sampler slots.
bool CPixelShader::Build()
{
    const unsigned p = GlesThreadProgram(m_nKind == 7 ? kPlanarText : kPackedText);
    if (!p)
        return false;
    m_program = p;
    for (int i = 0; i < 3; ++i)
        m_samplers[i] = glGetUniformLocation(p, kSamplerNames[i]);
    return true;
}

// The program lives in each drawing thread's context, so a new device (or a
// thread that has not drawn yet) gets it here from the compiled text.
int CPixelShader::Recreate(void* device)
{
    GlesScope scope;
    m_pDevice = static_cast<GlesDevice*>(device);
    if (!m_pDevice || !scope.ok() || !Build())
        return 0;
    return 1;
}

int CPixelShader::Set(int on)
{
    GlesScope scope;
    if (scope.ok())
        glUseProgram(on == 1 && m_bCompiled ? GlesThreadProgram(m_nKind == 7 ? kPlanarText : kPackedText) : 0);
    return 1;
}

// Nothing to delete: each program belongs to its thread's context, which
// deletes it itself.
void CPixelShader::Destroy()
{
    std::free(m_pSource);
    m_pSource = nullptr;
    m_program = 0;
}
