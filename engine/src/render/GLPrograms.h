// The renderer's shader programs: textured or plain colour, each with and without an
// alpha test (for stencil masks that leave out see-through pixels), and textured with
// two-colour tint (the dark parts of the picture take a colour of their own). Every vertex is
// a place in target pixels (y down), a premultiplied colour and a texture
// coordinate; `toClip` turns pixels into clip space for the target drawn into. Made
// once per renderer on its context; a shader the device refuses fails `create` with
// the compiler's log. GL thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class GLPrograms {
public:
    // The attribute places every program shares.
    static constexpr uint32_t kPosition = 0;
    static constexpr uint32_t kColor = 1;
    static constexpr uint32_t kTexCoord = 2;
    static constexpr uint32_t kDarkColor = 3;

    struct Program {
        uint32_t id = 0;
        int toClip = -1;
        int threshold = -1;
        int sampler = -1;
    };

    static std::unique_ptr<GLPrograms> create();
    ~GLPrograms();
    GLPrograms(const GLPrograms&) = delete;
    GLPrograms& operator=(const GLPrograms&) = delete;

    // Makes the program current with its uniforms (it cannot fail once made); true
    // when another program was current.
    bool use(bool textured, bool alphaTest, bool tinted, const float (&toClip)[4], float threshold);
    // Forgets which program is current (somebody else may have changed it since).
    void forgetCurrent() { _current = -1; }

private:
    GLPrograms() = default;
    static constexpr int kProgramCount = 6;
    // textured * 2 + alphaTest; then the two tinted textured ones (4 + alphaTest)
    Program _programs[kProgramCount];
    int _current = -1;
    float _toClip[kProgramCount][4] = {};
    float _threshold[kProgramCount] = {};
};

} // namespace engine
