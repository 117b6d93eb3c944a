/*
 * Runs a ToastBox inside a scene that the test steps frame by frame, and checks its layout, button
 * labels, touch handling, sound and the reporting of presses. The fixture first puts a
 * touch-claiming layer into the scene, so a touch that gets past the dialog shows up as a count.
 * show() then adds the dialog above that layer and runs one frame before a test reads nodes or
 * taps. Expected sizes come from labels measured with the same font, so they follow the font file.
 * The fixture's own reference keeps the dialog readable after a press has taken it out of the
 * scene.
 */
#include "app/ToastBox.h"
#include "app/Util.h"
#include "support/game/GameDriver.h"

#include "engine/audio/AudioLog.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace engine;
using testing_support::GameDriver;

namespace {

const char* const kFont = "common/font/wesoka.ttf";
// The three messages stand for the three layout outcomes: under the minimum panel width, wide
// enough to stretch a one-button panel, and long enough to wrap. TheCasesCoverTheSizeRules checks
// that the font really measures them so.
const std::string kShort = "Quit the game?";
const std::string kMedium = "A new version is ready. Please update now to play.";
const std::string kLong =
    "A new version of the story is ready for you. Please update the app now so that you "
    "can keep playing every stage of the day with all the new pictures.";
const Size kButtonSize(200, 72); // the button picture of the asset pack
const Color4B kTextColor(72, 42, 20, 255);

// The width the message takes at the dialog's size when nothing wraps it.
float measured(const std::string& text, float size)
{
    // A label that cannot be made gives 0, which the size test turns into a failure with ASSERT_GT
    // instead of comparing against a meaningless width.
    Label* label = Label::createWithTTF(text, kFont, size);
    return label ? label->getContentSize().width : 0.0f;
}

class ToastBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Scene* scene = Scene::create();
        // What lies beneath the dialog: it claims every touch that reaches it.
        Layer* beneath = Layer::create();
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        // Returning true claims the touch, and with swallowing on nothing further down would get
        // it. The count goes up once for each touch that begins here, whatever happens to it
        // later.
        listener->onTouchBegan = [this](Touch*, Event*) {
            ++touchesBeneath;
            return true;
        };
        beneath->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, beneath);
        scene->addChild(beneath);
        driver.runScene(scene);
    }

    // Shows a dialog that records its presses and is kept alive by the test.
    ToastBox* show(const std::string& message, const std::string& button0, const std::string& button1,
                   bool popIn = false, bool withCallback = true)
    {
        // The callback writes into the fixture, so the dialog must not report a press after the
        // fixture is gone.
        ToastBox::ButtonCallback record = [this](ToastBox* pressed, int index) {
            presses.emplace_back(pressed, index);
        };
        // Without a callback an empty function is passed, which leaves the delegate as the
        // receiver. A second call to show() in one test replaces the reference held in box, so the
        // earlier dialog is no longer kept alive here.
        box = new ToastBox(withCallback ? record : nullptr, message, button0, button1, popIn);
        driver.runningScene()->addChild(box.get(), 10);
        // One frame runs before the caller looks, so a pop-in has already started by the time
        // show() returns.
        driver.step();
        return box.get();
    }

    Node* panel() const { return box->getChildByTag(ToastBox::kPanelTag); }
    Label* message() const { return dynamic_cast<Label*>(panel()->getChildByTag(ToastBox::kMessageTag)); }
    // Gives null when the panel has no menu or the menu has no item with this tag; the size test
    // uses that to prove that a one-button dialog has no second button.
    MenuItemImage* button(int tag) const
    {
        Node* menu = panel()->getChildByTag(ToastBox::kButtonMenuTag);
        return menu ? dynamic_cast<MenuItemImage*>(menu->getChildByTag(tag)) : nullptr;
    }
    // The button's position counts from the menu, but the conversion goes through the panel, so
    // the result is right only while the menu sits unscaled at the panel's origin. The button must
    // exist, since the pointer is used unchecked.
    Vec2 onScreen(int tag) const { return panel()->convertToWorldSpace(button(tag)->getPosition()); }
    // The label a button state carries.
    static Label* labelOf(Node* image)
    {
        // Exactly one child is required, so a state with a second label, or with none, gives null
        // and fails the caller's assertion.
        return image && image->getChildrenCount() == 1 ? dynamic_cast<Label*>(image->getChildren()[0])
                                                       : nullptr;
    }
    std::vector<std::string> sounds() const
    {
        std::vector<std::string> files;
        for (const AudioLogEntry& entry : driver.audioLog()) {
            // Other logged audio operations are dropped, so callers can compare the whole list
            // with the files they expect to have been played.
            if (entry.op == AudioOp::Play) {
                files.push_back(entry.file);
            }
        }
        return files;
    }

    // Declared first and therefore destroyed last: box lets go of its dialog while the driver
    // still exists.
    GameDriver driver;
    RefPtr<ToastBox> box;
    int touchesBeneath = 0;
    // The pointers are kept for comparison only and hold no reference to the dialog.
    std::vector<std::pair<ToastBox*, int>> presses;
};

