// The look of the white, black-outlined story texts (the picture texts of openings
// and endings, the pause menu's copyright line): one font and size, outline, shadow
// and line height; the letter spacing is given per text.
#pragma once

#include "engine/base/Types.h"

#include <string>

namespace engine {
class Label;
}

struct TextStyle {
    const char* font;
    float fontSize;
    int outline;
    engine::Size shadowOffset;
    float lineHeight;

    // A centred label of `text` in this style, or null when the font is missing.
    engine::Label* createLabel(const std::string& text, float kerning) const;
};
