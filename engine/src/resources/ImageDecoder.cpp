#include "engine/resources/ImageDecoder.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace engine {
namespace {

// libjpeg-turbo's own advice for untrusted streams: a progressive picture needs a
// handful of scans, and a crafted one with thousands makes each cost a full pass.
constexpr int kMaxJpegScans = 500;
// What libjpeg may allocate beyond the output rows (coefficient buffers of a
// progressive picture at the largest size allowed).
constexpr long kMaxJpegWorkMemory = 512L * 1024 * 1024;

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool withinLimits(long long width, long long height, const ImageDecoder::Limits& limits, std::string* error)
{
    if (width <= 0 || height <= 0) {
        *error = "the picture has no pixels";
        return false;
    }
    if (width > limits.maxSide || height > limits.maxSide ||
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) > limits.maxPixels) {
        *error = "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------
// PNG. libpng reports errors by longjmp from inside its calls back to the setjmp in
// readPng. Everything with a destructor lives in PngRead, made before that setjmp and
// destroyed after it returns, so a jump never skips a destructor; the error text is
// copied into a plain buffer by the handler.

struct PngRead {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[160] = {};
    char warning[160] = {};          // the last one: libpng's errors about limits say why only there
    std::vector<unsigned char> rows; // as libpng gives them, before the RGBA pass
    std::vector<png_bytep> rowPointers;

    ~PngRead()
    {
        if (png) {
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        }
    }
};

void pngError(png_structp png, png_const_charp message)
{
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(read->message, sizeof read->message, read->warning[0] ? "%s (%s)" : "%s",
                  message ? message : "libpng error", read->warning);
    png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp message)
{
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(read->warning, sizeof read->warning, "%s", message ? message : "");
}

void pngReadBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (length > read->size - read->offset) {
        png_error(png, "the file ends inside the picture");
    }
    std::memcpy(out, read->data + read->offset, length);
    read->offset += length;
}

// How the pixels come out of libpng, and how they become RGBA.
enum class PngLayout { Rgba, Rgb, GreyAlpha, Grey, Palette };

struct PngPlan {
    PngLayout layout = PngLayout::Rgba;
    bool hasKey = false;
    unsigned char keyRgb[3] = {}; // Rgb: the colour that is transparent
    int keyIndex = -1;            // Palette: the one transparent entry
    png_color palette[256] = {};
    int paletteSize = 0;
};

// The transformations the desktop build always asked of libpng: 16 bits cut to 8,
// small depths unpacked, grey widened; a palette with a single fully transparent
// entry keeps its indices (that entry becomes the transparent one), any other
// transparency is expanded into an alpha channel. One kind is read as it should be
// rather than as it was: grey with a clear level (tRNS) comes out grey with that level
// clear, where the old loader took its grey and alpha bytes for 16-bit RGB colours.
void planPng(PngRead& read, PngPlan* plan)
{
    png_structp png = read.png;
    png_infop info = read.info;
    const int colorType = png_get_color_type(png, info);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY) {
        png_set_expand(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_bytep trans = nullptr;
        int transCount = 0;
        png_color_16p transColor = nullptr;
        png_get_tRNS(png, info, &trans, &transCount, &transColor);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            int transparent = -1;
            int i = 0;
            for (; i < transCount; ++i) {
                if (trans[i] == 0) {
                    if (transparent >= 0) {
                        break;
                    }
                    transparent = i;
                } else if (trans[i] != 255) {
                    break;
                }
            }
            if (i == transCount) {
                plan->hasKey = transparent >= 0;
                plan->keyIndex = transparent;
            } else {
                png_set_expand(png);
            }
        } else if (transColor && colorType == PNG_COLOR_TYPE_RGB) {
            // The key is compared with the 8-bit pixels through the low byte of each
            // of its channels, as it always was, even in a 16-bit picture.
            plan->hasKey = true;
            plan->keyRgb[0] = static_cast<unsigned char>(transColor->red);
            plan->keyRgb[1] = static_cast<unsigned char>(transColor->green);
            plan->keyRgb[2] = static_cast<unsigned char>(transColor->blue);
        }
    }
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int outType = png_get_color_type(png, info);
    if (outType == PNG_COLOR_TYPE_PALETTE) {
        plan->layout = PngLayout::Palette;
        png_colorp colors = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colors, &count) && colors) {
            plan->paletteSize = count < 0 ? 0 : (count > 256 ? 256 : count);
            std::memcpy(plan->palette, colors, sizeof(png_color) * static_cast<size_t>(plan->paletteSize));
        }
    } else if (channels == 4) {
        plan->layout = PngLayout::Rgba;
    } else if (channels == 3) {
        plan->layout = PngLayout::Rgb;
    } else if (channels == 2) {
        plan->layout = PngLayout::GreyAlpha;
    } else {
        plan->layout = PngLayout::Grey;
    }
}

