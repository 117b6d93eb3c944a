// The opening and ending pictures, their taps and the story texts on them.
#include "StoryFixture.h"

#include "app/SettingsKeys.h"
#include "minigame/PuzzleGameLayer.h"

#include "engine/audio/AudioBackend.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

#include <fstream>

using namespace engine;

namespace {

// Plays the opening and ending pictures through on simulated time and checks what the player sees,
// hears and may tap at each moment. An opening puts a picture and its text on a cover, answers a
// tap after three seconds and then fades into play; a habit ending leads to the final ending,
// whose tap starts the story again. The texts come from strings.json in resourceFolder, so tests
// using the direct type set that folder before the call. They wait on pictureEnabled, which turns
// true when a picture begins to answer.
const std::string kHabitOpeningText = "아침 해가 떴어요.\n테모와 함께 좋은 습관을 길러 봐요!";
const std::string kFinalEndingText = "오늘 하루도 테모와 함께 즐거웠어요. 내일 또 만나요!";

class OpeningTest : public StoryFixture {
protected:
    // The story has started again once the running scene's first child is a PuzzleGameLayer; no
    // scene or an empty one counts as no.
    bool showsPuzzleScene() const
    {
        Scene* scene = driver.runningScene();
        return scene && !scene->getChildren().empty() &&
               dynamic_cast<PuzzleGameLayer*>(scene->getChildren().front()) != nullptr;
    }
    // The habit ending comes at the front and the final one, laid over it later, at the back. An
    // opening's cover and fade share this z.
    std::vector<Node*> endingLayers() const { return childrenAtZ(game, 99); }
};

// The look common to opening and ending texts. Callers pass what differs: a kerning of -4 for the
// opening and -2 for the ending, and a height of 80 or, for an ending with slots, 120.
void expectPictureStyle(const Label* label, float kerning, float y)
{
    EXPECT_EQ(label->getTTFConfig().fontFilePath, "BMHANNA_11YRS_TTF.ttf");
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 45.0f);
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::CENTER);
    EXPECT_EQ(label->getTextColor(), Color4B::WHITE);
    EXPECT_EQ(label->getOutlineSize(), 2);
    EXPECT_EQ(label->getOutlineColor(), Color4B::BLACK);
    EXPECT_TRUE(label->isShadowEnabled());
    EXPECT_EQ(label->getShadowOffset(), Size(0, -2));
    EXPECT_FLOAT_EQ(label->getLineHeight(), 47.0f);
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), kerning);
    EXPECT_EQ(label->getPosition(), Vec2(512, y));
}

