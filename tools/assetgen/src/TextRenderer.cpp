/*
 * Turns label text into a block of alpha values, using fonts opened once per size and kept until
 * closing. Opening comes first, then any number of renders, then closing; the lock is taken by
 * these three, and the font lookup relies on its caller holding it.
 */
#include "TextRenderer.h"

#include <SDL_ttf.h>

namespace assetgen {

TextRenderer& TextRenderer::instance()
{
    static TextRenderer renderer;
    return renderer;
}

bool TextRenderer::open(const std::string& fontPath, std::string* error)
{
    std::lock_guard<std::mutex> hold(_lock);
    // The library is started only if it is not already running.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        *error = std::string("the font library cannot start: ") + TTF_GetError();
        return false;
    }
    // A trial size proves the file usable before the path is accepted, and is kept as the first
    // cached font.
    TTF_Font* probe = TTF_OpenFont(fontPath.c_str(), 12);
    if (probe == nullptr) {
        *error = fontPath + ": " + TTF_GetError();
        return false;
    }
    _path = fontPath;
    _opened = true;
    _fonts.emplace_back(12, probe);
    return true;
}

// Fonts must be closed before the library shuts down.
void TextRenderer::close()
{
    std::lock_guard<std::mutex> hold(_lock);
    for (auto& f : _fonts) {
        TTF_CloseFont(f.second);
    }
    _fonts.clear();
    _opened = false;
    if (TTF_WasInit()) {
        TTF_Quit();
    }
}

// Call with the lock held; locking again here would deadlock. A size that fails is not remembered
// and is tried again next time.
TTF_Font* TextRenderer::fontOfSize(int size)
{
    for (auto& f : _fonts) {
        if (f.first == size) {
            return f.second;
        }
    }
    TTF_Font* font = TTF_OpenFont(_path.c_str(), size);
    if (font != nullptr) {
        _fonts.emplace_back(size, font);
    }
    return font;
}

std::vector<uint8_t> TextRenderer::render(const std::string& text, int size, int* width, int* height)
{
    *width = 0;
    *height = 0;
    std::lock_guard<std::mutex> hold(_lock);
    if (!_opened || text.empty()) {
        return {};
    }
    TTF_Font* font = fontOfSize(size);
    if (font == nullptr) {
        return {};
    }
    SDL_Color white = {255, 255, 255, 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (rendered == nullptr) {
        return {};
    }
    // This format fixes the byte order as R, G, B, A on every platform, so coverage is byte 3.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (surface == nullptr) {
        return {};
    }
    std::vector<uint8_t> coverage(static_cast<size_t>(surface->w) * surface->h);
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        // Rows may be padded, so they are stepped by pitch, not by width x 4.
        const uint8_t* row =
            static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            coverage[static_cast<size_t>(y) * surface->w + x] = row[x * 4 + 3];
        }
    }
    SDL_UnlockSurface(surface);
    *width = surface->w;
    *height = surface->h;
    SDL_FreeSurface(surface);
    return coverage;
}

} // namespace assetgen
