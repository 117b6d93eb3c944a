// The window's input as the game's: the left mouse button is finger 0 (pressed,
// dragged, lifted; cancelled when the window loses focus mid-press) and Escape, or a
// keyboard's back key, is the back key. Window points go through the window's
// letterbox into the director's frame, then into design coordinates: a press on a bar
// touches nothing, and a drag that leaves the picture stays on its edge. Each input is
// queued for the director's next frame and written to the event log like a script's,
// so a played session can be read back. The desktop's own keys and the window's focus
// are handed back to the caller as commands; the game never sees them. Main thread
// only.
#pragma once

union SDL_Event;

namespace desktop {

class DesktopWindow;
class EventLog;

// What the window asks of the desktop program, beyond the game's input.
enum class WindowCommand {
    None,
    Close,
    ToggleFullscreen, // F11, Alt+Enter
    Screenshot,       // F12
    ToggleOverlay,    // F3
    ToggleMute,       // M
    FocusLost,        // focus gone, or minimised
    FocusGained,      // focus back, or restored
};

class WindowInput {
public:
    // Neither is owned; both must outlive the input. Without a window, window points
    // are taken as frame points.
    WindowInput(EventLog* events, const DesktopWindow* window);

    WindowCommand handle(const SDL_Event& event);
    bool isPressed() const { return _pressed; }

private:
    // Finger 0 at a window point; false when a press lies on a bar.
    bool touch(int phase, int x, int y);

    EventLog* _events;            // not owned
    const DesktopWindow* _window; // not owned
    bool _pressed = false;
    float _lastFrameX = 0.0f; // where the finger was last, in frame pixels
    float _lastFrameY = 0.0f;
};

} // namespace desktop