TEST_F(OpeningTest, TheHabitOpeningIsNotTappableForThreeSecondsThenFadesToPlay)
{
    start(10);
    Sprite* picture = Sprite::create("habit/game5_5/op.jpg");
    // Both clocks are read before the call, since the delays count from it: t0 serves the tap,
    // audioT0 the narration in the audio log.
    const double t0 = now();
    const double audioT0 = AudioBackend::time();
    game->initOpeningScene(picture, GAME_TYPE_HABIT);

    EXPECT_EQ(game->resourceFolder, "habit/game5_5/");
    EXPECT_EQ(game->openingText, kHabitOpeningText);
    ASSERT_NE(game->coverLayer, nullptr);
    EXPECT_EQ(game->coverLayer->getParent(), game);
    EXPECT_EQ(game->coverLayer->getLocalZOrder(), 99);
    EXPECT_EQ(picture->getParent(), game->coverLayer);
    EXPECT_EQ(picture->getPosition(), Vec2::ZERO);
    EXPECT_EQ(picture->getAnchorPoint(), Vec2::ANCHOR_BOTTOM_LEFT);
    EXPECT_EQ(picture->getOpacity(), 0);
    ASSERT_EQ(picture->getChildrenCount(), 1u); // the face
    Node* face = picture->getChildren().front();
    EXPECT_EQ(face->getPosition(), Vec2(286, 325));
    EXPECT_FLOAT_EQ(face->getScale(), 0.8f);
    EXPECT_FALSE(game->optionMenu->isEnabled());
    EXPECT_EQ(childrenAtZ(game, 100).size(), 1u); // the black that uncovers the picture
    EXPECT_EQ(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying(), true);
    EXPECT_TRUE(played("game_intro.mp3"));

    auto* text = dynamic_cast<Label*>(childrenAtZ(game->coverLayer, 1).front());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), kHabitOpeningText);
    expectPictureStyle(text, -4.0f, 80);
    ASSERT_EQ(text->getLines().size(), 2u);
    // The first line lies higher than the second by exactly the line height.
    EXPECT_FLOAT_EQ(text->getLines()[0].origin.y - text->getLines()[1].origin.y, 47.0f);

    driver.advance(1.0);
    driver.step();
    EXPECT_EQ(picture->getOpacity(), 255);
    EXPECT_EQ(face->getOpacity(), 255);
    driver.advance(0.5);
    EXPECT_EQ(childrenAtZ(game, 100).size(), 0u);
    const AudioLogEntry* narration = firstPlay("habit/game5_5/narr_op.mp3");
    ASSERT_NE(narration, nullptr);
    EXPECT_NEAR(narration->time - audioT0, 1.5, 1e-3);

    driver.advance(1.3); // 2.8 s: the picture does not answer yet
    driver.tap(centre());
    EXPECT_FALSE(game->pictureEnabled);
    // The node with tag 10 goes when a tap is accepted, so its presence shows that this one was
    // ignored.
    EXPECT_NE(game->coverLayer->getChildByTag(10), nullptr);
    EXPECT_FALSE(played("sound/game_base_5.mp3"));

    // About 2.82 s have passed, so 0.2 s more is enough to cross the 3 s mark. The check after it
    // allows a frame and a half, 0.025 s, either way.
    ASSERT_TRUE(driver.advanceUntil([&] { return game->pictureEnabled; }, 0.2));
    EXPECT_NEAR(now() - t0, 3.0, 1.5 / 60);
    // Taken just before the tap, because earlier stops may have been counted; only the difference
    // belongs to the tap.
    const int stopsBefore = host.count(HostBridge::Method::stopMusicJni);
    driver.tap(centre());
    EXPECT_EQ(game->coverLayer->getChildByTag(10), nullptr);
    EXPECT_TRUE(played("sound/game_base_5.mp3"));
    EXPECT_EQ(host.count(HostBridge::Method::stopMusicJni), stopsBefore + 1);
    EXPECT_TRUE(audible() == std::vector<std::string>{"game_intro.mp3"}); // the tap sound was stopped
    EXPECT_EQ(childrenAtZ(game, 99).size(), 2u);                          // the cover and the fade

    // Lets the fade run its 1.5 s. After it the cover's pointer must be null and the menu,
    // disabled since the opening began, must work again.
    driver.advance(1.5);
    EXPECT_EQ(game->gameBeginCalls, 1);
    EXPECT_EQ(game->coverLayer, nullptr);
    EXPECT_TRUE(childrenAtZ(game, 99).empty());
    EXPECT_TRUE(game->optionMenu->isEnabled());
    EXPECT_EQ(audible(), std::vector<std::string>{"sound/play0.mp3"});
}

// One stored game key, with the length of the fade into play and the music it must lead to.
struct StartFadeCase {
    const char* name;
    const char* gameKey; // null: none stored
    float fadeSeconds;
    const char* music;
};

