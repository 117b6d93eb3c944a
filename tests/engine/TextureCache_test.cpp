/*
 * Checks how textures are loaded from files, shared through the cache, dropped from it and built
 * from raw pixels. The file tests write their images into the temporary folder that the base
 * fixture makes the only search path, then ask the cache for them by bare name. The base fixture
 * also empties the cache around each test, so counts and lookups start from nothing, and it
 * collects the log lines and missing-asset reports that the tests compare.
 */
#include "engine/resources/TextureCache.h"

#include "engine/resources/Texture2D.h"
#include "engine/scene/Sprite.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Sprite;
using engine::Texture2D;
using engine::TextureCache;
using testing_support::writeGradientPng;

namespace {

class TextureCacheTest : public testing_support::AssetFolderTest {
protected:
    TextureCacheTest() : AssetFolderTest("texturecache-test") {}
};

TEST_F(TextureCacheTest, LoadedTextureHasTheFilesRealSizeAndPixels)
{
    // Width and height differ so that swapping them would show.
    writeGradientPng(_dir / "pic.png", 37, 21);
    Texture2D* texture = TextureCache::getInstance()->addImage("pic.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 37);
    EXPECT_EQ(texture->getPixelsHigh(), 21);
    EXPECT_EQ(texture->getContentSize(), engine::Size(37, 21));
    EXPECT_EQ(texture->getPath(), (_dir / "pic.png").string());
    // This is the last pixel, column 36 of row 20. Rows are stepped by the pitch, which need not
    // equal the width times 4.
    const unsigned char* pixel = texture->getPixels() + 20 * texture->getPitch() + 36 * 4;
    EXPECT_EQ(pixel[0], 36);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 200);
    EXPECT_EQ(pixel[3], 255);

    // Cached: the same object by name or by full path.
    EXPECT_EQ(TextureCache::getInstance()->addImage("pic.png"), texture);
    EXPECT_EQ(TextureCache::getInstance()->getTextureForKey((_dir / "pic.png").string()), texture);
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 1u);
    EXPECT_TRUE(_missing.empty());
}

TEST_F(TextureCacheTest, MissingAndUndecodableFilesGiveNullAndSayWhy)
{
    EXPECT_EQ(TextureCache::getInstance()->addImage("nowhere.png"), nullptr);
    // An absent file is reported through the missing-asset handler, whereas the undecodable files
    // below are explained in the log.
    EXPECT_EQ(_missing, std::vector<std::string>{"file:nowhere.png"});

    const struct {
        const char* bytes;
        const char* reason;
    } garbage[] = {{"not a png at all", "not a PNG or JPEG"}, {"\x89PNG\r\n\x1a\n truncated", "ends"}};
    for (const auto& file : garbage) {
        // Both rounds reuse one name, so a failed load that stayed cached would hide the second
        // file's bytes.
        write("broken.png", file.bytes);
        _log.clear();
        EXPECT_EQ(TextureCache::getInstance()->addImage("broken.png"), nullptr);
        ASSERT_EQ(_log.size(), 1u);
        EXPECT_NE(_log[0].find("broken.png"), std::string::npos) << _log[0];
        EXPECT_NE(_log[0].find(file.reason), std::string::npos) << _log[0];
    }
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, RemovingUnusedTexturesKeepsTheOnesShown)
{
    writeGradientPng(_dir / "shown.png", 8, 8);
    writeGradientPng(_dir / "idle.png", 8, 8);
    Sprite* sprite = Sprite::create("shown.png");
    ASSERT_NE(sprite, nullptr);
    // This reference keeps the sprite, and through it the texture, alive until the release at the
    // end.
    sprite->retain();
    Texture2D* idle = TextureCache::getInstance()->addImage("idle.png");
    ASSERT_NE(idle, nullptr);

    TextureCache::getInstance()->removeUnusedTextures();
    EXPECT_EQ(TextureCache::getInstance()->getTextureForKey("shown.png"), sprite->getTexture());
    // The idle pointer may dangle after the removal, so the check goes by key.
    EXPECT_EQ(TextureCache::getInstance()->getTextureForKey("idle.png"), nullptr);

    // Out of the cache, a texture still lives while a sprite shows it.
    TextureCache::getInstance()->removeAllTextures();
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 8);
    sprite->release();
}

TEST_F(TextureCacheTest, TexturesFromPixelsRefuseBadSizes)
{
    const unsigned char pixels[2 * 3 * 4] = {1, 2, 3, 4};
    Texture2D* texture = Texture2D::createWithRGBA(pixels, 2, 3);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getContentSize(), engine::Size(2, 3));
    EXPECT_EQ(texture->getPixels()[3], 4);
    EXPECT_TRUE(texture->getPath().empty());
    EXPECT_EQ(Texture2D::createWithRGBA(pixels, 0, 3), nullptr);
    EXPECT_EQ(Texture2D::createWithRGBA(nullptr, 2, 3), nullptr);
    // A zero width, null pixels and a negative width each give null instead of a texture.
    EXPECT_EQ(Texture2D::createWithRGBA(pixels, -2, 3), nullptr);
}

} // namespace
