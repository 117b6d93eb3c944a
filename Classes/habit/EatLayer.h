// The eating stage, the third of the habit scene. Six foods stand on a table before
// the character; a touch on a food puts a spoonful of it on a spoon that follows the
// finger, and the spoon brought to the mouth is one bite. Three bites finish a food:
// it leaves the table and its card is awarded with the food's card number (0 to 31).
// The sixth finished food makes the character cheer, and the stage reports its end
// five seconds later. The foods are drawn at creation: one of each of categories 1,
// 2 and 4 and three different ones of category 3.
//
// Ownership: a layer in its holder, owned by the scene graph; every node pointer
// below is the scene graph's. `delegate` (the habit scene) is not owned.
//
// How it fails: `createLayer` returns null when the layer cannot be initialised; a
// missing picture, frame or skeleton leaves that piece empty with a log line (a food
// without a card frame awards no card). Main thread only.
#pragma once

#include "habit/HabitFormat.h"

#include "engine/base/Types.h"

#include <string>

namespace engine {
class Layer;
class Sprite;
class SkeletonAnimation;
class Touch;
class Event;
} // namespace engine

class EatLayer : public HabitFormat {
public:
    static constexpr int kSlots = 6;
    static constexpr int kBitesPerFood = 3;
    // States of `gameState`.
    enum State { kWaiting = 0, kPlaying = 1 };

    static EatLayer* createLayer(const std::string& path);
    bool initLayer(const std::string& path) override;

    // Loads the sheets and builds the background, the table, the plates, the foods and the spoon.
    void initEnvironment() override;
    // Resets the meal, draws new foods and makes the character afresh.
    void initGame() override;
    // Draws the six foods and names their frames; makes fresh spoon sprites.
    void initImageData();
    void startGame() override;
    void update(float dt) override;

    void putFoodOnSpoon(int slot);
    // Empties the spoon; does nothing while it is empty.
    void removeFoodFromSpoon();
    // One bite from the slot's food; the third finishes it.
    void eatFood(int slot);

    // The food number a slot's category draws from, and what that food is called
    // and paid: frame names of the item and card sheets and the card number.
    struct Food {
        std::string plate;
        std::string food;
        std::string spoon;
        std::string card;
        int cardNumber = 0;
    };
    static int categoryOfSlot(int slot);
    // Null-free: a number outside the category's range gives empty names.
    static Food foodOf(int category, int number);
    // The frame of the food after `bites` bites (1 or 2).
    static std::string bittenFrameName(int category, int number, int bites);

    bool allEaten = false;
    bool foodPresent[kSlots] = {};
    int biteCount[kSlots] = {};
    int foodNumber[kSlots] = {};
    int foodOnSpoon = -1;
    std::string skeletonName;
    engine::Vec2 skeletonPosition;
    std::string plateFrameName[kSlots];
    std::string foodFrameName[kSlots];
    std::string spoonFrameName[kSlots];
    engine::Sprite* background = nullptr;
    engine::SkeletonAnimation* skeleton = nullptr;
    engine::Sprite* table = nullptr;
    engine::Sprite* plates[kSlots] = {};
    engine::Sprite* foods[kSlots] = {};
    engine::Layer* spoonLayer = nullptr;
    engine::Sprite* spoons[kSlots] = {};

protected:
    ~EatLayer() override = default;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

private:
    void finishMeal();
};
