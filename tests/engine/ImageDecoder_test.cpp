// The picture decoder against what the desktop build showed before it (SDL2_image,
// converted to RGBA32): every picture of the asset pack and every kind of PNG and JPEG
// file, written here with libpng and libjpeg, must give the same bytes; damaged and
// oversized files are refused with a reason.
#include "engine/resources/ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using engine::DecodedImage;
using engine::ImageDecoder;

namespace {

using Bytes = std::vector<unsigned char>;

// What SDL2_image made of the bytes, as the texture took it: RGBA32 rows.
bool referenceDecode(const Bytes& bytes, DecodedImage* out)
{
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The second argument hands the stream over to SDL2_image, which closes it on success and on
    // failure alike.
    SDL_Surface* loaded = source ? IMG_Load_RW(source, 1) : nullptr;
    if (!loaded) {
        return false;
    }
    // RGBA32 names a byte order, red first in memory on little- and big-endian machines, so the
    // bytes can be compared with the decoder's directly.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    // Released before the check below, so a failed conversion does not leak the loaded surface.
    SDL_FreeSurface(loaded);
    if (!rgba) {
        return false;
    }
    out->width = rgba->w;
    out->height = rgba->h;
    out->pixels.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
    // Copied row by row because a surface's pitch may exceed width * 4, and that padding must not
    // get into the packed output.
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(out->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4,
                    static_cast<const unsigned char*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    }
    SDL_FreeSurface(rgba);
    return true;
}

// The first differing pixel, or "" when both are the same picture.
std::string firstDifference(const DecodedImage& ours, const DecodedImage& theirs)
{
    // Sizes come first: the loop below uses one offset for both buffers, which needs pictures of
    // equal size.
    if (ours.width != theirs.width || ours.height != theirs.height) {
        return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " instead of " +
               std::to_string(theirs.width) + "x" + std::to_string(theirs.height);
    }
    for (size_t i = 0; i < ours.pixels.size(); i += 4) {
        if (std::memcmp(&ours.pixels[i], &theirs.pixels[i], 4) != 0) {
            // With a width of 37, a difference at byte 160 is pixel 40, reported as (3, 1).
            const size_t pixel = i / 4;
            auto rgba = [&](const DecodedImage& image) {
                return std::to_string(image.pixels[i]) + "," + std::to_string(image.pixels[i + 1]) + "," +
                       std::to_string(image.pixels[i + 2]) + "," + std::to_string(image.pixels[i + 3]);
            };
            return "pixel (" + std::to_string(pixel % static_cast<size_t>(ours.width)) + ", " +
                   std::to_string(pixel / static_cast<size_t>(ours.width)) + ") is " + rgba(ours) +
                   " instead of " + rgba(theirs);
        }
    }
    return "";
}

// A PNG file written by libpng: `depth` bits a sample, the samples given one value per
// sample (16-bit values use the whole range), rows top first.
struct PngSpec {
    const char* name;
    int colorType;
    int depth;
    bool interlaced;
    int paletteSize;                         // palette pictures: entries
    std::vector<unsigned char> transparency; // palette: tRNS alphas
    bool colourKey;                          // grey and RGB: a tRNS colour
};

// The trailing arguments default to a picture without interlacing, palette or tRNS. A palette
// picture has to pass a paletteSize above zero, because writePng takes its samples modulo that
// number.
PngSpec pngSpec(const char* name, int colorType, int depth, bool interlaced = false, int paletteSize = 0,
                std::vector<unsigned char> transparency = {}, bool colourKey = false)
{
    return PngSpec{name, colorType, depth, interlaced, paletteSize, std::move(transparency), colourKey};
}

// Samples per pixel as stored in the file: a palette pixel is one sample, its index, although it
// decodes to a colour.
int channelsOf(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// libpng's write callback: it receives the file in successive pieces and appends them to the Bytes
// that writePng registered as the io pointer.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The order is libpng's: size, palette and transparency are set first, png_write_info writes them,
// then come the pixels and the end chunk. The samples follow a fixed formula, so the same spec and
// size give the same picture.
Bytes writePng(const PngSpec& spec, int width, int height)
{
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, appendBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), spec.depth,
                 spec.colorType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The casts wrap modulo 256: entry 40 has red 280 - 256 = 24, green 215 and blue 121.
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = static_cast<png_byte>(i * 7);
        palette[i].green = static_cast<png_byte>(255 - i);
        palette[i].blue = static_cast<png_byte>(i * 3 + 1);
    }
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, spec.paletteSize);
    }
    // The key is a fraction of the largest sample, so it is in range at any depth: 8 bits give
    // grey 85 and RGB (85, 51, 36), 4 bits give grey 5.
    const int maxValue = (1 << spec.depth) - 1;
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>(maxValue / 3);
    key.red = static_cast<png_uint_16>(maxValue / 3);
    key.green = static_cast<png_uint_16>(maxValue / 5);
    key.blue = static_cast<png_uint_16>(maxValue / 7);
    // tRNS holds either alphas by palette index or one clear colour, depending on the colour type,
    // so one form is passed and the other left null.
    if (!spec.transparency.empty()) {
        png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()),
                     nullptr);
    } else if (spec.colourKey) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first. The swap acts on pixel data, so it is set after
    // the header chunks and before the first row.
    if (spec.depth == 16) {
        png_set_swap(png); // the samples below are in this machine's order
    }
    const int channels = channelsOf(spec.colorType);
    const int bytesPerSample = spec.depth == 16 ? 2 : 1;
    // Samples below 8 bits share bytes, and a row is rounded up to whole bytes: 37 one-bit samples
    // take (37 + 7) / 8 = 5 bytes, 37 RGB pixels of 16 bits take 37 * 3 * 2 = 222.
    const int samplesPerByte = spec.depth < 8 ? 8 / spec.depth : 1;
    const size_t rowBytes = static_cast<size_t>((width * channels + samplesPerByte - 1) / samplesPerByte) *
                            static_cast<size_t>(bytesPerSample);
    // Zeroed because samples below 8 bits are ORed into their byte; the unused bits at a row's end
    // stay zero as well.
    std::vector<unsigned char> pixels(rowBytes * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = pixels.data() + rowBytes * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int s = x * channels + c;
                // Every value turns up, the key and the palette's ends among them.
                int value = (x * 37 + y * 11 + c * 101) % (maxValue + 1);
                // Folds the value into the entries written, since an index past the palette would
                // make the file invalid.
                if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
                    value %= spec.paletteSize;
                }
                // Keyed pixels take the key in all their channels, because a match in one channel
                // alone does not make a pixel clear.
                const bool keyed = spec.colourKey && (x + y) % 5 == 0;
                if (keyed) {
                    const png_uint_16 keyedRgb[] = {key.red, key.green, key.blue};
                    value = channels == 1 ? key.gray : keyedRgb[c % 3];
                }
                // Times 257 repeats a byte in both halves: 37 becomes 0x2525, and an odd column's
                // extra 128 makes it 0x25a5, so the two bytes differ. Larger products wrap at 16
                // bits. A key goes in unscaled, since it has to equal the tRNS colour exactly.
                if (spec.depth == 16) {
                    const auto wide = keyed ? static_cast<uint16_t>(value)
                                            : static_cast<uint16_t>(value * 257 + (x & 1) * 128);
                    std::memcpy(row + s * 2, &wide, 2);
                } else if (spec.depth == 8) {
                    row[s] = static_cast<unsigned char>(value);
                } else {
                    // The first sample sits in the highest bits: at 2 bits, sample 1 of a byte is
                    // shifted by 8 - 2 * 2 = 4 and sample 3 by 0.
                    const int shift = 8 - spec.depth * (s % samplesPerByte + 1);
                    row[s / samplesPerByte] |= static_cast<unsigned char>(value << shift);
                }
            }
        }
    }
    // png_write_image wants the whole picture as row pointers, because an interlaced file goes
    // over the rows in several passes.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] = pixels.data() + rowBytes * static_cast<size_t>(y);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

