// Opens the renderer's window on the X display named by DISPLAY, draws one frame (the
// left half red, the right half blue, a green square in the middle), shows it, and
// reads the window back from the X server: what a person would see. The square is a
// green layer over the whole window held to a square by a stencil mask, so the
// window's own stencil buffer is tested too.
// Exit 0 when the window shows that frame; 1 with a line on stderr saying what it
// showed instead; 2 when no window could be opened.
#include "desktop/DesktopWindow.h"
#include "desktop/SanitizerSuppressions.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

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
const Probe* firstMismatch(SDL_Window* window, Rgb* seen)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return &kProbes[0];
    }
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image) {
        return &kProbes[0];
    }
    const Probe* mismatch = nullptr;
    for (const Probe& probe : kProbes) {
        *seen = pixelOf(image, probe.x, probe.y);
        if (!near(*seen, probe.expected)) {
            mismatch = &probe;
            break;
        }
    }
    XDestroyImage(image);
    return mismatch;
}

} // namespace

int main()
{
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

    // The server maps a new window in its own time; frames shown before that are lost.
    Rgb seen{};
    const Probe* mismatch = nullptr;
    for (int attempt = 0; attempt < 200; ++attempt) {
        for (SDL_Event event; SDL_PollEvent(&event);) {
        }
        director->mainLoop(1.0f / 60.0f);
        renderer->present();
        mismatch = firstMismatch(window->getWindow(), &seen);
        if (!mismatch) {
            director->reset();
            return 0;
        }
        SDL_Delay(20);
    }
    std::fprintf(stderr, "window_probe: %s shows (%d, %d, %d), not (%d, %d, %d)\n", mismatch->what, seen.r,
                 seen.g, seen.b, mismatch->expected.r, mismatch->expected.g, mismatch->expected.b);
    director->reset();
    return 1;
}