// GoogleTest finds this by the argument's type and prints the name instead of the struct's raw
// bytes, which hold pointers.
void PrintTo(const StartFadeCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartFadeTest : public OpeningTest, public ::testing::WithParamInterface<StartFadeCase> {};

TEST_P(StartFadeTest, TheGameKeyChoosesTheStartFadeAndTheMusic)
{
    const StartFadeCase& c = GetParam();
    // Stored before start(), so the scene has it from the beginning. A null key writes nothing,
    // which leaves the setting absent and not empty.
    if (c.gameKey) {
        driver.settings()->setStringForKey(SettingsKeys::kGameKey, c.gameKey);
        driver.settings()->flush();
    }
    start();
    // The direct type works from the folder the test sets, where the habit opening puts its own.
    game->resourceFolder = "game_temo/";
    game->initOpeningScene(Sprite::create("game_temo/part1_ed.jpg"), GAME_TYPE_DIRECT);
    ASSERT_TRUE(driver.advanceUntil([&] { return game->pictureEnabled; }, 3.1));
    driver.tap(centre());
    // From the frame the tap ended in.
    const int frames = static_cast<int>(c.fadeSeconds * 60 + 0.5f);
    // 1.5 s gives 1.5 * 60 + 0.5 = 90.5, cut to 90 frames, and 3 s gives 180; the half makes the
    // cast round to the nearest. After 89 frames play has not begun, on the 90th it has.
    driver.step(frames - 1);
    EXPECT_EQ(game->gameBeginCalls, 0);
    driver.step();
    EXPECT_EQ(game->gameBeginCalls, 1);
    EXPECT_EQ(audible(), std::vector<std::string>{c.music});
}

// Only the whole key brings the long fade and its own music: one character fewer or one more gives
// the same as no key.
INSTANTIATE_TEST_SUITE_P(
    Keys, StartFadeTest,
    ::testing::Values(StartFadeCase{"absent", nullptr, 1.5f, "sound/play0.mp3"},
                      StartFadeCase{"seasonal", "christmasZilo", 3.0f, "game_temo/bgm_main.mp3"},
                      StartFadeCase{"shorter", "christmasZil", 1.5f, "sound/play0.mp3"},
                      StartFadeCase{"longer", "christmasZilo2", 1.5f, "sound/play0.mp3"}),
    [](const ::testing::TestParamInfo<StartFadeCase>& paramInfo) {
        // This becomes part of the test's name, so it must be unique and hold only letters, digits
        // and underscores.
        return std::string(paramInfo.param.name);
    });

TEST_F(OpeningTest, TheHabitEndingLeadsToTheFinalEndingWhoseTapStartsTheStoryAgain)
{
    start(10);
    game->resourceFolder = "habit/game5_5/";
    // A null picture leaves no layer at z 99, so the habit ending below is the only one there.
    game->initOpeningScene(nullptr, GAME_TYPE_DIRECT); // reads the habit texts
    Sprite* picture = Sprite::create("habit/game5_5/ed.jpg");
    const double audioT0 = AudioBackend::time();
    game->initEndingScene(picture, GAME_TYPE_HABIT_END);

    EXPECT_TRUE(game->stageOver);
    EXPECT_FALSE(game->optionMenu->isEnabled());
    EXPECT_TRUE(played("sound/game_base_4.mp3"));
    EXPECT_EQ(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying(), true);
    EXPECT_TRUE(played("sound/end_2.mp3"));
    ASSERT_EQ(endingLayers().size(), 1u);
    Node* habitEnding = endingLayers().front();
    EXPECT_EQ(habitEnding->getOpacity(), 255);
    EXPECT_EQ(picture->getParent(), habitEnding);
    EXPECT_EQ(picture->getPosition(), centre());
    EXPECT_EQ(picture->getOpacity(), 0);
    auto* text = dynamic_cast<Label*>(habitEnding->getChildByTag(2));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getLocalZOrder(), 1);
    EXPECT_EQ(text->getString(), game->endingText);
    expectPictureStyle(text, -2.0f, 120); // the scene has slots

    driver.advance(1.5);
    driver.step(); // started between frames: time counts from the frame after the next
    const AudioLogEntry* narration = firstPlay("habit/game5_5/narr_ed.mp3");
    ASSERT_NE(narration, nullptr);
    EXPECT_NEAR(narration->time - audioT0, 1.5, 1e-3);
    EXPECT_EQ(picture->getOpacity(), 255);

    ASSERT_TRUE(driver.advanceUntil([&] { return game->pictureEnabled; }, 1.6));
    driver.tap(centre());
    EXPECT_TRUE(game->finalEndingShown);
    // The accepted tap has moved the folder on to the final ending's, and the ending text has
    // changed with it. The habit ending stays beneath, hence two layers.
    EXPECT_EQ(game->resourceFolder, "game_temo/");
    EXPECT_EQ(game->endingText, kFinalEndingText);
    ASSERT_EQ(endingLayers().size(), 2u);
    Node* finalEnding = endingLayers().back();
    auto* finalText = dynamic_cast<Label*>(finalEnding->getChildByTag(2));
    ASSERT_NE(finalText, nullptr);
    EXPECT_EQ(finalText->getString(), kFinalEndingText);
    EXPECT_EQ(audible(), std::vector<std::string>{"sound/end.mp3"});

    // Within its first 3 s the final ending does not answer; the tap reaches the habit
    // ending beneath it, which has done its part.
    driver.advance(1.0);
    driver.tap(centre());
    EXPECT_EQ(endingLayers().size(), 2u);
    EXPECT_FALSE(showsPuzzleScene());

    // With the 1.0 s before, this completes the final ending's 3 s, so the next tap counts.
    driver.advance(2.0);
    EXPECT_NE(firstPlay("game_temo/narr_ed.mp3"), nullptr);
    driver.tap(centre());
    // The change of scene is looked for one frame after the tap.
    driver.step();
    EXPECT_TRUE(showsPuzzleScene());
}

