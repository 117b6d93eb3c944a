/*
 * Turns a style record and a text into a label with fixed white, black outline and black shadow,
 * taking the rest from the record's fields.
 */
#include "story/TextStyle.h"

#include "engine/scene/Label.h"

using namespace engine;

Label* TextStyle::createLabel(const std::string& text, float kerning) const
{
    Label* label = Label::createWithTTF(text, font, fontSize, Size::ZERO, TextHAlignment::CENTER);
    if (!label) {
        return nullptr;
    }
    label->setTextColor(Color4B::WHITE);
    label->enableOutline(Color4B::BLACK, outline);
    label->enableShadow(Color4B::BLACK, shadowOffset);
    label->setLineHeight(lineHeight);
    label->setAdditionalKerning(kerning);
    return label;
}
