/*
 * Turns browser callbacks into calls on one WebInput, passed to each callback as its user pointer.
 * Mouse and touch events are reduced to a phase, a finger id and a CSS point, and meet in touch(),
 * which maps the point into the frame, logs it and queues it on the director. The callbacks decide
 * which events count, while the object holds the state that joins one event to the next: whether
 * the mouse is down, which finger ids are taken, and where each finger was last seen. A press that
 * touch() refuses leaves no state behind, so its later moves and release are dropped too.
 */
#include "web/WebInput.h"

#include "desktop/DesktopHost.h"
#include "desktop/EventLog.h"
#include "web/WebCanvas.h"

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

#include <emscripten/html5.h>

#include <cstring>

namespace web {
namespace {

using Code = engine::EventTouch::EventCode;

// Indexed by the phase number in touch(), so the order has to match the values of EventTouch's
// codes.
constexpr const char* kPhaseNames[] = {"touch_began", "touch_moved", "touch_ended", "touch_cancelled"};
constexpr const char* kCanvas = "#canvas";

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void* user)
{
    auto* input = static_cast<WebInput*>(user);
    // A move is let through whatever its button field says, because no button changes in a move;
    // mouseDown decides there whether it is a drag.
    if (event->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) {
        return EM_FALSE;
    }
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
        // Called before the point is tested, so a press on a bar also counts as the first press.
        input->pressed();
        if (!input->mouseDown) {
            // Keeps touch()'s answer: a press on a bar leaves mouseDown false, and the moves and
            // the release that follow are ignored.
            input->mouseDown = input->touch(static_cast<int>(Code::BEGAN), 0, event->targetX, event->targetY);
        }
        break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        if (input->mouseDown) {
            input->touch(static_cast<int>(Code::MOVED), 0, event->targetX, event->targetY);
        }
        break;
    case EMSCRIPTEN_EVENT_MOUSEUP:
        if (input->mouseDown) {
            input->mouseDown = false;
            input->touch(static_cast<int>(Code::ENDED), 0, event->targetX, event->targetY);
        }
        break;
    default:
        return EM_FALSE;
    }
    return EM_TRUE;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* event, void* user)
{
    auto* input = static_cast<WebInput*>(user);
    Code code = Code::MOVED;
    switch (type) {
    case EMSCRIPTEN_EVENT_TOUCHSTART:
        code = Code::BEGAN;
        input->pressed();
        break;
    case EMSCRIPTEN_EVENT_TOUCHEND:
        code = Code::ENDED;
        break;
    case EMSCRIPTEN_EVENT_TOUCHCANCEL:
        code = Code::CANCELLED;
        break;
    default:
        break;
    }
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& point = event->touches[i];
        // The browser lists every finger on the screen in each event; those that did not change
        // must not be sent again.
        if (!point.isChanged) {
            continue;
        }
        // Only a touch start may claim a new id. A move or end of an unknown touch, such as one
        // that began on a bar, gets -1 and is skipped.
        const int finger = input->fingerFor(point.identifier, code == Code::BEGAN);
        if (finger < 0) {
            continue;
        }
        const bool landed = input->touch(static_cast<int>(code), finger, point.targetX, point.targetY);
        // The id is given back after touch() has used it: at the end of the touch, or at once when
        // the press was refused, so that it does not block a low id.
        if ((code == Code::BEGAN && !landed) || code == Code::ENDED || code == Code::CANCELLED) {
            input->release(point.identifier);
        }
    }
    // Handled here, so the browser makes no mouse events of its own from the touch.
    return EM_TRUE;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void* user)
{
    auto* input = static_cast<WebInput*>(user);
    if (std::strcmp(event->key, "Escape") != 0 && std::strcmp(event->key, "BrowserBack") != 0) {
        return EM_FALSE;
    }
    // A held key repeats its keydown; only the first becomes a press, but the repeats are still
    // consumed below.
    if (type == EMSCRIPTEN_EVENT_KEYDOWN && !event->repeat) {
        input->backKey(true);
    } else if (type == EMSCRIPTEN_EVENT_KEYUP) {
        input->backKey(false);
    }
    return EM_TRUE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* user)
{
    static_cast<WebInput*>(user)->visibility(event->hidden != 0);
    return EM_FALSE;
}

} // namespace

WebInput::WebInput(const WebCanvas* canvas, desktop::EventLog* events, desktop::DesktopHost* host,
                   std::function<void()> onFirstPress)
    : _canvas(canvas), _events(events), _host(host), _onFirstPress(std::move(onFirstPress))
{
}

void WebInput::listen()
{
    if (emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, onMouse) != EMSCRIPTEN_RESULT_SUCCESS) {
        engine::log("web: the page has no %s to take the mouse from", kCanvas);
    }
    // Up and move on the whole page: a drag that leaves the canvas still ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, onMouse);
    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, onTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, onTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, onVisibility);
}

void WebInput::pressed()
{
    // The callback is moved out and the member cleared before the call, so a press arriving from
    // inside it finds nothing to run. The explicit null is needed because a moved-from
    // std::function has no specified content.
    if (_onFirstPress) {
        const std::function<void()> first = std::move(_onFirstPress);
        _onFirstPress = nullptr;
        first();
    }
}

int WebInput::fingerFor(long identifier, bool began)
{
    if (const auto known = _fingers.find(identifier); known != _fingers.end()) {
        return known->second;
    }
    if (!began) {
        return -1;
    }
    // Linear search over the fingers now down. With 0 and 1 down, lifting 0 frees it: the next
    // touch gets 0 while the other finger keeps 1.
    auto used = [this](int finger) {
        for (const auto& [known, taken] : _fingers) {
            if (taken == finger) {
                return true;
            }
        }
        return false;
    };
    int finger = 0;
    while (used(finger)) {
        ++finger;
    }
    _fingers[identifier] = finger;
    return finger;
}

void WebInput::release(long identifier)
{
    _fingers.erase(identifier);
}

bool WebInput::touch(int phase, int id, double cssX, double cssY)
{
    const Code code = static_cast<Code>(phase);
    float frameX = 0.0f;
    float frameY = 0.0f;
    // A finger already down that slides onto a bar stays where it was last seen, so its
    // end still reaches the game.
    if (!_canvas->toFrame(cssX, cssY, &frameX, &frameY)) {
        // A press on a bar has no earlier point to fall back on that belongs to it, so it is
        // refused before anything is logged or queued.
        const auto last = _last.find(id);
        if (code == Code::BEGAN || last == _last.end()) {
            return false;
        }
        frameX = last->second.first;
        frameY = last->second.second;
    }
    // Stored before the conversion, in frame coordinates, because the fallback above feeds it
    // through convertToGL again.
    _last[id] = {frameX, frameY};
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 location = director->convertToGL(engine::Vec2(frameX, frameY));
    _events->touch(kPhaseNames[phase], location.x, location.y, id);
    director->queueTouch(code, id, location);
    if (code == Code::ENDED || code == Code::CANCELLED) {
        _last.erase(id);
    }
    return true;
}

void WebInput::backKey(bool pressed)
{
    if (pressed) {
        _events->key("key_back");
    }
    engine::Director::getInstance()->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, pressed);
}

void WebInput::visibility(bool hidden)
{
    // _away records that this object sent the game to the background. If the host was already
    // away, hiding does nothing, and showing the page again does not bring the game forward
    // either.
    if (hidden && !_away && !_host->isAwayOnPage()) {
        _away = true;
        _host->enterBackground("page");
    } else if (!hidden && _away) {
        _away = false;
        _host->enterForeground("page");
    }
}

} // namespace web
