// Opens the renderer's window on the X display named by DISPLAY, draws one frame (the
// left half red, the right half blue, a green square in the middle), shows it, and
// reads the window back from the X server: what a person would see. The square is a
// green layer over the whole window held to a square by a stencil mask, so the
// window's own stencil buffer is tested too.
// With `letterbox`, it then makes the window taller and checks that the frame keeps
// its shape between black bars (the stencil square still in its place), that a
// screenshot is the frame and not the window, and that a click goes through the same
// box: on a bar it touches nothing.
// With `overlay ASSETS`, it draws the desktop's overlay over that frame (the video
// card, then the F3 panel, with the pack's font from ASSETS) and checks that the
// window shows it while a screenshot and the frame's figures leave it out.
// With `focus NAME`, it opens no window: it gives the keyboard focus to the window
// called NAME (waiting for it to appear), takes it away, and gives it back, half a
// second apart, as a person switching windows would.
// Exit 0 when the window shows that frame; 1 with a line on stderr saying what it
// showed instead; 2 when no window could be opened.
#include "app/AppDelegate.h"
#include "desktop/DesktopHost.h"
#include "desktop/DesktopOverlay.h"
#include "desktop/DesktopWindow.h"
#include "desktop/EventLog.h"
#include "desktop/SanitizerSuppressions.h"
#include "desktop/WindowInput.h"
#include "engine/base/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace engine;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

struct Rgb {
    int r, g, b;
};

struct Probe {
    int x, y; // window pixels from the top left
    Rgb expected;
    const char* what;
};

const Probe kProbes[] = {
    {40, 90, {255, 0, 0}, "the left half"},
    {280, 90, {0, 0, 255}, "the right half"},
    {160, 90, {0, 255, 0}, "the middle square"},
    {160, 20, {0, 0, 255}, "above the square"},
};

// The same window made 120 pixels taller: bars of 60 above and below the frame.
constexpr int kTallHeight = kHeight + 120;
const Probe kTallProbes[] = {
    {40, 150, {255, 0, 0}, "the left half, between the bars"},
    {280, 150, {0, 0, 255}, "the right half, between the bars"},
    {160, 150, {0, 255, 0}, "the middle square, between the bars"},
    {160, 80, {0, 0, 255}, "above the square, between the bars"},
    {160, 20, {0, 0, 0}, "the top bar"},
    {40, 290, {0, 0, 0}, "the bottom bar"},
};

Rgb pixelOf(XImage* image, int x, int y)
{
    const unsigned long pixel = XGetPixel(image, x, y);
    const auto channel = [pixel](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    return Rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
}

bool near(const Rgb& a, const Rgb& b)
{
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

// Reads the window back; the first probe that differs, or null when all match.
template <size_t N>
const Probe* firstMismatch(SDL_Window* window, const Probe (&probes)[N], int width, int height, Rgb* seen)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return &probes[0];
    }
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) {
        return &probes[0];
    }
    const Probe* mismatch = nullptr;
    for (const Probe& probe : probes) {
        *seen = pixelOf(image, probe.x, probe.y);
        if (!near(*seen, probe.expected)) {
            mismatch = &probe;
            break;
        }
    }
    XDestroyImage(image);
    return mismatch;
}

// Draws frames until the window shows `probes`; false with a line on stderr.
template <size_t N>
bool showsFrame(SDL_Window* window, Renderer* renderer, const Probe (&probes)[N], int height)
{
    // The server maps a new window in its own time; frames shown before that are lost.
    Rgb seen{};
    const Probe* mismatch = nullptr;
    for (int attempt = 0; attempt < 200; ++attempt) {
        for (SDL_Event event; SDL_PollEvent(&event);) {
        }
        Director::getInstance()->mainLoop(1.0f / 60.0f);
        renderer->present();
        mismatch = firstMismatch(window, probes, kWidth, height, &seen);
        if (!mismatch) {
            return true;
        }
        SDL_Delay(20);
    }
    std::fprintf(stderr, "window_probe: %s shows (%d, %d, %d), not (%d, %d, %d)\n", mismatch->what, seen.r,
                 seen.g, seen.b, mismatch->expected.r, mismatch->expected.g, mismatch->expected.b);
    return false;
}

