// demo-pictures FILE: writes the C++ source of kPictureFiles, the PNG files of the
// demo server's pictures, so the server serves them without making them at start.
// Exits with 1 when FILE cannot be written.
#include "DemoAssets.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo-pictures FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "// Written by demo-pictures at build time; do not edit.\n"
           "#include \"DemoAssets.h\"\n\nnamespace demo {\nnamespace {\n\n";
    int index = 0;
    for (const demo::Picture& picture : demo::kPictures) {
        const std::string png = demo::makePng(picture.width, picture.height, picture.fill, picture.border);
        out << "// " << picture.name << "\nconstexpr unsigned char kPicture" << index++ << "[] = {";
        for (size_t i = 0; i < png.size(); ++i) {
            out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<unsigned char>(png[i]))
                << ",";
        }
        out << "\n};\n\n";
    }
    out << "} // namespace\n\nconst PictureFile kPictureFiles[] = {\n";
    index = 0;
    for (const demo::Picture& picture : demo::kPictures) {
        out << "    {\"" << picture.name << "\", kPicture" << index << ", sizeof kPicture" << index << "},\n";
        ++index;
    }
    out << "};\nconst size_t kPictureFileCount = " << index << ";\n\n} // namespace demo\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "demo-pictures: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
