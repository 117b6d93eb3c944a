// Pictures the sprite and cache tests make for themselves: sheets in memory whose
// pixels say where they came from, PNG files on disk, and a fixture that gives a test
// a temporary folder as the only search path.
#pragma once

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/Texture2D.h"
#include "engine/resources/TextureCache.h"

#include "engine/resources/PngWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

// A sheet x sheet texture holding a picW x picH picture whose pixel (column c, row r
// from the top) is (c, r, 99): once as it is at (0, 0), once turned clockwise at
// (turnedX, turnedY) the way sheet tools store rotated frames (picture pixel (c, r)
// lands on sheet pixel (turnedX + picH - 1 - r, turnedY + c)). The rest is clear.
inline engine::Texture2D* makePictureSheet(int sheet, int picW, int picH, int turnedX, int turnedY)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(sheet * sheet * 4), 0);
    auto put = [&](int x, int y, int c, int r) {
        unsigned char* p = &pixels[static_cast<size_t>((y * sheet + x) * 4)];
        p[0] = static_cast<unsigned char>(c);
        p[1] = static_cast<unsigned char>(r);
        p[2] = 99;
        p[3] = 255;
    };
    for (int r = 0; r < picH; ++r) {
        for (int c = 0; c < picW; ++c) {
            put(c, r, c, r);
            put(turnedX + (picH - 1 - r), turnedY + c, c, r);
        }
    }
    return engine::Texture2D::createWithRGBA(pixels.data(), sheet, sheet);
}

// The RGB of the texture pixel the quad shows at (u, v) across it (u to the right, v upwards).
inline std::vector<int> sampleQuad(const engine::Texture2D* texture, const engine::TexQuad& q, float u,
                                   float v)
{
    const engine::Vec2 tc =
        q.bl.texCoord + (q.br.texCoord - q.bl.texCoord) * u + (q.tl.texCoord - q.bl.texCoord) * v;
    const int x = static_cast<int>(std::floor(tc.x * static_cast<float>(texture->getPixelsWide())));
    const int y = static_cast<int>(std::floor(tc.y * static_cast<float>(texture->getPixelsHigh())));
    const unsigned char* p = texture->getPixels() + y * texture->getPitch() + x * 4;
    return {p[0], p[1], p[2]};
}

// Writes a w x h PNG whose pixel (x, y) is (x, y, 200, 255) (x and y modulo 256), so
// positions can be read back.
inline void writeGradientPng(const std::filesystem::path& path, int w, int h)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = 200;
            p[3] = 255;
        }
    }
    std::string error;
    ASSERT_TRUE(engine::PngWriter::write(path.string(), pixels.data(), w, h, &error)) << error;
}

// A fresh temporary folder as the only search path, the log lines and missing assets
// collected, and an empty texture cache; all put back afterwards.
class AssetFolderTest : public ::testing::Test {
protected:
    // `prefix` names the folder under the system's temporary directory.
    explicit AssetFolderTest(const char* prefix) : _prefix(prefix) {}

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (_prefix + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        _savedPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({_dir.string() + "/"});
        _sink = engine::addLogSink([this](const std::string& line) { _log.push_back(line); });
        engine::setMissingAssetHandler([this](const std::string& kind, const std::string& name) {
            _missing.push_back(kind + ":" + name);
        });
        engine::TextureCache::getInstance()->removeAllTextures();
    }

    void TearDown() override
    {
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::setMissingAssetHandler(nullptr);
        engine::removeLogSink(_sink);
        engine::FileUtils::getInstance()->setSearchPaths(_savedPaths);
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    // Writes `text` to the file `name` of the folder.
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(_dir / name, std::ios::binary) << text;
    }

    std::filesystem::path _dir;
    std::vector<std::string> _savedPaths;
    std::vector<std::string> _log;
    std::vector<std::string> _missing;
    int _sink = 0;

private:
    const std::string _prefix;
};

} // namespace testing_support
