// Programs run by tests as child processes (the `story` program, Xvfb, probes), and the
// scratch folders they write into.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// What a child's environment differs in from the test's: a name given here gets this
// value; every other variable is passed on as it is.
using EnvironmentChanges = std::map<std::string, std::string>;

// Starts `argv` (argv[0] is the program's path) with its standard output written to
// `outputFile` and its standard error to `errorFile` (the same file for both when
// they are equal). `keepOpen` names a descriptor of the test's that the child gets
// under the same number even when it was opened close-on-exec. Returns the child's
// pid, or -1 when it cannot be started.
pid_t startChild(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
                 const std::string& outputFile, const std::string& errorFile, int keepOpen = -1);
// Waits for the child to end: its exit code, or 128 + the signal that ended it.
int waitForChild(pid_t pid);
// Starts the child and waits for it; -1 when it could not be started.
int runChild(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
             const std::string& outputFile, const std::string& errorFile);

// The whole file as text; empty when it cannot be read.
std::string readTextFile(const std::string& path);

// A new folder under the system's temporary folder, removed with all it holds when the
// object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's path with a trailing slash; empty when it could not be made.
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

} // namespace testing_support
