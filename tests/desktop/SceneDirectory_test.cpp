/*
 * Opens each listed scene in a game of its own and checks that looking up by name and naming the
 * running scene agree.
 */
#include "desktop/SceneDirectory.h"

#include "support/game/GameDriver.h"

#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

using desktop::SceneDirectory;

// A name that opened another scene would send --start and the event log astray.
TEST(SceneDirectoryTest, EveryNameOpensTheSceneOfThatName)
{
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(SceneDirectory::entries().empty());
    for (const auto& entry : SceneDirectory::entries()) {
        testing_support::GameDriver driver;
        driver.runScene(entry.create());
        // An entry with shows set ends up on a scene of that other name.
        EXPECT_EQ(SceneDirectory::nameOf(driver.runningScene()), entry.shows ? entry.shows : entry.name);
        EXPECT_EQ(SceneDirectory::find(entry.name), &entry);
    }
    EXPECT_EQ(SceneDirectory::find("NoSuchScene"), nullptr);
}

TEST(SceneDirectoryTest, AnEmptySceneIsNamedByItsOwnClass)
{
    testing_support::GameDriver driver;
    driver.runScene(engine::Scene::create());
    EXPECT_EQ(SceneDirectory::nameOf(driver.runningScene()), "engine::Scene");
    EXPECT_EQ(SceneDirectory::nameOf(nullptr), "");
}
