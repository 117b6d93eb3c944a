#include "engine/scene/RenderTexture.h"

#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

using namespace engine;
using testing_support::TestDriver;

namespace {

// Without a renderer (as in every logic test) passes are counted and nothing draws.
TEST(RenderTextureTest, WithoutARendererPassesAreCountedAndVisitsGoToTheInnermostOpenOne)
{
    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    ASSERT_EQ(RenderTexture::getDrawer(), nullptr);
    RenderTexture* outer = RenderTexture::create(64, 32);
    RenderTexture* inner = RenderTexture::create(16, 16);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer->getSprite()->getContentSize(), Size(64, 32));
    EXPECT_EQ(outer->getSprite()->getParent(), outer);
    Node* node = Node::create();

    node->visit(); // nothing is open: nothing happens
    outer->begin();
    node->visit();
    inner->begin();
    node->visit();
    node->visit();
    inner->end();
    node->visit();
    outer->end();
    outer->clear(0, 0, 0, 0);
    EXPECT_EQ(RenderTexture::getOpen(), nullptr);
    EXPECT_EQ(outer->getVisitCount(), 2u);
    EXPECT_EQ(inner->getVisitCount(), 2u);
    EXPECT_EQ(outer->getPassCount(), 2u); // the clear outside a pass is one of its own
    EXPECT_EQ(inner->getPassCount(), 1u);

    // Unmatched calls are told and change nothing.
    driver.clearLog();
    outer->end();
    outer->begin();
    outer->begin();
    outer->end();
    EXPECT_TRUE(driver.logContains("end without a begin"));
    EXPECT_TRUE(driver.logContains("open already"));
    EXPECT_EQ(outer->getPassCount(), 3u);
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
}

} // namespace