struct SizeCase {
    const char* name;
    const std::string* message;
    bool twoButtons;
};

class ToastBoxSizeTest : public ToastBoxTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ToastBoxSizeTest, ThePanelFitsTheMeasuredMessageAndTheButtons)
{
    const SizeCase& c = GetParam();
    show(*c.message, "Yes", c.twoButtons ? "No" : "");
    const float natural = measured(*c.message, ToastBox::kMessageFontSize);
    ASSERT_GT(natural, 0.0f);
    Label* text = message();
    ASSERT_NE(text, nullptr);
    // The limit itself does not wrap: a message exactly 600 wide stays on one line at its natural
    // width. Above it the width is fixed at 600 and the height of 0 leaves the label free to grow
    // with its lines.
    if (natural > 600) {
        EXPECT_EQ(text->getDimensions(), Size(600, 0));
        EXPECT_GT(text->getStringNumLines(), 1);
        EXPECT_FLOAT_EQ(text->getContentSize().width, 600);
    } else {
        EXPECT_EQ(text->getDimensions(), Size::ZERO);
        EXPECT_EQ(text->getStringNumLines(), 1);
        EXPECT_FLOAT_EQ(text->getContentSize().width, natural);
    }
    EXPECT_EQ(text->getTextColor(), kTextColor);
    EXPECT_EQ(text->getHorizontalAlignment(), TextHAlignment::CENTER);

    const Size textSize = text->getContentSize();
    const float minimum = c.twoButtons ? 512.0f : 450.0f;
    // The wider of the minimum and the text plus 60 wins. A wrapped text gives 600 + 60 = 660,
    // above both minimums, while a one-button panel stays at 450 for any text up to 390 wide.
    const Size expected(std::max(minimum, textSize.width + 60), 131 + textSize.height);
    EXPECT_EQ(panel()->getContentSize(), expected);
    EXPECT_EQ(panel()->getPosition(), Vec2(640, 360));
    // The height is cut to a whole number. With a text 33 high the panel is 164 high, and 164 -
    // 16.5 - 30 = 117.5 becomes 117.
    EXPECT_EQ(text->getPosition(),
              Vec2(expected.width / 2,
                   static_cast<float>(static_cast<int>(expected.height - textSize.height / 2 - 30))));
    EXPECT_EQ(text->getLocalZOrder(), 2);

    const float middle = expected.width / 2;
    ASSERT_NE(button(0), nullptr);
    EXPECT_EQ(button(0)->getContentSize(), kButtonSize);
    if (c.twoButtons) {
        ASSERT_NE(button(1), nullptr);
        // Each centre lies 200 / 2 + 50 = 150 from the middle, so on a 512 wide panel the buttons
        // sit at 106 and 406, with 100 free between the pictures.
        EXPECT_EQ(button(0)->getPosition(), Vec2(middle - (kButtonSize.width / 2 + 50), 50));
        EXPECT_EQ(button(1)->getPosition(), Vec2(middle + kButtonSize.width / 2 + 50, 50));
    } else {
        EXPECT_EQ(button(1), nullptr);
        EXPECT_EQ(button(0)->getPosition(), Vec2(middle, 50));
    }
}

// The case names become part of the test names, so they must be unique and made of plain letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Messages, ToastBoxSizeTest,
    ::testing::Values(SizeCase{"ShortOneButton", &kShort, false}, SizeCase{"ShortTwoButtons", &kShort, true},
                      SizeCase{"MediumOneButton", &kMedium, false}, SizeCase{"LongTwoButtons", &kLong, true}),
    [](const ::testing::TestParamInfo<SizeCase>& paramInfo) { return paramInfo.param.name; });

// Guards the size cases against a change of font. With other glyph widths the size test could
// still pass while one of its branches was never entered.
TEST_F(ToastBoxTest, TheCasesCoverTheSizeRules)
{
    // The medium message must widen a one-button panel without wrapping, the long one wrap.
    EXPECT_LT(measured(kShort, ToastBox::kMessageFontSize) + 60, 450.0f);
    // Together with the next check this keeps the medium message between 390 and 600 wide: it
    // stretches the 450 panel but stays on one line.
    EXPECT_GT(measured(kMedium, ToastBox::kMessageFontSize) + 60, 450.0f);
    EXPECT_LE(measured(kMedium, ToastBox::kMessageFontSize), 600.0f);
    EXPECT_GT(measured(kLong, ToastBox::kMessageFontSize), 600.0f);
}

