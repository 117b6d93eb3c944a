// PNG files written by the engine (screenshots): what is written decodes to the same
// pixels, and a file that cannot be written says why and leaves nothing behind.
#include "engine/resources/ImageDecoder.h"
#include "engine/resources/PngWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using engine::DecodedImage;
using engine::ImageDecoder;
using engine::PngWriter;

namespace {

namespace fs = std::filesystem;

class PngWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/png_writer_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
    }
    void TearDown() override { fs::remove_all(_dir); }

    fs::path _dir;
};

TEST_F(PngWriterTest, WrittenPixelsDecodeToTheSameBytesClearOnesIncluded)
{
    const int width = 67;
    const int height = 31;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The pattern also yields clear pixels with colour: byte 987, the alpha of pixel 246, is
        // 6909 + 3 = 27 * 256, thus 0, while that pixel's first byte (984) is 235. Code that
        // multiplied colour by alpha would lose it.
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
    const fs::path file = _dir / "shot.png";
    std::string error;
    ASSERT_TRUE(PngWriter::write(file.string(), pixels.data(), width, height, &error)) << error;

    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    DecodedImage image;
    ASSERT_TRUE(ImageDecoder::decode(bytes.data(), bytes.size(), &image, &error)) << error;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.pixels, pixels);
}

TEST_F(PngWriterTest, AFileThatCannotBeWrittenSaysWhyAndLeavesNothing)
{
    const std::vector<unsigned char> pixels(4 * 4 * 4, 200);
    struct Case {
        fs::path path;
        const char* reason;
    };
    // One path fails for want of its folder, the other because it names a directory.
    const Case cases[] = {
        {_dir / "no such folder" / "shot.png", "No such file or directory"},
        {_dir, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string error;
        EXPECT_FALSE(PngWriter::write(c.path.string(), pixels.data(), 4, 4, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::exists(_dir));
    // Neither the missing folder nor a partly written or temporary file may have appeared here.
    EXPECT_TRUE(fs::is_empty(_dir));
}

} // namespace