// Holds the setjmp: no object with a destructor is made in here.
bool readPng(PngRead& read, const ImageDecoder::Limits& limits, PngPlan* plan, DecodedImage* out,
             std::string* error)
{
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, pngError, pngWarning);
    if (!read.png) {
        *error = "libpng cannot start";
        return false;
    }
    read.info = png_create_info_struct(read.png);
    if (!read.info) {
        *error = "libpng cannot start";
        return false;
    }
    if (setjmp(png_jmpbuf(read.png))) {
        *error = read.message;
        return false;
    }
    png_set_read_fn(read.png, &read, pngReadBytes);
    // libpng refuses what is over the limits while it reads the header, before any
    // row is allocated; ancillary chunks may not grow without bound either.
    png_set_user_limits(read.png, static_cast<png_uint_32>(limits.maxSide),
                        static_cast<png_uint_32>(limits.maxSide));
    png_set_chunk_cache_max(read.png, 128);
    png_set_chunk_malloc_max(read.png, 8 * 1024 * 1024);
    png_read_info(read.png, read.info);
    const png_uint_32 w = png_get_image_width(read.png, read.info);
    const png_uint_32 h = png_get_image_height(read.png, read.info);
    if (!withinLimits(w, h, limits, error)) {
        return false;
    }
    planPng(read, plan);
    const size_t rowBytes = png_get_rowbytes(read.png, read.info);
    // RGBA rows are the texture's already: they go straight into it.
    std::vector<unsigned char>& rows = plan->layout == PngLayout::Rgba ? out->pixels : read.rows;
    rows.resize(rowBytes * h);
    read.rowPointers.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) {
        read.rowPointers[y] = rows.data() + rowBytes * y;
    }
    png_read_image(read.png, read.rowPointers.data());
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    return true;
}

void pngToRgba(const PngRead& read, const PngPlan& plan, DecodedImage* out)
{
    if (plan.layout == PngLayout::Rgba) {
        return;
    }
    const size_t count = static_cast<size_t>(out->width) * static_cast<size_t>(out->height);
    out->pixels.resize(count * 4);
    unsigned char* dst = out->pixels.data();
    const unsigned char* src = read.rows.data();
    switch (plan.layout) {
    case PngLayout::Rgba:
        break;
    case PngLayout::Rgb:
        for (size_t i = 0; i < count; ++i, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            const bool keyed = plan.hasKey && src[0] == plan.keyRgb[0] && src[1] == plan.keyRgb[1] &&
                               src[2] == plan.keyRgb[2];
            dst[3] = keyed ? 0 : 255;
        }
        break;
    case PngLayout::GreyAlpha:
        for (size_t i = 0; i < count; ++i, src += 2, dst += 4) {
            dst[0] = dst[1] = dst[2] = src[0];
            dst[3] = src[1];
        }
        break;
    case PngLayout::Grey:
        for (size_t i = 0; i < count; ++i, ++src, dst += 4) {
            dst[0] = dst[1] = dst[2] = src[0];
            dst[3] = 255;
        }
        break;
    case PngLayout::Palette:
        for (size_t i = 0; i < count; ++i, ++src, dst += 4) {
            // An index past the palette shows the white an unset entry always had.
            const int index = src[0];
            const bool known = index < plan.paletteSize;
            dst[0] = known ? plan.palette[index].red : 255;
            dst[1] = known ? plan.palette[index].green : 255;
            dst[2] = known ? plan.palette[index].blue : 255;
            dst[3] = plan.hasKey && index == plan.keyIndex ? 0 : 255;
        }
        break;
    }
}

bool decodePng(const unsigned char* data, size_t size, const ImageDecoder::Limits& limits, DecodedImage* out,
               std::string* error)
{
    PngRead read;
    read.data = data;
    read.size = size;
    PngPlan plan;
    if (!readPng(read, limits, &plan, out, error)) {
        return false;
    }
    pngToRgba(read, plan, out);
    return true;
}

// ---------------------------------------------------------------------------------
// JPEG. The same shape: libjpeg's error_exit jumps back to the setjmp in readJpeg, and
// what must be freed lives in JpegRead, outside it. Warnings (data that ends early, a
// damaged marker) are not errors: libjpeg fills what is missing, as it always did here.