struct JpegSpec {
    const char* name;
    J_COLOR_SPACE space;
    // Has to agree with the colour space: 3 for RGB, 1 for grey, 4 for CMYK.
    int components;
    bool progressive;
    bool subsampled;
};

JpegSpec jpegSpec(const char* name, J_COLOR_SPACE space, int components, bool progressive = false,
                  bool subsampled = false)
{
    return JpegSpec{name, space, components, progressive, subsampled};
}

// The source format must be set before jpeg_set_defaults, which derives the file's colour space
// from it. Quality, progression and sampling then adjust those defaults, and all of it has to
// precede jpeg_start_compress.
Bytes writeJpeg(const JpegSpec& spec, int width, int height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Attached before jpeg_create_compress, which already reports its own failures through this
    // handler.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and may replace it as the file grows. Pointer and
    // size are final after jpeg_finish_compress, and freeing the buffer is left to this function.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = spec.components;
    info.in_color_space = spec.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    if (spec.progressive) {
        jpeg_simple_progression(&info);
    }
    // Doubling the first component's sampling stores the two colour components at half size both
    // ways. The 1 has to be written too, because libjpeg's default here is already 2.
    if (spec.components == 3) {
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = spec.subsampled ? 2 : 1;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width * spec.components));
    // jpeg_write_scanlines advances next_scanline, which gives the row number and ends the loop.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < spec.components; ++c) {
                // Slopes that differ by channel plus a checkerboard of 4 x 4 squares: pixel (4, 0)
                // has red 4 * 3 + 90 = 102. The mask wraps larger sums, which adds hard edges.
                row[static_cast<size_t>(x * spec.components + c)] = static_cast<unsigned char>(
                    (x * (c + 3) + y * (5 - c) + ((x / 4 + y / 4) % 2) * 90) & 0xff);
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// A file that cannot be opened gives an empty vector, which expectSameAsBefore reports as a
// failure.
Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed ASSERT leaves just this function, so a caller's loop goes on with its next picture; the
// trace tells which one failed.
void expectSameAsBefore(const Bytes& file, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(file.empty());
    DecodedImage theirs;
    ASSERT_TRUE(referenceDecode(file, &theirs)) << IMG_GetError();
    DecodedImage ours;
    std::string error;
    ASSERT_TRUE(ImageDecoder::decode(file.data(), file.size(), &ours, &error)) << error;
    EXPECT_EQ(firstDifference(ours, theirs), "");
}

