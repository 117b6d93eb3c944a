// What the drawing tests share: a fresh game test driver, an offscreen renderer, a frame of
// a chosen design and pixel size, and reading a drawn frame back in design
// coordinates (origin lower left), so a test states where things must appear in the
// same units the scene was built in.
#pragma once

#include "support/game/GameDriver.h"

#include "engine/base/Types.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Texture2D.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace engine {
inline std::ostream& operator<<(std::ostream& out, const Color4B& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
} // namespace engine

namespace render_testing {

constexpr engine::Color4B kBlack(0, 0, 0, 255);
constexpr engine::Color4B kRed(255, 0, 0, 255);
constexpr engine::Color4B kGreen(0, 255, 0, 255);
constexpr engine::Color4B kBlue(0, 0, 255, 255);
constexpr engine::Color4B kYellow(255, 255, 0, 255);
constexpr engine::Color4B kWhite(255, 255, 255, 255);
constexpr engine::Color4B kMagenta(255, 0, 255, 255);

// A drawn frame, read back.
struct Picture {
    int width = 0;
    int height = 0;
    engine::Size design;
    std::vector<uint8_t> rgba;

    // The pixel under a design point, the design area stretched over the frame.
    engine::Color4B at(float x, float y) const
    {
        const int px = static_cast<int>(std::floor(x * static_cast<float>(width) / design.width));
        const int py =
            static_cast<int>(std::floor((design.height - y) * static_cast<float>(height) / design.height));
        return pixel(px, py);
    }
    engine::Color4B at(const engine::Vec2& p) const { return at(p.x, p.y); }

    // A pixel of the frame, counted from the top left.
    engine::Color4B pixel(int px, int py) const
    {
        if (px < 0 || py < 0 || px >= width || py >= height) {
            ADD_FAILURE() << "pixel (" << px << ", " << py << ") is outside the frame";
            return engine::Color4B(0, 0, 0, 0);
        }
        const uint8_t* p =
            &rgba[(static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 4];
        return engine::Color4B(p[0], p[1], p[2], p[3]);
    }

    bool isInk(int px, int py, int threshold) const
    {
        const uint8_t* p =
            &rgba[(static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 4];
        return p[0] > threshold || p[1] > threshold || p[2] > threshold;
    }

    // The design-space box around every pixel brighter than `threshold` on any channel;
    // an empty rectangle when there is none.
    engine::Rect inkBox(int threshold = 40) const
    {
        int minX = width, minY = height, maxX = -1, maxY = -1;
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                if (isInk(px, py, threshold)) {
                    minX = std::min(minX, px);
                    maxX = std::max(maxX, px);
                    minY = std::min(minY, py);
                    maxY = std::max(maxY, py);
                }
            }
        }
        if (maxX < 0) {
            return engine::Rect();
        }
        const float sx = design.width / static_cast<float>(width);
        const float sy = design.height / static_cast<float>(height);
        return engine::Rect(static_cast<float>(minX) * sx, design.height - static_cast<float>(maxY + 1) * sy,
                            static_cast<float>(maxX + 1 - minX) * sx,
                            static_cast<float>(maxY + 1 - minY) * sy);
    }

    // Pixels brighter than `threshold` on any channel.
    int inkCount(int threshold = 40) const
    {
        int count = 0;
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                count += isInk(px, py, threshold) ? 1 : 0;
            }
        }
        return count;
    }
};

// How far two frames are apart: the largest channel difference, and how many pixels
// differ by more than `slack`.
struct Difference {
    int largest = 0;
    int beyondSlack = 0;
};
inline Difference differenceOf(const Picture& a, const Picture& b, int slack)
{
    Difference d;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int pixel = 0;
        for (size_t k = 0; k < 3; ++k) {
            pixel = std::max(pixel, std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])));
        }
        d.largest = std::max(d.largest, pixel);
        d.beyondSlack += pixel > slack ? 1 : 0;
    }
    return d;
}

inline ::testing::AssertionResult colourNear(const engine::Color4B& actual, const engine::Color4B& expected,
                                             int tolerance = 6)
{
    const auto off = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b)) {
        return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

// A texture of `width` x `height` pixels coloured by `paint(x, y)`, y from the top row.
inline engine::Texture2D* paintedTexture(int width, int height,
                                         const std::function<engine::Color4B(int x, int y)>& paint)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const engine::Color4B c = paint(x, y);
            unsigned char* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return engine::Texture2D::createWithRGBA(pixels.data(), width, height);
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrame(200, 150, 200, 150);
        renderer = engine::Renderer::create(engine::Renderer::Settings{});
        ASSERT_TRUE(renderer) << "no offscreen renderer";
    }

    // The design area and the frame (pixels) it is laid over.
    void setFrame(float designWidth, float designHeight, float frameWidth, float frameHeight,
                  engine::ResolutionPolicy policy = engine::ResolutionPolicy::EXACT_FIT)
    {
        engine::Director* director = engine::Director::getInstance();
        director->setDesignResolutionSize(designWidth, designHeight, policy);
        director->setFrameSize(frameWidth, frameHeight);
    }

    // A running scene, empty, to add to.
    engine::Scene* newScene()
    {
        engine::Scene* scene = engine::Scene::create();
        driver.runScene(scene);
        return scene;
    }

    // Draws the running scene and reads it back.
    Picture draw()
    {
        Picture picture;
        picture.design = engine::Director::getInstance()->getDesignResolutionSize();
        renderer->drawScene(driver.runningScene());
        EXPECT_TRUE(renderer->readPixels(&picture.rgba, &picture.width, &picture.height));
        return picture;
    }

    testing_support::GameDriver driver;
    std::unique_ptr<engine::Renderer> renderer;
};

} // namespace render_testing
