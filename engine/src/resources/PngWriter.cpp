/*
 * Writes an RGBA pixel buffer, 8 bits a channel, to a PNG file through libpng. PngWriter::write
 * checks the arguments and opens the file, then writeRows sets up libpng and feeds it one pointer
 * per row. A PngWrite object owns the file and libpng's structs throughout. A libpng error jumps
 * back into writeRows and becomes a false return with a message, after which write removes the
 * partial file.
 */
#include "engine/resources/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// libpng reports errors by longjmp back to the setjmp in writeRows; what must be freed
// lives here, made before it and released after it returns.
struct PngWrite {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[160] = {};
    std::vector<png_const_bytep> rows;

    ~PngWrite()
    {
        if (png) {
            // The info struct may be missing if its creation failed; libpng then takes a null in
            // its place.
            png_destroy_write_struct(&png, info ? &info : nullptr);
        }
        if (file) {
            std::fclose(file);
        }
    }
};

void pngError(png_structp png, png_const_charp message)
{
    // This is the &write that writeRows gave to png_create_write_struct.
    auto* write = static_cast<PngWrite*>(png_get_error_ptr(png));
    std::snprintf(write->message, sizeof write->message, "%s", message ? message : "libpng error");
    // An error handler must not return to libpng, so control leaves by the jump.
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Holds the setjmp: no object with a destructor is made in here.
bool writeRows(PngWrite& write, const unsigned char* rgba, int width, int height, std::string* error)
{
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, pngError, pngWarning);
    write.info = write.png ? png_create_info_struct(write.png) : nullptr;
    if (!write.info) {
        *error = "libpng cannot start";
        return false;
    }
    if (setjmp(png_jmpbuf(write.png))) {
        *error = write.message;
        return false;
    }
    png_init_io(write.png, write.file);
    png_set_IHDR(write.png, write.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write.png, write.info);
    write.rows.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rows point into the caller's buffer, top row first and packed without padding: at width
        // 10, row 3 starts at byte 120.
        write.rows[static_cast<size_t>(y)] = rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    }
    png_write_image(write.png, const_cast<png_bytepp>(write.rows.data()));
    png_write_end(write.png, nullptr);
    return true;
}

} // namespace

bool PngWriter::write(const std::string& path, const unsigned char* rgba, int width, int height,
                      std::string* error)
{
    if (!rgba || width <= 0 || height <= 0) {
        *error = "no pixels to write";
        return false;
    }
    bool written = false;
    {
        // The inner scope ends before std::remove below, so the file is closed by then.
        PngWrite write;
        write.file = std::fopen(path.c_str(), "wb");
        if (!write.file) {
            *error = std::strerror(errno);
            return false;
        }
        written = writeRows(write, rgba, width, height, error);
        // Buffered bytes may reach the disk only here, so a full disk can show up this late.
        if (written && std::fflush(write.file) != 0) {
            *error = std::strerror(errno);
            written = false;
        }
    }
    if (!written) {
        std::remove(path.c_str());
    }
    return written;
}

} // namespace engine