TEST_F(ToastBoxTest, PressedPicturesGrowAboutTheCentreOnTheLeftAndFromTheCornerOnTheRight)
{
    show(kShort, "Yes", "No");
    Node* left = button(0)->getSelectedImage();
    Node* right = button(1)->getSelectedImage();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_FLOAT_EQ(left->getScale(), 1.05f);
    EXPECT_FLOAT_EQ(right->getScale(), 1.05f);
    // At 1.05 a picture 200 wide gains 10, so moving it back by 0.025 * 200 = 5 spreads the growth
    // evenly to both sides; for the height of 72 the shift is 1.8. The right picture has no shift
    // and grows from its origin.
    EXPECT_NEAR(left->getPosition().x, -0.025f * kButtonSize.width, 1e-4);
    EXPECT_NEAR(left->getPosition().y, -0.025f * kButtonSize.height, 1e-4);
    EXPECT_EQ(right->getPosition(), Vec2::ZERO);
    EXPECT_FLOAT_EQ(button(0)->getNormalImage()->getScale(), 1.0f);
}

struct LabelCase {
    const char* name;
    std::string text;
};

class ToastBoxLabelTest : public ToastBoxTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(ToastBoxLabelTest, EachStateCarriesItsOwnLabelFittedToTheButton)
{
    const std::string& text = GetParam().text;
    show(kShort, text, "");
    const float natural = measured(text, 23);
    // The text may take the button's width less 20, which is 180. A label measuring 300 at size 23
    // gets 23 * 180 / 300 = 13.8, cut to 13; one that already fits keeps 23, because the factor is
    // capped at 1.
    const int expectedSize = static_cast<int>(23 * std::min((kButtonSize.width - 20) / natural, 1.0f));
    Label* normal = labelOf(button(0)->getNormalImage());
    Label* pressed = labelOf(button(0)->getSelectedImage());
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(pressed, nullptr);
    // A node has one parent at a time, so the normal and pressed pictures cannot share a label.
    EXPECT_NE(normal, pressed);
    for (Label* label : {normal, pressed}) {
        EXPECT_EQ(label->getString(), text);
        EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, static_cast<float>(expectedSize));
        EXPECT_LE(label->getContentSize().width, kButtonSize.width - 20);
        EXPECT_EQ(label->getPosition(), Vec2(kButtonSize.width / 2, kButtonSize.height / 2));
        EXPECT_EQ(label->getTextColor(), kTextColor);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ToastBoxLabelTest,
    ::testing::Values(LabelCase{"ShortKeepsItsSize", "OK"},
                      LabelCase{"LongShrinks", "Update the app right now"},
                      LabelCase{"VeryLongShrinksMore", "Please go to the store and update"}),
    [](const ::testing::TestParamInfo<LabelCase>& paramInfo) { return paramInfo.param.name; });

// Makes sure that the label cases reach both sides of the fitting rule with the present font: one
// text that fits as it is and one that has to shrink.
TEST_F(ToastBoxTest, TheLabelCasesCoverShrinking)
{
    EXPECT_LE(measured("OK", 23), kButtonSize.width - 20);
    EXPECT_GT(measured("Update the app right now", 23), kButtonSize.width - 20);
}

struct PressCase {
    const char* name;
    bool twoButtons;
    // Serves both as the tag of the button to tap and as the index the callback must report.
    int pressed;
};

class ToastBoxPressTest : public ToastBoxTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ToastBoxPressTest, APressClicksReportsTheButtonAndRemovesTheDialog)
{
    const PressCase& c = GetParam();
    show(kShort, "Yes", c.twoButtons ? "No" : "");
    driver.tap(onScreen(c.pressed));
    // Fatal on purpose, because the next lines index into the list. A size of exactly 1 also rules
    // out a press reported twice.
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].first, box.get());
    EXPECT_EQ(presses[0].second, c.pressed);
    // Comparing the whole list shows that the click was played once and that nothing else was.
    EXPECT_EQ(sounds(), std::vector<std::string>{"sound/ui_base_2.mp3"});
    EXPECT_EQ(box->getParent(), nullptr);
    EXPECT_EQ(box->getReferenceCount(), 1u); // only the test holds it now
    EXPECT_EQ(touchesBeneath, 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ToastBoxPressTest,
                         ::testing::Values(PressCase{"OnlyButton", false, 0},
                                           PressCase{"LeftButton", true, 0},
                                           PressCase{"RightButton", true, 1}),
                         [](const ::testing::TestParamInfo<PressCase>& paramInfo) {
                             return paramInfo.param.name;
                         });

