// What a habit stage reports to the scene that runs it: an awarded item card (once
// or more) and, exactly once, its end. The habit sequencer implements it; a stage
// holds it as a pointer it does not own. A pure interface with no data.
#pragma once

namespace engine {
class SpriteFrame;
}

class HabitFormat;

class HabitFormatDelegate {
public:
    virtual ~HabitFormatDelegate() = default;

    // The stage has finished; called once, by HabitFormat::endGame.
    virtual void endFormat(HabitFormat* stage) = 0;
    // The stage awards a card: `frame` from the stage's card sheet (never null), and
    // `number`, handed on unchanged to the game scene's item-card popup.
    virtual void cardFormat(engine::SpriteFrame* frame, int number) = 0;
};
