// The page's input to the director's queue: the mouse as finger 0 and each touch of
// the screen as a finger of its own (ids from 0, the lowest free one, as a phone gives
// them), in design coordinates through the canvas's letterbox; Escape (and the
// browser's back) as the back key; the page hidden and shown again as the background
// and foreground, unless a page outside the app already sent the game away. Every
// touch and key goes to the event log. The first press of any kind is the user
// gesture that lets the page make sound. Main thread; lives as long as the page.
#pragma once

#include <functional>
#include <map>

namespace desktop {
class DesktopHost;
class EventLog;
} // namespace desktop

namespace web {

class WebCanvas;

class WebInput {
public:
    // None of them owned; all outlive the input. `onFirstPress` runs once.
    WebInput(const WebCanvas* canvas, desktop::EventLog* events, desktop::DesktopHost* host,
             std::function<void()> onFirstPress);
    // Registers the page's callbacks.
    void listen();

    // Phase 0..3 as EventTouch's codes; page coordinates in CSS pixels of the canvas.
    // False when a press lands on a bar.
    bool touch(int phase, int id, double cssX, double cssY);
    void backKey(bool pressed);
    void visibility(bool hidden);
    void pressed();

    // Finger ids for the browser's touch identifiers.
    int fingerFor(long identifier, bool began);
    void release(long identifier);

    bool mouseDown = false;

private:
    const WebCanvas* _canvas;    // not owned
    desktop::EventLog* _events;  // not owned
    desktop::DesktopHost* _host; // not owned
    std::function<void()> _onFirstPress;
    std::map<long, int> _fingers;                 // touch identifier -> finger id
    std::map<int, std::pair<float, float>> _last; // finger -> last frame point
    bool _away = false;
};

} // namespace web
