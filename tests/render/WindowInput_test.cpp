// The window's mouse and keys reach the game as finger 0 and the back key, in design
// coordinates of the frame; the desktop's own keys and the focus come back as commands.
// (The window's letterbox is tested on a real window, in tests/window.)
#include "desktop/EventLog.h"
#include "desktop/WindowInput.h"
#include "support/TestDriver.h"

#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Makes SDL events by hand and gives them to a WindowInput that has no window, then looks at both
// ways out of it. What concerns the desktop comes back at once as the command handle() returns;
// what concerns the game arrives at the scene's listeners, which write it as text into seen.
// feed() hands over its events first and then runs one frame, so seen is compared only after a
// frame. Where single commands matter, the tests call handle() directly.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event mouseMotion(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event key(Uint32 type, SDL_Keycode code, Uint16 mod = KMOD_NONE)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = code;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event windowEvent(Uint8 what, int w = 0, int h = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.data1 = w;
    event.window.data2 = h;
    return event;
}

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director* director = Director::getInstance();
        director->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
        // Each window point is two design units, and design y counts up from the bottom edge:
        // window y 70 becomes (360 - 70) * 2 = 580.
        director->setFrameSize(640, 360);
        Scene* scene = Scene::create();
        driver.runScene(scene);
        auto* touches = EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [this](Touch* t, Event*) {
            record("began", t);
            // Claims the touch, so that its later phases come to the callbacks below.
            return true;
        };
        touches->onTouchMoved = [this](Touch* t, Event*) { record("moved", t); };
        touches->onTouchEnded = [this](Touch* t, Event*) { record("ended", t); };
        touches->onTouchCancelled = [this](Touch* t, Event*) { record("cancelled", t); };
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, scene);
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](EventKeyboard::KeyCode code, Event*) {
            // Any key but back leaves a trace too, so one that slips through to the game spoils
            // the expected list.
            seen.push_back(code == EventKeyboard::KeyCode::KEY_BACK ? "back down" : "other key");
        };
        keys->onKeyReleased = [this](EventKeyboard::KeyCode code, Event*) {
            seen.push_back(code == EventKeyboard::KeyCode::KEY_BACK ? "back up" : "other key");
        };
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    }

    // Writes a touch as phase, finger and whole design units, such as "began 0 200,600"; the casts
    // drop any fraction.
    void record(const char* phase, Touch* touch)
    {
        seen.push_back(std::string(phase) + " " + std::to_string(touch->getId()) + " " +
                       std::to_string(static_cast<int>(touch->getLocation().x)) + "," +
                       std::to_string(static_cast<int>(touch->getLocation().y)));
    }

    // Hands the events over, then runs the frame that delivers them; the commands they gave.
    std::vector<desktop::WindowCommand> feed(const std::vector<SDL_Event>& events)
    {
        std::vector<desktop::WindowCommand> commands;
        for (const SDL_Event& event : events) {
            const desktop::WindowCommand command = input.handle(event);
            // Close ends the run, so it is a failure in a feed; the test of SDL_QUIT calls
            // handle() itself.
            EXPECT_NE(command, desktop::WindowCommand::Close);
            if (command != desktop::WindowCommand::None) {
                commands.push_back(command);
            }
        }
        driver.step();
        return commands;
    }

    testing_support::TestDriver driver;
    // Must stay above input, which is given its address: it is then built before input and
    // destroyed after it.
    desktop::EventLog log; // not opened: the input's log lines go nowhere
    // Without a window, window points are frame points.
    desktop::WindowInput input{&log, nullptr};
    std::vector<std::string> seen;
};

} // namespace

TEST_F(WindowInputTest, TheLeftButtonIsFingerZeroInDesignCoordinates)
{
    // A 640 x 360 window over a 1280 x 720 design: window (100, 60) is design (200, 600).
    feed({mouseMotion(5, 5), mouseButton(SDL_MOUSEBUTTONDOWN, 100, 60)});
    // The right button neither ends the press nor starts another. Only the motion shows, (110, 70)
    // as (220, 580).
    feed({mouseMotion(110, 70), mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT)});
    // (120, 80) is (240, 560). Motion without a press, here and in the first feed, gives the game
    // nothing.
    feed({mouseButton(SDL_MOUSEBUTTONUP, 120, 80), mouseMotion(300, 300)});
    const std::vector<std::string> expected = {"began 0 200,600", "moved 0 220,580", "ended 0 240,560"};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(input.isPressed());
}

