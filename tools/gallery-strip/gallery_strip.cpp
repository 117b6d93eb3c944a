// gallery-strip OUT.png WIDTH IN.png...: shrinks each picture to WIDTH pixels wide
// (keeping its shape, smoothly) and sets them side by side, in the given order, with a
// thin gap, into one PNG. For the README's strip of the autoplayer's gallery, so the
// pictures committed stay small. Exits 1 with the reason when a picture cannot be
// read or the strip cannot be written, 2 for a bad command line.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kGap = 4;
constexpr int kMinWidth = 16;
constexpr int kMaxWidth = 1280;

// Halves the picture while it is at least twice as wide as `width`, averaging each
// square of four pixels, then scales the rest of the way: sharp enough, no aliasing.
SDL_Surface* shrink(SDL_Surface* picture, int width)
{
    SDL_Surface* current = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGBA32, 0);
    while (current && current->w >= 2 * width) {
        SDL_Surface* half =
            SDL_CreateRGBSurfaceWithFormat(0, current->w / 2, current->h / 2, 32, SDL_PIXELFORMAT_RGBA32);
        if (!half) {
            SDL_FreeSurface(current);
            return nullptr;
        }
        for (int y = 0; y < half->h; ++y) {
            const auto* top = static_cast<const Uint8*>(current->pixels) + 2 * y * current->pitch;
            const Uint8* bottom = top + current->pitch;
            auto* out = static_cast<Uint8*>(half->pixels) + y * half->pitch;
            for (int x = 0; x < half->w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    const int sum =
                        top[8 * x + c] + top[8 * x + 4 + c] + bottom[8 * x + c] + bottom[8 * x + 4 + c];
                    out[4 * x + c] = static_cast<Uint8>((sum + 2) / 4);
                }
            }
        }
        SDL_FreeSurface(current);
        current = half;
    }
    if (!current || current->w == width) {
        return current;
    }
    const int height = current->h * width / current->w;
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (scaled) {
        SDL_SetSurfaceBlendMode(current, SDL_BLENDMODE_NONE);
        SDL_Rect to{0, 0, width, height};
        SDL_BlitScaled(current, nullptr, scaled, &to);
    }
    SDL_FreeSurface(current);
    return scaled;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: gallery-strip OUT.png WIDTH IN.png...\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    if (width < kMinWidth || width > kMaxWidth) {
        std::fprintf(stderr, "gallery-strip: WIDTH must be from %d to %d\n", kMinWidth, kMaxWidth);
        return 2;
    }
    std::vector<SDL_Surface*> pictures;
    int height = 0;
    for (int i = 3; i < argc; ++i) {
        SDL_Surface* picture = IMG_Load(argv[i]);
        SDL_Surface* small = picture ? shrink(picture, width) : nullptr;
        SDL_FreeSurface(picture);
        if (!small) {
            std::fprintf(stderr, "gallery-strip: cannot read %s: %s\n", argv[i], IMG_GetError());
            return 1;
        }
        height = std::max(height, small->h);
        pictures.push_back(small);
    }
    const int count = static_cast<int>(pictures.size());
    SDL_Surface* strip = SDL_CreateRGBSurfaceWithFormat(0, count * width + (count - 1) * kGap, height, 32,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!strip) {
        std::fprintf(stderr, "gallery-strip: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(strip, nullptr, SDL_MapRGBA(strip->format, 255, 255, 255, 0));
    for (int i = 0; i < count; ++i) {
        SDL_Rect to{i * (width + kGap), 0, width, pictures[i]->h};
        SDL_SetSurfaceBlendMode(pictures[i], SDL_BLENDMODE_NONE);
        SDL_BlitSurface(pictures[i], nullptr, strip, &to);
        SDL_FreeSurface(pictures[i]);
    }
    const bool written = IMG_SavePNG(strip, argv[1]) == 0;
    SDL_FreeSurface(strip);
    if (!written) {
        std::fprintf(stderr, "gallery-strip: cannot write %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    return 0;
}
