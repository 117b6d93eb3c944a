/*
 * Translates SDL events into touches and back-key presses for the director. Mouse events pass
 * through touch, which converts the point, logs it and queues it. `_pressed` ties the events of
 * one press together: a touch begins only when none is under way, and moves, ends or is cancelled
 * only while one is.
 */
#include "desktop/WindowInput.h"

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
    return "";
}

bool isBackKey(SDL_Keycode key)
{
    return key == SDLK_ESCAPE || key == SDLK_AC_BACK;
}

// Finger 0 at a window point, for the director's next frame and the event log.
void touch(EventLog* events, Code phase, int x, int y)
{
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 location =
        director->convertToGL(engine::Vec2(static_cast<float>(x), static_cast<float>(y)));
    events->touch(phaseName(phase), location.x, location.y, 0);
    director->queueTouch(phase, 0, location);
}

} // namespace

WindowInput::WindowInput(EventLog* events) : _events(events) {}

bool WindowInput::handle(const SDL_Event& event)
{
    engine::Director* director = engine::Director::getInstance();
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && !_pressed) {
            _pressed = true;
            touch(_events, Code::BEGAN, event.button.x, event.button.y);
        }
        break;
    case SDL_MOUSEMOTION:
        // Motion without the button held is no touch, as a finger has no hovering.
        if (_pressed) {
            touch(_events, Code::MOVED, event.motion.x, event.motion.y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        // A release after the focus was lost finds `_pressed` false and is dropped, so a cancelled
        // touch is not ended as well.
        if (event.button.button == SDL_BUTTON_LEFT && _pressed) {
            _pressed = false;
            touch(_events, Code::ENDED, event.button.x, event.button.y);
        }
        break;
    case SDL_KEYDOWN:
        // A held key sends further key-down events marked as repeats; only the first counts as a
        // press.
        if (isBackKey(event.key.keysym.sym) && event.key.repeat == 0) {
            _events->key("key_back");
            director->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, true);
        }
        break;
    case SDL_KEYUP:
        if (isBackKey(event.key.keysym.sym)) {
            // The release is queued but not logged, because "key_back" in a script already stands
            // for press and release.
            director->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, false);
        }
        break;
    case SDL_WINDOWEVENT:
        // SDL sends this for every change of size, whether made by the user or by the program.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            director->setFrameSize(static_cast<float>(event.window.data1),
                                   static_cast<float>(event.window.data2));
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && _pressed) {
            // The button may come up elsewhere, unseen: the finger is gone.
            _pressed = false;
            int x = 0;
            int y = 0;
            // A focus event carries no position, so the mouse is asked for its last one.
            SDL_GetMouseState(&x, &y);
            touch(_events, Code::CANCELLED, x, y);
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace desktop