SDL_Event mouseButton(Uint32 type, int x, int y)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// The taller window: the frame between bars, its screenshot, and clicks through the box.
bool checkLetterbox(desktop::DesktopWindow* window, Renderer* renderer, Scene* scene)
{
    SDL_SetWindowSize(window->getWindow(), kWidth, kTallHeight);
    int width = 0;
    int height = 0;
    for (int attempt = 0; attempt < 200 && height != kTallHeight; ++attempt) {
        for (SDL_Event event; SDL_PollEvent(&event);) {
        }
        window->getDrawableSize(&width, &height);
        SDL_Delay(10);
    }
    if (width != kWidth || height != kTallHeight) {
        std::fprintf(stderr, "window_probe: the window stayed %d x %d\n", width, height);
        return false;
    }
    if (!showsFrame(window->getWindow(), renderer, kTallProbes, kTallHeight)) {
        return false;
    }

    std::vector<uint8_t> rgba;
    int shotWidth = 0;
    int shotHeight = 0;
    if (!renderer->readPixels(&rgba, &shotWidth, &shotHeight) || shotWidth != kWidth ||
        shotHeight != kHeight) {
        std::fprintf(stderr, "window_probe: the screenshot is %d x %d, not the frame's %d x %d\n", shotWidth,
                     shotHeight, kWidth, kHeight);
        return false;
    }
    const uint8_t* topLeft = rgba.data();
    if (topLeft[0] < 247 || topLeft[2] > 8) {
        std::fprintf(stderr, "window_probe: the screenshot's first pixel is (%d, %d, %d), not the red half\n",
                     topLeft[0], topLeft[1], topLeft[2]);
        return false;
    }

    std::vector<Vec2> touches;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&touches](Touch* touch, Event*) {
        touches.push_back(touch->getLocation());
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    desktop::EventLog events;
    desktop::WindowInput input(&events, window);
    // On the top bar, then 60 pixels into the frame: design (40, 120), y up.
    for (const SDL_Event& event :
         {mouseButton(SDL_MOUSEBUTTONDOWN, 40, 30), mouseButton(SDL_MOUSEBUTTONUP, 40, 30),
          mouseButton(SDL_MOUSEBUTTONDOWN, 40, 120), mouseButton(SDL_MOUSEBUTTONUP, 40, 120)}) {
        input.handle(event);
        Director::getInstance()->mainLoop(1.0f / 60.0f);
    }
    if (touches.size() != 1 || std::abs(touches[0].x - 40) > 0.5f || std::abs(touches[0].y - 120) > 0.5f) {
        std::fprintf(
            stderr, "window_probe: %zu touches began (the first at %.1f, %.1f), not one at (40, 120)\n",
            touches.size(), touches.empty() ? 0.0 : touches[0].x, touches.empty() ? 0.0 : touches[0].y);
        return false;
    }
    return true;
}

// Where the overlay lies in the 320 x 180 frame: the card covers it all, the panel its
// top left corner, over the red half.
const Probe kCardProbes[] = {
    {10, 10, {24, 28, 40}, "the video card's corner"},
    {300, 170, {24, 28, 40}, "the video card's far corner"},
};
const Probe kPanelProbes[] = {
    {1, 1, {85, 0, 0}, "the panel's corner, darkening the red"},
    {280, 170, {0, 0, 255}, "the right half, beside the panel"},
};

// The screenshot's top left pixel is the red half's, whatever the window shows.
bool screenshotIsTheFrame(Renderer* renderer, const char* what)
{
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    if (!renderer->readPixels(&rgba, &width, &height) || rgba.size() < 4 || rgba[0] < 247 || rgba[2] > 8) {
        std::fprintf(stderr, "window_probe: the screenshot under %s is not the frame\n", what);
        return false;
    }
    return true;
}

// Draws frames with the overlay over them until the window shows `probes`.
template <size_t N>
bool showsOverlay(SDL_Window* window, Renderer* renderer, desktop::DesktopOverlay* overlay,
                  desktop::DesktopHost* host, const Probe (&probes)[N], const char* what)
{
    Rgb seen{};
    const Probe* mismatch = nullptr;
    for (uint64_t frame = 1; frame < 100; ++frame) {
        host->tick(frame);
        Director::getInstance()->mainLoop(1.0f / 60.0f);
        const FrameStatistics before = renderer->getFrameStatistics();
        if (!screenshotIsTheFrame(renderer, what)) {
            return false;
        }
        overlay->draw(renderer, *host, frame, 1.0);
        if (renderer->getFrameStatistics().drawCalls != before.drawCalls) {
            std::fprintf(stderr, "window_probe: %s counted in the frame's draw calls\n", what);
            return false;
        }
        renderer->present();
        mismatch = firstMismatch(window, probes, kWidth, kHeight, &seen);
        if (!mismatch) {
            return true;
        }
        SDL_Delay(20);
    }
    std::fprintf(stderr, "window_probe: %s shows (%d, %d, %d), not (%d, %d, %d)\n", mismatch->what, seen.r,
                 seen.g, seen.b, mismatch->expected.r, mismatch->expected.g, mismatch->expected.b);
    return false;
}