TEST(ImageDecoderTest, EveryPictureOfTheAssetPackDecodesAsBefore)
{
    int pictures = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(STORY_BINARY_DIR "/assets")) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".png" || extension == ".jpg") {
            expectSameAsBefore(readFile(entry.path()), entry.path().string());
            ++pictures;
        }
    }
    // Without a lower bound, an almost empty assets directory would pass with next to nothing
    // compared.
    EXPECT_GT(pictures, 50);
}

TEST(ImageDecoderTest, EveryKindOfPngDecodesAsBefore)
{
    // Alphas by palette index: entry 2 is clear here, and entries from 4 on, absent from the list,
    // are opaque.
    const std::vector<unsigned char> oneClear = {255, 255, 0, 255};
    const std::vector<unsigned char> translucent = {255, 128, 0, 40};
    const PngSpec specs[] = {
        pngSpec("rgba", PNG_COLOR_TYPE_RGBA, 8),
        pngSpec("rgba 16-bit", PNG_COLOR_TYPE_RGBA, 16),
        pngSpec("rgba interlaced", PNG_COLOR_TYPE_RGBA, 8, true),
        pngSpec("rgb", PNG_COLOR_TYPE_RGB, 8),
        pngSpec("rgb 16-bit", PNG_COLOR_TYPE_RGB, 16),
        pngSpec("rgb with a clear colour", PNG_COLOR_TYPE_RGB, 8, false, 0, {}, true),
        pngSpec("rgb 16-bit with a clear colour", PNG_COLOR_TYPE_RGB, 16, false, 0, {}, true),
        pngSpec("grey", PNG_COLOR_TYPE_GRAY, 8),
        pngSpec("grey 1-bit", PNG_COLOR_TYPE_GRAY, 1),
        pngSpec("grey 2-bit", PNG_COLOR_TYPE_GRAY, 2),
        pngSpec("grey 4-bit interlaced", PNG_COLOR_TYPE_GRAY, 4, true),
        pngSpec("grey 16-bit", PNG_COLOR_TYPE_GRAY, 16),
        pngSpec("grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8),
        pngSpec("grey alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16),
        pngSpec("palette", PNG_COLOR_TYPE_PALETTE, 8, false, 200),
        pngSpec("palette 4-bit", PNG_COLOR_TYPE_PALETTE, 4, false, 16),
        pngSpec("palette 1-bit interlaced", PNG_COLOR_TYPE_PALETTE, 1, true, 2),
        pngSpec("palette with one clear entry", PNG_COLOR_TYPE_PALETTE, 8, false, 64, oneClear),
        pngSpec("palette with translucent entries", PNG_COLOR_TYPE_PALETTE, 8, false, 64, translucent),
        pngSpec("palette 2-bit with translucent entries", PNG_COLOR_TYPE_PALETTE, 2, false, 4, translucent),
    };
    // 37 is odd, so rows of samples below 8 bits end in a partly used byte.
    for (const PngSpec& spec : specs) {
        expectSameAsBefore(writePng(spec, 37, 23), spec.name);
    }
}

// The one kind the old loader misread (it took grey and alpha bytes for RGB565
// colours): now grey, clear exactly where the file's clear level is.
TEST(ImageDecoderTest, AGreyPngWithAClearLevelIsGreyAndClearAtThatLevel)
{
    for (const int depth : {4, 8, 16}) {
        SCOPED_TRACE(depth);
        const Bytes file = writePng(
            pngSpec("grey with a clear level", PNG_COLOR_TYPE_GRAY, depth, false, 0, {}, true), 37, 23);
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(ImageDecoder::decode(file.data(), file.size(), &image, &error)) << error;
        const int maxValue = (1 << depth) - 1;
        // This is 85 at all three depths: 5 * 255 / 15, 85 * 255 / 255 and 21845 * 255 / 65535.
        const int keyGrey = (maxValue / 3) * 255 / maxValue; // widened, or the high byte of 16 bits
        int clear = 0;
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            const unsigned char* p = &image.pixels[i];
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << i / 4;
            ASSERT_TRUE(p[3] == 0 || p[3] == 255) << "pixel " << i / 4;
            // At 16 bits an opaque pixel may show the key's grey: 85 * 257 + 128 = 21973 is not
            // the key 21845, yet its high byte is 85 too.
            if (p[3] == 0) {
                EXPECT_EQ(p[0], keyGrey) << "pixel " << i / 4;
                ++clear;
            } else if (depth <= 8) {
                EXPECT_NE(p[0], keyGrey) << "pixel " << i / 4; // 16 bits: only the exact level is clear
            }
        }
        int keyedPixels = 0;
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x) {
                keyedPixels += (x + y) % 5 == 0;
            }
        }
        // Not an exact count, as the pattern can hit the key by itself: at 4 bits pixel (1, 0) is
        // 37 % 16 = 5, the key, without being a keyed pixel.
        EXPECT_GE(clear, keyedPixels);
    }
}

