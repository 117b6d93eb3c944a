/*
 * Builds six shader programs from one vertex shader and six fragment bodies, then switches between
 * them with as few GL calls as it can. `create` compiles and links them and gives the caller
 * either the full set or null. `use` picks a program by index and sends a uniform only when it
 * differs from the copy kept for that program, so those copies have to match what the device
 * holds.
 */
#include "render/GLPrograms.h"

#include "engine/base/Log.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <string>

namespace engine {
namespace {

// `u_toClip` holds the scale in xy and the offset in zw. With (0.0025, -0.005, -1, 1), for a
// target of 800 x 400, pixel (400, 100) lands at (0, 0.5).
const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
attribute vec4 a_dark;
uniform vec4 u_toClip;
varying vec4 v_color;
varying vec2 v_texCoord;
varying vec4 v_dark;
void main()
{
    gl_Position = vec4(a_position * u_toClip.xy + u_toClip.zw, 0.0, 1.0);
    v_color = a_color;
    v_texCoord = a_texCoord;
    v_dark = a_dark;
}
)";

// Texture coordinates of large textures need more than medium precision.
const char* const kFragmentHead = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 v_color;
varying vec2 v_texCoord;
varying vec4 v_dark;
uniform sampler2D u_texture;
uniform float u_threshold;
)";

// Textures are premultiplied, so (t.a - t.rgb) is how dark a texel is, in its alpha:
// the dark colour (premultiplied by the tint's alpha) fills that, the light one the rest.
#define STORY_TWO_COLOR                                                                                      \
    "    vec4 t = texture2D(u_texture, v_texCoord);\n"                                                       \
    "    vec4 c = vec4(v_dark.rgb * (t.a - t.rgb) + v_color.rgb * t.rgb, t.a * v_color.a);\n"

// The order has to match the index worked out in `use`: an even place has no alpha test, the odd
// one after it does. The test drops alpha equal to the threshold as well. In the two-colour bodies
// an opaque black texel comes out as the dark colour and a white one as the light colour.
const char* const kFragmentBodies[6] = {
    "void main() { gl_FragColor = v_color; }\n",
    "void main() { if (v_color.a <= u_threshold) discard; gl_FragColor = v_color; }\n",
    "void main() { gl_FragColor = texture2D(u_texture, v_texCoord) * v_color; }\n",
    "void main() { vec4 c = texture2D(u_texture, v_texCoord) * v_color;\n"
    "    if (c.a <= u_threshold) discard; gl_FragColor = c; }\n",
    "void main() {\n" STORY_TWO_COLOR "    gl_FragColor = c; }\n",
    "void main() {\n" STORY_TWO_COLOR "    if (c.a <= u_threshold) discard; gl_FragColor = c; }\n",
};

GLuint compile(GLenum kind, const std::string& source)
{
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char message[1024] = {};
        glGetShaderInfoLog(shader, sizeof message - 1, nullptr, message);
        log("Renderer: the device refuses a %s shader: %s", kind == GL_VERTEX_SHADER ? "vertex" : "fragment",
            message);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint link(GLuint vertex, GLuint fragment)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute places take effect at linking, so they are bound before it. Being the same in each
    // program, they let the queue set its vertex pointers without asking which one is current.
    glBindAttribLocation(program, GLPrograms::kPosition, "a_position");
    glBindAttribLocation(program, GLPrograms::kColor, "a_color");
    glBindAttribLocation(program, GLPrograms::kTexCoord, "a_texCoord");
    glBindAttribLocation(program, GLPrograms::kDarkColor, "a_dark");
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char message[1024] = {};
        glGetProgramInfoLog(program, sizeof message - 1, nullptr, message);
        log("Renderer: the device cannot link a shader program: %s", message);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace

std::unique_ptr<GLPrograms> GLPrograms::create()
{
    std::unique_ptr<GLPrograms> programs(new GLPrograms());
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    if (!vertex) {
        return nullptr;
    }
    bool ok = true;
    for (int i = 0; i < kProgramCount && ok; ++i) {
        const GLuint fragment = compile(GL_FRAGMENT_SHADER, std::string(kFragmentHead) + kFragmentBodies[i]);
        Program& p = programs->_programs[i];
        p.id = fragment ? link(vertex, fragment) : 0;
        if (fragment) {
            // The program keeps the attached shader alive until it is deleted itself.
            glDeleteShader(fragment);
        }
        ok = p.id != 0;
        if (ok) {
            p.toClip = glGetUniformLocation(p.id, "u_toClip");
            p.threshold = glGetUniformLocation(p.id, "u_threshold");
            p.sampler = glGetUniformLocation(p.id, "u_texture");
            // `glUniform` calls act on the current program, so it is selected first. `_current`
            // stays -1, and the first `use` selects its program anew.
            glUseProgram(p.id);
            if (p.sampler >= 0) {
                glUniform1i(p.sampler, 0);
            }
            // Copy and device start from the same value. Plain programs have no sampler, and those
            // without an alpha test no threshold; their locations are -1.
            programs->_threshold[i] = -1.0f;
            if (p.threshold >= 0) {
                glUniform1f(p.threshold, -1.0f);
            }
        }
    }
    glDeleteShader(vertex);
    if (!ok) {
        // The destructor deletes the programs linked before the failure.
        return nullptr;
    }
    return programs;
}

GLPrograms::~GLPrograms()
{
    for (const Program& p : _programs) {
        if (p.id) {
            glDeleteProgram(p.id);
        }
    }
}

bool GLPrograms::use(bool textured, bool alphaTest, bool tinted, const float (&toClip)[4], float threshold)
{
    const int index = (textured ? (tinted ? 4 : 2) : 0) + (alphaTest ? 1 : 0);
    const Program& p = _programs[index];
    const bool changed = _current != index;
    if (changed) {
        glUseProgram(p.id);
        _current = index;
    }
    // The copies start as zeros, which is also what linking sets uniforms to, so the first
    // comparison is already right. Uniforms belong to their program and outlast a switch, hence
    // one copy per index.
    if (std::memcmp(_toClip[index], toClip, sizeof toClip) != 0) {
        glUniform4f(p.toClip, toClip[0], toClip[1], toClip[2], toClip[3]);
        std::memcpy(_toClip[index], toClip, sizeof toClip);
    }
    if (alphaTest && _threshold[index] != threshold) {
        glUniform1f(p.threshold, threshold);
        _threshold[index] = threshold;
    }
    return changed;
}

} // namespace engine
