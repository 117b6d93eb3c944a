/*
 * Paces the window's frames and carries out its keyboard and focus commands. FramePacer keeps one
 * deadline in performance-counter ticks, which both of its waits move on by a period.
 * WindowControls passes each command to the window, overlay, sound or host, and remembers whether
 * it was the one that sent the game to the background.
 */
#include "desktop/WindowControls.h"

#include "desktop/Folders.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace desktop {
namespace {

// The folder F12 writes into: next to where the program was started, where a player
// looks first.
constexpr const char* kScreenshotFolder = "story-screenshots";

// A name no earlier key press of this or another run has taken: the date, the time and
// the frame.
std::string screenshotFile(const std::string& folder, uint64_t frame)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // The frame number tells apart two presses within one second. Nothing is put between folder
    // and name, so `folder` must end in a slash.
    return folder + "story-" + stamp + "-" + std::to_string(frame) + ".png";
}

} // namespace

// `_next` is worked out from `_period`, so the class must declare `_period` first.
FramePacer::FramePacer(double seconds)
    : _period(static_cast<Uint64>(seconds * static_cast<double>(SDL_GetPerformanceFrequency()))),
      _next(SDL_GetPerformanceCounter() + _period)
{
}

void FramePacer::wait()
{
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now < _next) {
        const Uint64 ticksPerMs = std::max<Uint64>(SDL_GetPerformanceFrequency() / 1000, 1);
        // Cut to whole milliseconds: 16.7 ms left asks for a 16 ms sleep.
        SDL_Delay(static_cast<Uint32>((_next - now) / ticksPerMs));
    } else if (now - _next > kBehindPeriods * _period) {
        // Too far behind to catch up, so the schedule restarts from now; a smaller lag is made up
        // by frames that do not sleep.
        _next = now;
    }
    // Counted from the old deadline, not from now, so sleep errors do not add up.
    _next += _period;
}

void FramePacer::waitForAnswer(engine::Scheduler* scheduler)
{
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now >= _next) {
        // The deadline has passed, so this does not sleep; it only applies the catch-up rule and
        // sets the next deadline.
        wait();
        return;
    }
    const Uint64 ticksPerUs = std::max<Uint64>(SDL_GetPerformanceFrequency() / 1000000, 1);
    if (scheduler->waitForFunctionsFromOtherThreads(std::chrono::microseconds((_next - now) / ticksPerUs))) {
        // The wait may have ended early, so the next frame gets one full period from now.
        _next = SDL_GetPerformanceCounter() + _period;
    } else {
        _next += _period;
    }
}

WindowControls::WindowControls(const Options& options, DesktopWindow* window, MixerAudioBackend* sound,
                               DesktopHost* host)
    : _keepRunning(options.keepRunning || options.autoplay), _window(window), _sound(sound), _host(host)
{
}

void WindowControls::apply(WindowCommand command, uint64_t frame, DesktopOverlay* overlay,
                           std::vector<std::string>* shots)
{
    switch (command) {
    case WindowCommand::ToggleFullscreen:
        _window->toggleFullscreen();
        break;
    case WindowCommand::Screenshot:
        if (folderReady()) {
            shots->push_back(screenshotFile(_folder, frame));
        }
        break;
    case WindowCommand::ToggleOverlay:
        overlay->setPanelShown(!overlay->isPanelShown());
        break;
    case WindowCommand::ToggleMute:
        // `_sound` may be null; the window and host are used unchecked.
        if (!_sound) {
            engine::log("story: no sound device to mute");
            break;
        }
        _sound->setOutputMuted(!_sound->isOutputMuted());
        engine::log("story: sound output %s (M)", _sound->isOutputMuted() ? "muted" : "on again");
        break;
    case WindowCommand::FocusLost:
        // A page outside the app has sent the game away already; the autoplayer
        // plays on whatever the window does.
        if (!_keepRunning && !_away && !_host->isAwayOnPage()) {
            _away = true;
            _host->enterBackground("window");
        }
        break;
    case WindowCommand::FocusGained:
        // Only a trip to the background begun by FocusLost is undone here.
        if (_away) {
            _away = false;
            _host->enterForeground("window");
        }
        break;
    case WindowCommand::None:
    case WindowCommand::Close:
        break;
    }
}

bool WindowControls::folderReady()
{
    if (!_folder.empty()) {
        return true;
    }
    const std::string folder = absoluteFolder(kScreenshotFolder);
    if (!engine::FileUtils::getInstance()->createDirectory(folder)) {
        engine::log("story: cannot make the screenshot folder %s", folder.c_str());
        return false;
    }
    // Kept only once the folder exists, so a failed attempt is tried again at the next press.
    _folder = folder;
    engine::log("story: F12 screenshots go into %s", _folder.c_str());
    return true;
}

} // namespace desktop
