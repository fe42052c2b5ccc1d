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

unsigned CompileStage(GLenum type, const char* text)
{
    const GLuint s = glCreateShader(type);
    if (!s)
        return 0;
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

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

// Under a current context: links the program and points its samplers at
// texture units 0, 1, 2.
bool CPixelShader::Build()
{
    const char* text = m_nKind == 7 ? kPlanarProgram : kPackedProgram;
    const unsigned vs = CompileStage(GL_VERTEX_SHADER, kVertexProgram);
    const unsigned fs = CompileStage(GL_FRAGMENT_SHADER, m_pSource ? m_pSource : text);
    if (!vs || !fs) {
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        return false;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, kPositionAttrib, "aPosition");
    glBindAttribLocation(p, kTexCoordAttrib, "aTexCoord");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    if (m_program)
        glDeleteProgram(m_program);
    m_program = p;
    m_nGeneration = m_pDevice->generation;
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    glUseProgram(p);
    for (int i = 0; i < 3; ++i) {
        m_samplers[i] = glGetUniformLocation(p, kSamplerNames[i]);
        if (m_samplers[i] >= 0)
            glUniform1i(m_samplers[i], i);
    }
    glUseProgram(static_cast<GLuint>(prev));
    return true;
}

int CPixelShader::Recreate(void* device)
{
    GlesScope scope;
    GlesDevice* dev = static_cast<GlesDevice*>(device);
    if (dev == m_pDevice && dev && dev->generation == m_nGeneration && m_program)
        return 1;
    m_pDevice = dev;
    m_program = 0;  // the old one went with its context
    if (!scope.ok() || !Build())
        return 0;
    return 1;
}

int CPixelShader::Set(int on)
{
    GlesScope scope;
    if (scope.ok())
        glUseProgram(on == 1 ? m_program : 0);
    return 1;
}

void CPixelShader::Destroy()
{
    std::free(m_pSource);
    m_pSource = nullptr;
    if (m_program) {
        GlesScope scope;
        if (scope.ok() && scope.device() == m_pDevice && m_pDevice->generation == m_nGeneration)
            glDeleteProgram(m_program);
        m_program = 0;
    }
}