TEST(ImageDecoderTest, EveryKindOfJpegDecodesAsBefore)
{
    const JpegSpec specs[] = {
        jpegSpec("rgb", JCS_RGB, 3),
        jpegSpec("rgb subsampled", JCS_RGB, 3, false, true),
        jpegSpec("rgb progressive", JCS_RGB, 3, true),
        jpegSpec("grey", JCS_GRAYSCALE, 1),
        jpegSpec("cmyk", JCS_CMYK, 4),
    };
    // 45 x 29 is a multiple of neither 8 nor 16, so the blocks at the right and bottom edges are
    // partly filled.
    for (const JpegSpec& spec : specs) {
        expectSameAsBefore(writeJpeg(spec, 45, 29), spec.name);
    }
}

// Puts a new size into a PNG's header and mends the header's checksum.
Bytes withPngSize(Bytes file, uint32_t width, uint32_t height)
{
    for (int i = 0; i < 4; ++i) {
        // The signature takes 8 bytes and IHDR's length and type 8 more, so the width is at 16 and
        // the height at 20, high byte first: 16000 is 00 00 3e 80.
        file[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        file[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk's type and 13 data bytes, 17 from offset 12, and is stored
    // right after them. Left as it was, it would get the file refused for damage and not for its
    // size.
    const uLong crc = crc32(0, file.data() + 12, 17);
    for (int i = 0; i < 4; ++i) {
        file[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
    return file;
}

// Puts a new size into a JPEG's frame header.
Bytes withJpegSize(Bytes file, uint16_t width, uint16_t height)
{
    // Looks for a baseline (c0) or progressive (c2) frame marker behind the two-byte start marker.
    // Marker, length and precision take 5 bytes, so the height is at i + 5 and the width at i + 7.
    // If neither marker turns up, the file comes back unchanged.
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xff && (file[i + 1] == 0xc0 || file[i + 1] == 0xc2)) {
            file[i + 5] = static_cast<unsigned char>(height >> 8);
            file[i + 6] = static_cast<unsigned char>(height);
            file[i + 7] = static_cast<unsigned char>(width >> 8);
            file[i + 8] = static_cast<unsigned char>(width);
            break;
        }
    }
    return file;
}

TEST(ImageDecoderTest, DamagedAndOversizedPicturesAreRefusedWithAReason)
{
    const Bytes png = writePng(pngSpec("rgba", PNG_COLOR_TYPE_RGBA, 8), 40, 30);
    const Bytes jpeg = writeJpeg(jpegSpec("rgb", JCS_RGB, 3), 40, 30);
    Bytes badChecksum = png;
    // Signature and IHDR fill 33 bytes and the next chunk's length and type 8 more, so its data
    // starts at 41.
    badChecksum[50] ^= 0x55; // inside the image data
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    // The reason is a fragment looked for in the whole message. 16000 x 16000 gets past the width
    // limit that stops 100000 and is refused for its 256 million pixels.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'p', 'i', 'c'}, "not a PNG or JPEG"},
        {"png cut in its header", Bytes(png.begin(), png.begin() + 20), "ends"},
        {"png cut in its pixels", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
         "ends"},
        {"png with damaged pixel data", badChecksum, "IDAT"},
        {"png wider than any texture", withPngSize(png, 100000, 2), "exceeds user limit"},
        {"png of too many pixels", withPngSize(png, 16000, 16000), "too large"},
        {"png of no pixels", withPngSize(png, 0, 30), "Image width is zero"},
        {"jpeg of too many pixels", withJpegSize(jpeg, 20000, 20000), "too large"},
        {"jpeg cut before its frame", Bytes(jpeg.begin(), jpeg.begin() + 30), "no image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        // A leftover value, so that the zero expected below shows that a failed decode clears the
        // output.
        image.width = 7;
        std::string error;
        EXPECT_FALSE(ImageDecoder::decode(c.file.data(), c.file.size(), &image, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(ImageDecoderTest, AJpegWhoseDataEndsEarlyKeepsTheRowsItHad)
{
    const Bytes whole = writeJpeg(jpegSpec("rgb", JCS_RGB, 3), 64, 64);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3));
    DecodedImage ours;
    std::string error;
    // Unlike the cut PNG above, a JPEG with part of its scan data missing has to decode
    // successfully.
    ASSERT_TRUE(ImageDecoder::decode(cut.data(), cut.size(), &ours, &error)) << error;
    DecodedImage theirs;
    ASSERT_TRUE(referenceDecode(cut, &theirs));
    EXPECT_EQ(firstDifference(ours, theirs), "");
    DecodedImage complete;
    ASSERT_TRUE(ImageDecoder::decode(whole.data(), whole.size(), &complete, &error));
    // The comparison covers 8 rows of 64 RGBA pixels: without subsampling, a row of JPEG blocks is
    // 8 pixels high.
    EXPECT_EQ(std::memcmp(ours.pixels.data(), complete.pixels.data(), 64 * 4 * 8), 0) << "the first rows";
}

TEST(ImageDecoderTest, TighterLimitsRefuseWhatTheDefaultsTake)
{
    const Bytes png = writePng(pngSpec("rgba", PNG_COLOR_TYPE_RGBA, 8), 40, 30);
    const Bytes jpeg = writeJpeg(jpegSpec("rgb", JCS_RGB, 3), 40, 30);
    ImageDecoder::Limits limits;
    // One pixel fewer than the pictures have, 1199 against 1200.
    limits.maxPixels = 40 * 30 - 1;
    for (const Bytes* file : {&png, &jpeg}) {
        DecodedImage image;
        std::string error;
        // The same bytes pass under the default limits, so the refusal that follows comes from
        // maxPixels.
        EXPECT_TRUE(ImageDecoder::decode(file->data(), file->size(), &image, &error)) << error;
        EXPECT_FALSE(ImageDecoder::decode(file->data(), file->size(), limits, &image, &error));
        EXPECT_NE(error.find("too large (40 x 30)"), std::string::npos) << error;
    }
}

} // namespace
