// The desktop program's showcase scenes open by name, find every asset they use, and
// show their widget over the backdrop.
#include "RenderFixture.h"

#include "app/ToastBox.h"
#include "desktop/SceneDirectory.h"

using namespace engine;
using namespace render_testing;

TEST_F(RenderTest, TheToastBoxShowcaseShowsTheDialogOverTheDimmedBackdrop)
{
    setFrame(1280, 720, 1280, 720);
    const desktop::SceneDirectory::Entry* entry = desktop::SceneDirectory::find("ToastBoxShowcase");
    ASSERT_TRUE(entry);
    driver.runScene(entry->create());
    driver.advance(1.0); // past the pop-in
    EXPECT_EQ(desktop::SceneDirectory::nameOf(driver.runningScene()), "ToastBoxShowcase");

    const Picture shown = draw();
    // Inside the panel's top edge, under no text: the panel picture's own light colour.
    EXPECT_TRUE(colourNear(shown.at(600, 445), Color4B(207, 234, 224, 255), 8));
    Node* showcase = driver.runningScene()->getChildren().front();
    Node* dialog = nullptr;
    for (Node* child : showcase->getChildren()) {
        dialog = dynamic_cast<ToastBox*>(child) ? child : dialog;
    }
    ASSERT_TRUE(dialog);
    dialog->setVisible(false);
    const Picture bare = draw();
    // The dim layer darkens what is beneath by its alpha of 100 / 255.
    const Color4B backdrop = bare.at(40, 40);
    const Color4B dimmed = shown.at(40, 40);
    EXPECT_NEAR(dimmed.g, backdrop.g * (1.0 - 100.0 / 255.0), 3);
}

TEST_F(RenderTest, TheBlingBlingShowcaseThrowsStarsOutFromTheMiddle)
{
    setFrame(1280, 720, 1280, 720);
    const desktop::SceneDirectory::Entry* entry = desktop::SceneDirectory::find("BlingBlingShowcase");
    ASSERT_TRUE(entry);
    driver.runScene(entry->create());
    const Picture before = draw();
    driver.advance(0.5);
    const Picture after = draw();
    // Stars have left the middle: pixels around it changed, the corners did not.
    int changed = 0;
    for (float y = 200; y < 520; y += 4) {
        for (float x = 480; x < 800; x += 4) {
            const Color4B a = before.at(x, y);
            const Color4B b = after.at(x, y);
            changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60 ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 20);
    EXPECT_TRUE(colourNear(before.at(1270, 700), after.at(1270, 700), 2));
}