TEST_F(WindowInputTest, AResizeLeavesTheFrameAloneAndALostFocusCancelsThePress)
{
    // The resize comes before the press: had the frame followed it to 1280 x 720, window (100, 60)
    // would be design (100, 660) and not (200, 600).
    feed({windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 720), mouseButton(SDL_MOUSEBUTTONDOWN, 100, 60)});
    EXPECT_EQ(Director::getInstance()->getFrameSize(), Size(640, 360))
        << "the game's view never sees a resize";
    const auto commands = feed({windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "began 0 200,600");
    // rfind from position 0 finds the text only at the very start; where the cancelled touch lies
    // is left open.
    EXPECT_EQ(seen[1].rfind("cancelled 0 ", 0), 0u) << seen[1];
    EXPECT_FALSE(input.isPressed());
    EXPECT_EQ(commands, std::vector<desktop::WindowCommand>{desktop::WindowCommand::FocusLost});
}

TEST_F(WindowInputTest, TheDesktopsKeysAndTheFocusAreCommandsTheGameNeverSees)
{
    using desktop::WindowCommand;
    // Modifiers decide as much as keys: Return needs Alt to toggle the full screen, while M mutes
    // only without it. Minimising counts as losing the focus and restoring as gaining it.
    const struct {
        SDL_Event event;
        WindowCommand command;
    } cases[] = {
        {key(SDL_KEYDOWN, SDLK_F11), WindowCommand::ToggleFullscreen},
        {key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT), WindowCommand::ToggleFullscreen},
        {key(SDL_KEYDOWN, SDLK_RETURN), WindowCommand::None},
        {key(SDL_KEYDOWN, SDLK_F12), WindowCommand::Screenshot},
        {key(SDL_KEYDOWN, SDLK_F3), WindowCommand::ToggleOverlay},
        {key(SDL_KEYDOWN, SDLK_m), WindowCommand::ToggleMute},
        {key(SDL_KEYDOWN, SDLK_m, KMOD_RALT), WindowCommand::None},
        {key(SDL_KEYUP, SDLK_m), WindowCommand::None},
        {windowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowCommand::FocusLost},
        {windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WindowCommand::FocusGained},
        {windowEvent(SDL_WINDOWEVENT_RESTORED), WindowCommand::FocusGained},
    };
    // No frame runs between the cases, only one after them all, so anything they had queued for
    // the game would show in seen at the end.
    for (const auto& c : cases) {
        EXPECT_EQ(input.handle(c.event), c.command)
            << "event " << c.event.type << " key " << c.event.key.keysym.sym;
    }
    SDL_Event repeated = key(SDL_KEYDOWN, SDLK_F12);
    repeated.key.repeat = 1;
    EXPECT_EQ(input.handle(repeated), WindowCommand::None) << "a held key takes one screenshot";
    driver.step();
    // seen.front() is evaluated only when the check fails, and then seen is not empty.
    EXPECT_TRUE(seen.empty()) << seen.front();
}

TEST_F(WindowInputTest, EscapeIsTheBackKeyAndClosingTheWindowEndsTheRun)
{
    SDL_Event repeated = key(SDL_KEYDOWN, SDLK_ESCAPE);
    repeated.key.repeat = 1;
    // The repeat adds no second "back down", and A, which is not the back key, does not show up as
    // "other key" either.
    feed({key(SDL_KEYDOWN, SDLK_ESCAPE), repeated, key(SDL_KEYUP, SDLK_ESCAPE), key(SDL_KEYDOWN, SDLK_a)});
    const std::vector<std::string> expected = {"back down", "back up"};
    EXPECT_EQ(seen, expected);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(input.handle(quit), desktop::WindowCommand::Close);
}
