/*
 * Turns one SDL event at a time into a queued touch or back key for the director, or into a
 * command returned to the caller. Mouse events pass through a single path that maps the point,
 * logs it and queues it, while the pressed flag ties a press to its later moves and its end. That
 * flag is set only by a press that landed, so moves and releases without one are dropped.
 */
#include "desktop/WindowInput.h"

#include "desktop/DesktopWindow.h"
#include "desktop/EventLog.h"

#include "engine/runtime/Director.h"

#include <SDL.h>

namespace desktop {
namespace {

using Code = engine::EventTouch::EventCode;

// The script's names of the phases, which the event log uses.
const char* phaseName(Code code)
{
    switch (code) {
    case Code::BEGAN:
        return "touch_began";
    case Code::MOVED:
        return "touch_moved";
    case Code::ENDED:
        return "touch_ended";
    case Code::CANCELLED:
        return "touch_cancelled";
    }
    // Reached only by a value outside the four phases, which the cast from int in touch() would
    // let through.
    return "";
}

bool isBackKey(SDL_Keycode key)
{
    return key == SDLK_ESCAPE || key == SDLK_AC_BACK;
}

// The desktop's own keys, as they are pressed.
struct KeyCommand {
    SDL_Keycode key;
    bool withAlt;
    WindowCommand command;
};

// Alt has to match exactly, so Alt+F11 and a plain Return give no command. Other modifiers are not
// looked at: Ctrl+F12 still takes a screenshot.
constexpr KeyCommand kKeyCommands[] = {
    {SDLK_F11, false, WindowCommand::ToggleFullscreen}, {SDLK_RETURN, true, WindowCommand::ToggleFullscreen},
    {SDLK_F12, false, WindowCommand::Screenshot},       {SDLK_F3, false, WindowCommand::ToggleOverlay},
    {SDLK_m, false, WindowCommand::ToggleMute},
};

WindowCommand keyCommand(const SDL_KeyboardEvent& key)
{
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    for (const KeyCommand& entry : kKeyCommands) {
        if (entry.key == key.keysym.sym && entry.withAlt == alt) {
            return entry.command;
        }
    }
    return WindowCommand::None;
}

} // namespace

WindowInput::WindowInput(EventLog* events, const DesktopWindow* window) : _events(events), _window(window) {}

// A press that misses returns before the last point is stored or anything is logged or queued, so
// it leaves no trace.
bool WindowInput::touch(int phase, int x, int y)
{
    const Code code = static_cast<Code>(phase);
    float frameX = static_cast<float>(x);
    float frameY = static_cast<float>(y);
    // Only a press can miss: a finger already down follows the mouse to the edge, and
    // stays where it was last while the window has no picture to map it through
    // (minimised), so its end or cancel still reaches the game.
    if (_window && !_window->toFramePoint(x, y, code != Code::BEGAN, &frameX, &frameY)) {
        if (code == Code::BEGAN) {
            return false;
        }
        frameX = _lastFrameX;
        frameY = _lastFrameY;
    }
    _lastFrameX = frameX;
    _lastFrameY = frameY;
    engine::Director* director = engine::Director::getInstance();
    // The log and the queue get this same converted point, while the stored last point stays in
    // frame pixels, ready to be converted again.
    const engine::Vec2 location = director->convertToGL(engine::Vec2(frameX, frameY));
    _events->touch(phaseName(code), location.x, location.y, 0);
    director->queueTouch(code, 0, location);
    return true;
}

WindowCommand WindowInput::handle(const SDL_Event& event)
{
    engine::Director* director = engine::Director::getInstance();
    switch (event.type) {
    case SDL_QUIT:
        return WindowCommand::Close;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && !_pressed) {
            // A press on a bar leaves the flag false, so dragging from there into the picture
            // starts no touch.
            _pressed = touch(static_cast<int>(Code::BEGAN), event.button.x, event.button.y);
        }
        break;
    case SDL_MOUSEMOTION:
        if (_pressed) {
            touch(static_cast<int>(Code::MOVED), event.motion.x, event.motion.y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && _pressed) {
            _pressed = false;
            touch(static_cast<int>(Code::ENDED), event.button.x, event.button.y);
        }
        break;
    case SDL_KEYDOWN:
        // Holding a key down acts once: without this, a held F11 would keep switching fullscreen.
        if (event.key.repeat != 0) {
            break;
        }
        if (isBackKey(event.key.keysym.sym)) {
            _events->key("key_back");
            director->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, true);
            break;
        }
        return keyCommand(event.key);
    case SDL_KEYUP:
        if (isBackKey(event.key.keysym.sym)) {
            director->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, false);
        }
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            // If focus loss and minimising both arrive, the second finds the flag cleared, so the
            // touch is cancelled once though FocusLost is returned twice.
            if (_pressed) {
                // The button may come up elsewhere, unseen: the finger is gone.
                _pressed = false;
                int x = 0;
                int y = 0;
                // A window event carries no mouse position, so SDL is asked for it.
                SDL_GetMouseState(&x, &y);
                touch(static_cast<int>(Code::CANCELLED), x, y);
            }
            return WindowCommand::FocusLost;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            return WindowCommand::FocusGained;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return WindowCommand::None;
}

} // namespace desktop
