// The placeholder pack drawn by the real `story` program where the habit stages test a
// point of a face: the face being washed shows its mouth and eyes where the stage keeps
// the bubbles off them, and the eating character its mouth where the spoon feeds it.
#include "support/ChildProcess.h"
#include "support/TestDriver.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr float kDesignWidth = 1024.0f;
constexpr float kDesignHeight = 614.0f;

struct Rgb {
    int r, g, b;
};

// A screenshot of the frame, read back in design units (origin at the lower left).
class Shot {
public:
    explicit Shot(const std::string& file)
    {
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (loaded) {
            _surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Shot() { SDL_FreeSurface(_surface); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    bool valid() const { return _surface != nullptr; }

    Rgb at(float x, float y) const
    {
        const int px = static_cast<int>(x * _surface->w / kDesignWidth);
        const int py = static_cast<int>((kDesignHeight - y) * _surface->h / kDesignHeight);
        const auto* p = static_cast<const unsigned char*>(_surface->pixels) + py * _surface->pitch + px * 4;
        return {p[0], p[1], p[2]};
    }

private:
    SDL_Surface* _surface = nullptr;
};

bool isMouth(Rgb c)
{
    return c.r > 170 && c.g < 100 && c.b < 100;
}
bool isEye(Rgb c)
{
    return c.r < 80 && c.g < 80 && c.b < 80;
}

class HabitPicturesTest : public ::testing::Test {
protected:
    // The stage alone, two seconds in.
    std::string shoot(const std::string& stage)
    {
        const std::string file = scratch.path() + stage + ".png";
        const std::vector<std::string> argv = {STORY_EXECUTABLE,
                                               "--headless",
                                               "--quiet",
                                               "--seed",
                                               "1",
                                               "--assets",
                                               testing_support::TestDriver::defaultAssetRoot(),
                                               "--writable",
                                               scratch.path() + "w",
                                               "--start",
                                               stage,
                                               "--shot-at",
                                               "2:" + file,
                                               "--seconds",
                                               "2.1"};
        EXPECT_EQ(testing_support::runChild(argv, {}, "/dev/null", scratch.path() + "stderr.txt"), 0)
            << testing_support::readTextFile(scratch.path() + "stderr.txt");
        return file;
    }

    testing_support::ScratchFolder scratch{"habit-pictures"};
};

TEST_F(HabitPicturesTest, TheWashedFaceShowsItsMouthAndEyesWhereTheStageKeepsBubblesOff)
{
    const Shot shot(shoot("WashFaceLayer"));
    ASSERT_TRUE(shot.valid());
    EXPECT_TRUE(isMouth(shot.at(513, kDesignHeight - 328)));
    EXPECT_TRUE(isEye(shot.at(411, kDesignHeight - 225)));
    EXPECT_TRUE(isEye(shot.at(614, kDesignHeight - 225)));
}

TEST_F(HabitPicturesTest, TheEatingCharactersMouthIsWhereTheSpoonFeedsIt)
{
    const Shot shot(shoot("EatLayer"));
    ASSERT_TRUE(shot.valid());
    EXPECT_TRUE(isMouth(shot.at(514.5f, kDesignHeight - 256.5f)));
}

} // namespace