bool checkOverlay(desktop::DesktopWindow* window, Renderer* renderer)
{
    AppDelegate app;
    desktop::EventLog events;
    desktop::DesktopHost host({}, &app, &events);
    desktop::DesktopOverlay overlay;
    host.makeVideoViewJni();
    if (!showsOverlay(window->getWindow(), renderer, &overlay, &host, kCardProbes, "the video card")) {
        return false;
    }
    host.endVideo("probe");
    overlay.setPanelShown(true);
    return showsOverlay(window->getWindow(), renderer, &overlay, &host, kPanelProbes, "the panel");
}

Window findWindow(Display* display, Window under, const char* name)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            found = std::strcmp(title, name) == 0 ? children[i] : 0;
            XFree(title);
        }
        if (!found) {
            found = findWindow(display, children[i], name);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// Windows come and go while the tree is walked (the program opening its window makes
// and drops others): a window gone between listing and asking is no error here.
int ignoreGoneWindows(Display*, XErrorEvent* error)
{
    if (error->error_code != BadWindow) {
        std::fprintf(stderr, "window_probe: X error %d\n", error->error_code);
    }
    return 0;
}

int moveFocus(const char* name)
{
    XSetErrorHandler(ignoreGoneWindows);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    Window window = 0;
    XWindowAttributes attributes{};
    // Up to 20 s: a loaded machine may take long to open the window.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        window = findWindow(display, DefaultRootWindow(display), name);
        if (window && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable) {
            break;
        }
        window = 0;
        SDL_Delay(20);
    }
    if (!window) {
        std::fprintf(stderr, "window_probe: no window called %s appeared\n", name);
        XCloseDisplay(display);
        return 1;
    }
    for (const Window to : {window, static_cast<Window>(None), window}) {
        XSetInputFocus(display, to, RevertToNone, CurrentTime);
        XSync(display, False);
        SDL_Delay(500);
    }
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "focus") == 0) {
        return moveFocus(argv[2]);
    }
    const bool letterbox = argc > 1 && std::strcmp(argv[1], "letterbox") == 0;
    const bool overlay = argc > 2 && std::strcmp(argv[1], "overlay") == 0;
    if (overlay) {
        FileUtils::getInstance()->addSearchPath(argv[2], true);
    }
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::EXACT_FIT);
    director->setFrameSize(kWidth, kHeight);
    std::unique_ptr<desktop::DesktopWindow> window = desktop::DesktopWindow::open("window probe");
    Renderer::Settings settings;
    settings.mode = Renderer::Mode::Window;
    settings.surface = window.get();
    std::unique_ptr<Renderer> renderer = window ? Renderer::create(settings) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "window_probe: no window on this display\n");
        return 2;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window->getWindow(), &width, &height);
    if (width != kWidth || height != kHeight) {
        std::fprintf(stderr, "window_probe: the window is %d x %d, not %d x %d\n", width, height, kWidth,
                     kHeight);
        return 1;
    }

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), kWidth / 2.0f, kHeight));
    LayerColor* right = LayerColor::create(Color4B(0, 0, 255, 255), kWidth / 2.0f, kHeight);
    right->setPosition(kWidth / 2.0f, 0);
    scene->addChild(right);
    // Tag 1: draws its children only where its mask, the square, was drawn.
    RefPtr<LayerColor> mask(LayerColor::create(Color4B(255, 255, 255, 255), 40, 40));
    mask->setPosition(kWidth / 2.0f - 20, kHeight / 2.0f - 20);
    Node* masked = Node::create();
    masked->setTag(1);
    masked->addChild(LayerColor::create(Color4B(0, 255, 0, 255), kWidth, kHeight));
    scene->addChild(masked);
    renderer->addSubtreeDrawer([&mask](Renderer& r, Node* node, const AffineTransform& world) {
        if (node->getTag() != 1) {
            return false;
        }
        r.beginStencilMask();
        r.drawTree(mask.get(), world);
        r.endStencilMask();
        r.drawSubtree(node, world);
        r.popStencil();
        return true;
    });
    renderer->installAsSceneDrawer();
    director->runWithScene(scene);

    const bool ok = showsFrame(window->getWindow(), renderer.get(), kProbes, kHeight) &&
                    (!letterbox || checkLetterbox(window.get(), renderer.get(), scene)) &&
                    (!overlay || checkOverlay(window.get(), renderer.get()));
    director->reset();
    return ok ? 0 : 1;
}