struct JpegRead {
    jpeg_decompress_struct info{};
    struct Errors {
        jpeg_error_mgr manager{};
        jmp_buf jump;
        char message[JMSG_LENGTH_MAX] = {};
    } errors;
    jpeg_progress_mgr progress{};
    bool created = false;
    std::vector<unsigned char> rows;

    ~JpegRead()
    {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

void jpegErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegRead::Errors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void jpegMessage(j_common_ptr) {}

void jpegProgress(j_common_ptr common)
{
    if (common->is_decompressor) {
        auto* info = reinterpret_cast<j_decompress_ptr>(common);
        if (info->input_scan_number > kMaxJpegScans) {
            auto* errors = reinterpret_cast<JpegRead::Errors*>(common->err);
            std::snprintf(errors->message, sizeof errors->message, "the picture has more than %d scans",
                          kMaxJpegScans);
            std::longjmp(errors->jump, 1);
        }
    }
}

// Holds the setjmp: no object with a destructor is made in here.
bool readJpeg(JpegRead& read, const unsigned char* data, size_t size, const ImageDecoder::Limits& limits,
              DecodedImage* out, std::string* error)
{
    read.info.err = jpeg_std_error(&read.errors.manager);
    read.errors.manager.error_exit = jpegErrorExit;
    read.errors.manager.output_message = jpegMessage;
    if (setjmp(read.errors.jump)) {
        *error = read.errors.message;
        return false;
    }
    jpeg_create_decompress(&read.info);
    read.created = true;
    read.info.mem->max_memory_to_use = kMaxJpegWorkMemory;
    read.progress.progress_monitor = jpegProgress;
    read.info.progress = &read.progress;
    jpeg_mem_src(&read.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&read.info, TRUE);
    if (!withinLimits(read.info.image_width, read.info.image_height, limits, error)) {
        return false;
    }
    // Four components (CMYK) are taken as they are stored, one byte a channel; the
    // rest libjpeg-turbo turns into opaque RGBA itself, rows straight into the texture's.
    const bool fourComponents = read.info.num_components == 4;
    read.info.out_color_space = fourComponents ? JCS_CMYK : JCS_EXT_RGBA;
    read.info.quantize_colors = FALSE;
    jpeg_start_decompress(&read.info);
    const JDIMENSION w = read.info.output_width;
    const JDIMENSION h = read.info.output_height;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<unsigned char>& rows = fourComponents ? read.rows : out->pixels;
    rows.resize(rowBytes * h);
    while (read.info.output_scanline < h) {
        JSAMPROW row = rows.data() + rowBytes * read.info.output_scanline;
        jpeg_read_scanlines(&read.info, &row, 1);
    }
    jpeg_finish_decompress(&read.info);
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    return true;
}

bool decodeJpeg(const unsigned char* data, size_t size, const ImageDecoder::Limits& limits, DecodedImage* out,
                std::string* error)
{
    JpegRead read;
    if (!readJpeg(read, data, size, limits, out, error)) {
        return false;
    }
    if (!read.rows.empty()) {
        // The stored C, M, Y, K bytes land in blue, green, red and alpha.
        out->pixels.resize(read.rows.size());
        unsigned char* dst = out->pixels.data();
        const unsigned char* src = read.rows.data();
        for (size_t i = 0; i < read.rows.size(); i += 4) {
            dst[i] = src[i + 2];
            dst[i + 1] = src[i + 1];
            dst[i + 2] = src[i];
            dst[i + 3] = src[i + 3];
        }
    }
    return true;
}

} // namespace

ImageDecoder::Format ImageDecoder::sniff(const unsigned char* data, size_t size)
{
    if (data && size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
        return Format::Png;
    }
    if (data && size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        return Format::Jpeg;
    }
    return Format::Unknown;
}

bool ImageDecoder::decode(const unsigned char* data, size_t size, DecodedImage* out, std::string* error)
{
    return decode(data, size, Limits{}, out, error);
}

bool ImageDecoder::decode(const unsigned char* data, size_t size, const Limits& limits, DecodedImage* out,
                          std::string* error)
{
    *out = DecodedImage{};
    bool ok = false;
    switch (sniff(data, size)) {
    case Format::Png:
        ok = decodePng(data, size, limits, out, error);
        break;
    case Format::Jpeg:
        ok = decodeJpeg(data, size, limits, out, error);
        break;
    case Format::Unknown:
        *error = size == 0 ? "the file is empty" : "not a PNG or JPEG picture";
        break;
    }
    if (!ok) {
        *out = DecodedImage{};
    }
    return ok;
}

} // namespace engine
