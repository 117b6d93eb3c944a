/*
 * Launches programs with posix_spawn, collects their exit results and manages the files they leave
 * behind. startChild builds the environment and the redirections and returns at once, while
 * runChild adds the blocking wait. A pid from startChild has to go through waitForChild once, or
 * the ended child stays a zombie.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

// The pointers lead into the given strings, so the vector must outlive the result and stay
// unchanged. The closing null is how the spawned program finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

pid_t startChild(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
                 const std::string& outputFile, const std::string& errorFile, int keepOpen)
{
    if (argv.empty()) {
        return -1;
    }
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Inherited variables that are about to be replaced are left out, so no name appears
        // twice: "DISPLAY=:0" is looked up as "DISPLAY". An entry without '=' is compared whole.
        if (environment.count(text.substr(0, text.find('='))) == 0) {
            env.push_back(text);
        }
    }
    for (const auto& [name, value] : environment) {
        env.push_back(name + "=" + value);
    }
    std::vector<std::string> args = argv;
    std::vector<char*> envp = pointersTo(env);
    std::vector<char*> argp = pointersTo(args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errorFile == outputFile) {
        // File actions run in the order added, so descriptor 1 is already the file here.
        // Duplicating it gives both streams one shared offset; a second open would start at zero
        // and overwrite the first stream's text.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (keepOpen >= 0) {
        // A descriptor opened with close-on-exec survives only as a copy of itself.
        posix_spawn_file_actions_adddup2(&actions, keepOpen, keepOpen);
    }
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int waitForChild(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    // An exit code of 3 comes back as 3, and an end by SIGTERM (15) as 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runChild(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
             const std::string& outputFile, const std::string& errorFile)
{
    const pid_t pid = startChild(argv, environment, outputFile, errorFile);
    return pid > 0 ? waitForChild(pid) : -1;
}

std::string readTextFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

ScratchFolder::ScratchFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in place, so pattern is the real path
    // afterwards. On failure _path stays empty, which tells the destructor there is nothing to
    // remove.
    if (mkdtemp(pattern.data())) {
        _path = pattern + "/";
    }
}

ScratchFolder::~ScratchFolder()
{
    if (!_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
}

} // namespace testing_support
