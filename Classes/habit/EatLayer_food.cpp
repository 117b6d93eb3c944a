// The eating stage's menu: which category each slot serves, what every food of a
// category is called on the item and card sheets, and the draw of the six foods.
#include "habit/EatLayer.h"

#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

#include <cstdio>
#include <cstdlib>

using namespace engine;

namespace {

// Slot -> category, in slot order.
constexpr int kSlotCategory[EatLayer::kSlots] = {1, 2, 3, 3, 3, 4};
// Foods per category (categories 1 to 4).
constexpr int kFoodsPerCategory[] = {3, 4, 20, 5};

// Categories 1, 2 and 4 name their plates, foods and spoons one by one; the card
// number runs on through the categories.
struct NamedFood {
    const char* plate;
    const char* food;
    const char* spoon;
    int cardNumber;
};
const NamedFood kCategory1[] = {
    {"01-4.png", "01-1.png", "spoon01-1.png", 0},
    {"01-5.png", "01-2.png", "spoon01-2.png", 1},
    {"01-6.png", "01-3.png", "spoon01-3.png", 2},
};
// Foods 0 and 2 share a plate.
const NamedFood kCategory2[] = {
    {"02-5.png", "02-1.png", "spoon02-1.png", 3},
    {"02-6.png", "02-2.png", "spoon02-2.png", 4},
    {"02-5.png", "02-3.png", "spoon02-3.png", 5},
    {"02-7.png", "02-4.png", "spoon02-4.png", 6},
};
const NamedFood kCategory4[] = {
    {"04-6.png", "04-1.png", "spoon04-1.png", 27},  {"04-7.png", "04-2.png", "spoon04-2.png", 28},
    {"04-8.png", "04-3.png", "spoon04-3.png", 29},  {"04-9.png", "04-4.png", "spoon04-4.png", 30},
    {"04-10.png", "04-5.png", "spoon04-5.png", 31},
};
// Category 3 is numbered: food "03-%d.png", spoon "spoon03-%d.png" with n + 1, card
// number 7 + n, and the plate "03-%d.png" with this list's entry for n.
const char* const kCategory3Food = "03-%d.png";
const char* const kCategory3Spoon = "spoon03-%d.png";
const char* const kCategory3Plate = "03-%d.png";
constexpr int kCategory3Plates[20] = {21, 23, 22, 24, 24, 22, 23, 25, 21, 23,
                                      21, 22, 23, 23, 21, 22, 24, 22, 21, 24};
constexpr int kCategory3FirstCard = 7;

// By category: the bitten food "0C-%d_%d.png" with n + 1 and the bites, and the
// card picture "0C-%dc.png" with n + 1.
const char* const kBittenFormat = "%02d-%d_%d.png";
const char* const kCardFormat = "%02d-%dc.png";

const char* const kSkeletonStem = "6_";
const Vec2 kSkeletonPlace(514.5f, 256.5f); // y from the top

std::string formatted(const char* format, int a, int b = 0, int c = 0)
{
    char name[64];
    std::snprintf(name, sizeof name, format, a, b, c);
    return name;
}

} // namespace

int EatLayer::categoryOfSlot(int slot)
{
    return slot >= 0 && slot < kSlots ? kSlotCategory[slot] : 0;
}

EatLayer::Food EatLayer::foodOf(int category, int number)
{
    Food food;
    if (category < 1 || category > 4 || number < 0 || number >= kFoodsPerCategory[category - 1]) {
        return food;
    }
    if (category == 3) {
        food.plate = formatted(kCategory3Plate, kCategory3Plates[number]);
        food.food = formatted(kCategory3Food, number + 1);
        food.spoon = formatted(kCategory3Spoon, number + 1);
        food.cardNumber = kCategory3FirstCard + number;
    } else {
        const NamedFood* named = category == 1 ? kCategory1 : category == 2 ? kCategory2 : kCategory4;
        food.plate = named[number].plate;
        food.food = named[number].food;
        food.spoon = named[number].spoon;
        food.cardNumber = named[number].cardNumber;
    }
    food.card = formatted(kCardFormat, category, number + 1);
    return food;
}

std::string EatLayer::bittenFrameName(int category, int number, int bites)
{
    return formatted(kBittenFormat, category, number + 1, bites);
}

void EatLayer::initImageData()
{
    skeletonName = resourcePath + kSkeletonStem;
    skeletonPosition = fromTop(kSkeletonPlace);

    // In slot order; the three foods of category 3 are drawn again until they differ.
    for (int slot = 0; slot < kSlots; ++slot) {
        const int category = kSlotCategory[slot];
        int number = rand() % kFoodsPerCategory[category - 1];
        if (category == 3) {
            for (int earlier = 0; earlier < slot; ++earlier) {
                if (kSlotCategory[earlier] == 3 && foodNumber[earlier] == number) {
                    number = rand() % kFoodsPerCategory[category - 1];
                    earlier = -1; // start the comparison again with the new number
                }
            }
        }
        foodNumber[slot] = number;
        const Food food = foodOf(category, number);
        plateFrameName[slot] = food.plate;
        foodFrameName[slot] = food.food;
        spoonFrameName[slot] = food.spoon;
    }

    for (int slot = 0; slot < kSlots; ++slot) {
        if (spoons[slot]) {
            spoons[slot]->removeFromParentAndCleanup(true);
        }
        spoons[slot] = Sprite::create();
        spoons[slot]->setPosition(Vec2::ZERO);
        spoons[slot]->setVisible(false);
        spoonLayer->addChild(spoons[slot]);
    }
    spoonLayer->setVisible(false);
}
