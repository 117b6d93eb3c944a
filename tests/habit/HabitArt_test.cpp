// The generated pack's habit pictures agree with how the stages use them: each gauge's
// bar, laid over its frame, fills only the frame's inside, so a full gauge still shows
// its frame; the flush lever is drawn turning about the point the stage turns it about.
#include "HabitFixture.h"

#include "habit/PoopooLayer.h"
#include "support/FramePixels.h"

#include "engine/scene/Sprite.h"

#include <string>

using namespace engine;
using testing_support::FramePixels;

namespace {

class HabitArtTest : public HabitFixture {};

struct Gauge {
    int stage;
    const char* frame;
    const char* bar;
};

TEST_F(HabitArtTest, AFullGaugeStillShowsItsFrameRoundItsBar)
{
    for (const Gauge& g : {Gauge{0, "j_1.png", "j_2.png"}, Gauge{3, "02_e_1.png", "02_e_2.png"},
                           Gauge{4, "1_d_1.png", "1_d_2.png"}}) {
        SCOPED_TRACE(g.frame);
        startStage(g.stage);
        HabitFormat* stage = this->stage<HabitFormat>();
        ASSERT_NE(stage, nullptr);
        ASSERT_NE(stage->gaugeBar, nullptr);
        const FramePixels frame = FramePixels::ofFrame(g.frame);
        const FramePixels bar = FramePixels::ofFrame(g.bar);
        ASSERT_TRUE(frame.valid() && bar.valid());
        ASSERT_EQ(frame.width, bar.width);
        ASSERT_EQ(frame.height, bar.height);
        // The frame's edge, top, bottom and ends: drawn by the frame, left clear by the bar.
        const int w = frame.width;
        const int h = frame.height;
        for (const auto& [x, y] : {std::pair{w / 2, 1}, std::pair{w / 2, h - 2}, std::pair{1, h / 2},
                                   std::pair{w - 2, h / 2}, std::pair{w / 4, 1}}) {
            EXPECT_GT(frame.at(x, y), 200) << x << ", " << y;
            EXPECT_EQ(bar.at(x, y), 0) << x << ", " << y;
        }
        // The bar does fill the frame's middle.
        EXPECT_GT(bar.at(w / 2, h / 2), 200);
    }
}

TEST_F(HabitArtTest, TheLeverIsDrawnTurningAboutThePointTheStageTurnsItAbout)
{
    startStage(4);
    auto* toilet = stage<PoopooLayer>();
    ASSERT_NE(toilet, nullptr);
    ASSERT_NE(toilet->lever, nullptr);
    const FramePixels lever = FramePixels::ofFile("habit/game5_5/5/2_c_1.png");
    ASSERT_TRUE(lever.valid());
    const Vec2 anchor = toilet->lever->getAnchorPoint();
    const int px = static_cast<int>(anchor.x * lever.width);
    const int py = static_cast<int>((1 - anchor.y) * lever.height);
    // The pivot: a white pin in a dark hub.
    EXPECT_GT(lever.at(px, py), 200);
    EXPECT_GT(lever.at(px, py, 0) + lever.at(px, py, 1) + lever.at(px, py, 2), 3 * 200);
    const int hub = static_cast<int>(lever.height * 0.2f);
    EXPECT_LT(lever.at(px + hub, py, 0) + lever.at(px + hub, py, 1) + lever.at(px + hub, py, 2), 3 * 150);
    // The arm runs through it, the longer way to the left; nothing above or below it.
    EXPECT_GT(lever.at(px / 4, py), 200);
    EXPECT_EQ(lever.at(px, 0), 0);
    EXPECT_EQ(lever.at(px, lever.height - 1), 0);
}

} // namespace