TEST_F(ToastBoxTest, TouchesOutsideTheButtonsDoNothingAndNeverReachTheSceneBeneath)
{
    show(kShort, "Yes", "No");
    const Vec2 centre(640, 360);
    // Two places near the screen corners, one on the panel itself just above its centre, and one
    // in the gap between the two buttons.
    const Vec2 outside[] = {Vec2(10, 10), Vec2(1270, 710), centre + Vec2(0, 30),
                            (onScreen(0) + onScreen(1)) / 2};
    for (const Vec2& place : outside) {
        driver.tap(place);
    }
    // Several fingers down at once on the dim area.
    for (int id = 0; id < 4; ++id) {
        // All four fingers go down before the first is lifted. Their x runs from 100 to 250, left
        // of the panel, whose edge is at 640 - 256 = 384.
        driver.touchBegan(Vec2(100.0f + 50 * id, 100), id);
    }
    for (int id = 0; id < 4; ++id) {
        driver.touchEnded(Vec2(100.0f + 50 * id, 100), id);
    }
    EXPECT_EQ(touchesBeneath, 0);
    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(sounds().empty());
    EXPECT_NE(box->getParent(), nullptr);

    // Once the owner takes it away the scene beneath is touchable again, and no press is reported.
    box->removeFromParentAndCleanup(true);
    driver.tap(Vec2(10, 10));
    // A count of exactly 1 shows that the layer really does hear touches, so the earlier zero was
    // the dialog's doing.
    EXPECT_EQ(touchesBeneath, 1);
    EXPECT_TRUE(presses.empty());
}

TEST_F(ToastBoxTest, WithSoundOffThePressIsSilent)
{
    Util::getInstance()->soundOn = false;
    show(kShort, "Yes", "No");
    driver.tap(onScreen(1));
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].second, 1);
    // Stricter than sounds(): no audio operation of any kind may have been logged.
    EXPECT_TRUE(driver.audioLog().empty());
    EXPECT_EQ(box->getParent(), nullptr);
}

class RecordingDelegate : public ToastBoxDelegate {
public:
    void clickedButtonAtIndex(ToastBox* box, int index) override { clicks.emplace_back(box, index); }
    std::vector<std::pair<ToastBox*, int>> clicks;
};

// Two dialogs are shown in turn. The first has only a delegate, which must hear the press; the
// second has both, and there the callback takes the press and the delegate hears nothing.
TEST_F(ToastBoxTest, TheDelegateHearsThePressOnlyWhenNoCallbackIsSet)
{
    RecordingDelegate delegate;
    show(kShort, "Yes", "No", false, false);
    EXPECT_EQ(box->delegate, nullptr);
    // The dialog is handed a plain pointer to a local object, so the tap has to come while that
    // object is still in scope.
    box->delegate = &delegate;
    driver.tap(onScreen(0));
    ASSERT_EQ(delegate.clicks.size(), 1u);
    EXPECT_EQ(delegate.clicks[0].first, box.get());
    EXPECT_EQ(delegate.clicks[0].second, 0);
    EXPECT_EQ(box->getParent(), nullptr);

    RecordingDelegate unused;
    show(kShort, "Yes", "No");
    box->delegate = &unused;
    driver.tap(onScreen(1));
    EXPECT_TRUE(unused.clicks.empty());
    // One entry in all: the first dialog had no callback and so could not add to this list.
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].second, 1);
}

TEST_F(ToastBoxTest, ACallbackThatRemovesTheDialogItselfIsSafe)
{
    // Kept in a plain pointer instead of box, so the test adds no reference that would hold the
    // dialog through its own callback.
    ToastBox* shown = ToastBox::create([](ToastBox* b, int) { b->removeFromParentAndCleanup(true); }, kShort,
                                       "Yes", "", false);
    driver.runningScene()->addChild(shown);
    driver.step();
    // (225, 50) is where the only button sits on a panel of the minimum width, 450 / 2 across. It
    // is worked out before the tap because the dialog may be gone afterwards.
    const Vec2 place = shown->getChildByTag(ToastBox::kPanelTag)->convertToWorldSpace(Vec2(225, 50));
    driver.tap(place);
    driver.step();
    EXPECT_EQ(driver.runningScene()->getChildrenCount(), 1u); // the layer beneath alone
}

TEST_F(ToastBoxTest, APopInPanelGrowsFromSevenTenthsWithAnOvershoot)
{
    show(kShort, "Yes", "", true);
    // One frame after the start the panel must still be near its starting scale.
    EXPECT_LT(panel()->getScale(), 0.8f);
    float largest = 0.0f;
    for (int f = 0; f < 18; ++f) {
        driver.step();
        // The overshoot lasts only some frames, so the peak is collected over the run; the scale
        // after the last frame must be back at exactly 1.
        largest = std::max(largest, panel()->getScale());
    }
    EXPECT_GT(largest, 1.0f);
    EXPECT_FLOAT_EQ(panel()->getScale(), 1.0f);
    // The button must answer at its final place once the panel has settled.
    driver.tap(onScreen(0));
    EXPECT_EQ(presses.size(), 1u);
}

} // namespace
