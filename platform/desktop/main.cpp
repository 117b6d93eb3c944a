// The `story` program: runs the game library on the desktop, as the Android activity
// runs it on a phone. `story --help` lists the options.
#include "desktop/DesktopApp.h"
#include "desktop/Options.h"
#include "desktop/SanitizerSuppressions.h"
#include "desktop/SceneDirectory.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::string program = argc > 0 ? argv[0] : "story";
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    desktop::Options options;
    std::string error;
    if (!desktop::parseOptions(args, &options, &error)) {
        // Only the error and where to look: the whole usage would scroll it away.
        std::fprintf(stderr, "story: %s\n(%s --help lists the options)\n", error.c_str(), program.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(desktop::usageText(program).c_str(), stdout);
        return 0;
    }
    if (options.listScenes) {
        for (const auto& entry : desktop::SceneDirectory::entries()) {
            std::printf("%s\n", entry.name);
        }
        return 0;
    }
    return desktop::DesktopApp(std::move(options)).run();
}
