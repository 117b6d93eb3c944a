// The window's input as the game's: the left mouse button is finger 0 (pressed,
// dragged, lifted; cancelled when the window loses focus mid-press) and Escape, or a
// keyboard's back key, is the back key. Window coordinates (pixels, origin at the
// top left) become design coordinates through the director's frame size, which
// follows the window's size. Each input is queued for the director's next frame and
// written to the event log like a script's, so a played session can be read back.
// Main thread only.
#pragma once

union SDL_Event;

namespace desktop {

class EventLog;

class WindowInput {
public:
    // `events` is not owned and must outlive the input.
    explicit WindowInput(EventLog* events);

    // Handles one SDL event; false when the window asks to close.
    bool handle(const SDL_Event& event);
    bool isPressed() const { return _pressed; }

private:
    EventLog* _events; // not owned
    bool _pressed = false;
};

} // namespace desktop