TEST_F(OpeningTest, OnlyTheMiddleHalfOfAnEndingAnswersATap)
{
    start(0);
    game->resourceFolder = "game_temo/";
    game->initEndingScene(Sprite::create("game_temo/part1_ed.jpg"), GAME_TYPE_STORY_END);
    // Without slots the text sits lower.
    EXPECT_EQ(endingLayers().front()->getChildByTag(2)->getPosition(), Vec2(512, 80));
    ASSERT_TRUE(driver.advanceUntil([&] { return game->pictureEnabled; }, 3.1));

    // Four taps lie just outside one bound each, the fifth near the corner. With the accepted tap
    // at (258, 155) they place the left bound between x = 254 and 258 and the lower one between y
    // = 151 and 155. One ending serves them all, since none of them may close it.
    for (const Vec2& edge : {Vec2(254, 307), Vec2(770, 307), Vec2(512, 151), Vec2(512, 463), Vec2(20, 20)}) {
        driver.tap(edge);
        driver.step();
        EXPECT_FALSE(showsPuzzleScene()) << edge.x << ", " << edge.y;
    }
    driver.tap(Vec2(258, 155));
    driver.step();
    EXPECT_TRUE(showsPuzzleScene());
}

TEST_F(OpeningTest, AnyOtherEndingTypeLeavesThroughTheExit)
{
    start();
    // GAME_TYPE_DIRECT is no ending type, so the callback must put the exit at z 1000 instead of
    // showing a final ending or starting the story again.
    game->menuEndCallback(nullptr, GAME_TYPE_DIRECT);
    EXPECT_EQ(childrenAtZ(game, 1000).size(), 1u);
}

// What strings.json holds and what both texts must be once an opening has read it; logged tells
// whether a log line naming the file is expected.
struct TextsCase {
    const char* name;
    const char* content; // null: no file
    const char* opening;
    const char* ending;
    bool logged;
};

void PrintTo(const TextsCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoryTextsTest : public OpeningTest, public ::testing::WithParamInterface<TextsCase> {};

TEST_P(StoryTextsTest, StoryTextsFollowTheFileOrStayAsTheyWere)
{
    const TextsCase& c = GetParam();
    const std::string folder = driver.writablePath() + "texts/";
    FileUtils::getInstance()->createDirectory(folder);
    // Null leaves the file out, while an empty string makes a file without content. The temporary
    // stream closes it before the scene reads it.
    if (c.content) {
        std::ofstream(folder + "strings.json") << c.content;
    }
    start();
    game->resourceFolder = folder;
    // Set after start() and before the opening, so that a text left alone can be told from one set
    // to empty.
    game->openingText = "old opening";
    game->endingText = "old ending";
    // Drops what start() logged, so that only the opening's own lines count.
    driver.clearLog();
    game->initOpeningScene(nullptr, GAME_TYPE_DIRECT);
    EXPECT_EQ(game->openingText, c.opening);
    EXPECT_EQ(game->endingText, c.ending);
    EXPECT_EQ(driver.logContains("TextResource: '" + folder + "strings.json'"), c.logged);
}

// A valid object sets both texts; a key that is absent or holds no string gives an empty text,
// without a log line. Where the content is no JSON object, or there is no file, both texts stay
// and the file is logged. In the raw string \n is JSON's escape, which parsing turns into the
// expected line break.
INSTANTIATE_TEST_SUITE_P(
    Files, StoryTextsTest,
    ::testing::Values(TextsCase{"both", R"({"opText": "first\nsecond", "edText": "end", "x": 1})",
                                "first\nsecond", "end", false},
                      TextsCase{"notStrings", R"({"opText": 7, "edText": null})", "", "", false},
                      TextsCase{"missing", R"({})", "", "", false},
                      TextsCase{"notJson", "opText: hello", "old opening", "old ending", true},
                      TextsCase{"notObject", R"(["opText", "edText"])", "old opening", "old ending", true},
                      TextsCase{"empty", "", "old opening", "old ending", true},
                      TextsCase{"noFile", nullptr, "old opening", "old ending", true}),
    [](const ::testing::TestParamInfo<TextsCase>& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
