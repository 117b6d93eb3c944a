// The real `story` program with its writable folder on a nearly full disk for a whole
// story: a file system of 1 MiB (tmpfs, mounted by the test and gone after it) filled
// but for 64 KiB, so the first flushes fit and the later ones meet a full disk, and the
// downloaded pictures do not fit at all. The game must go on as on a roomy disk, and
// no setting a flush reported on disk may be lost. Mounting needs root (as CI and our
// machines run); without it the test is skipped and says why.
#include "e2e/HardeningStory.h"

#include "app/SettingsKeys.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

using hardening::EventLine;
using hardening::SettingsLedger;
using hardening::StartResult;
using hardening::StoryStart;

constexpr const char* kDiskSize = "size=1m";
// What the filler leaves free: the store's files when they begin (the database, its
// write-ahead log and its index) and a few commits more.
constexpr uintmax_t kFreeBytes = 64 * 1024;

// A small file system mounted on `path` for as long as the object lives.
class SmallDisk {
public:
    explicit SmallDisk(std::string path) : _path(std::move(path))
    {
        std::filesystem::create_directories(_path);
        if (::mount("tmpfs", _path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, kDiskSize) != 0) {
            _error = std::strerror(errno);
        } else {
            _mounted = true;
        }
    }
    ~SmallDisk()
    {
        if (_mounted) {
            ::umount2(_path.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return _mounted; }
    const std::string& error() const { return _error; }

    uintmax_t freeBytes() const
    {
        struct statvfs info {};
        return ::statvfs(_path.c_str(), &info) == 0 ? uintmax_t(info.f_bavail) * info.f_frsize : 0;
    }
    // Fills the disk with one file until `left` bytes are free.
    bool fillUpTo(uintmax_t left)
    {
        const uintmax_t free = freeBytes();
        if (free <= left) {
            return true;
        }
        std::ofstream filler(fillerPath(), std::ios::binary);
        const std::string block(4096, '\0');
        for (uintmax_t written = 0; written + block.size() <= free - left; written += block.size()) {
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        filler.close();
        return filler.good() || freeBytes() <= left;
    }
    void removeFiller() { std::filesystem::remove(fillerPath()); }

private:
    std::string fillerPath() const { return _path + "filler"; }

    std::string _path;
    bool _mounted = false;
    std::string _error;
};

// The scenes entered and, in the autoplayed story, each scene, stage and ending the
// child saw. Not the title's popups: their pictures are downloaded into the writable
// folder, and a picture that does not fit on the disk is not shown. Nor the cards: the
// autoplayer hears them, and on the full disk the sound switches were not kept, so the
// two disks play with the sound set differently.
std::vector<std::string> storyline(const StartResult& result)
{
    std::vector<std::string> seen;
    for (const EventLine& line : result.lines) {
        const bool shown = line.type == "autoplay" && line.value.rfind("popup ", 0) != 0 &&
                           line.value.rfind("card ", 0) != 0;
        if (line.type == "scene" || shown) {
            seen.push_back(line.type + " " + line.value);
        }
    }
    return seen;
}

int flushes(const StartResult& result, bool ok)
{
    int count = 0;
    for (const EventLine& line : result.lines) {
        count += line.type == "flush" && line.ok == ok ? 1 : 0;
    }
    return count;
}

// A start that ran to its end on its own, with no complaint of the store but a failed
// commit: no database moved aside, none that would not open.
void expectPlayedToItsEnd(const StartResult& result, const std::string& errors)
{
    EXPECT_EQ(result.exitCode, 0) << errors;
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back().type, "exit");
    for (const EventLine& line : result.lines) {
        if (line.type == "log" && line.value.rfind("UserDefault:", 0) == 0) {
            EXPECT_NE(line.value.find("cannot commit"), std::string::npos) << line.value;
        }
    }
}

TEST(HardeningDiskFullTest, OnANearlyFullDiskTheStoryGoesOnAndNoFlushedSettingIsLost)
{
    testing_support::ScratchFolder scratch("hardening-disk");
    const std::string& folder = scratch.path();
    ASSERT_FALSE(folder.empty());
    SmallDisk disk(folder + "disk/");
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error()
                     << "); the nearly full disk needs root";
    }
    const std::string writable = folder + "disk/storygame/";
    std::filesystem::create_directories(writable);
    ASSERT_TRUE(disk.fillUpTo(kFreeBytes));
    ASSERT_LE(disk.freeBytes(), kFreeBytes);
    const std::string roomy = folder + "roomy/";
    std::filesystem::create_directories(roomy);
    // The autoplayed story, each habit stage switching the sound, the story again. Not
    // strict: the pictures the title downloads do not fit, and the game shows what it
    // shows for a picture it could not load.
    const hardening::StoryStarts kinds = hardening::storyStarts(folder, false);
    std::vector<StoryStart> starts = {kinds.story};
    starts.insert(starts.end(), kinds.soundSwitches.begin(), kinds.soundSwitches.end());
    starts.push_back(kinds.story);

    SettingsLedger ledger;
    SettingsLedger roomyLedger;
    int failedStarts = 0;
    for (size_t n = 0; n < starts.size(); ++n) {
        const StoryStart& start = starts[n];
        const unsigned seed = static_cast<unsigned>(22 + n);
        SCOPED_TRACE("start " + std::to_string(n) + " (" + start.name + ", --seed " + std::to_string(seed) +
                     ")");
        const std::string events = folder + "events-" + std::to_string(n) + ".jsonl";
        const StartResult full = hardening::playStart(hardening::storyArgv(start, writable, events, seed),
                                                      folder, events, {}, &ledger);
        expectPlayedToItsEnd(full, testing_support::readTextFile(folder + "err.txt"));
        failedStarts += flushes(full, false) > 0 ? 1 : 0;

        // The same start on a roomy disk: the scenes the story goes through.
        const std::string roomyEvents = folder + "roomy-" + std::to_string(n) + ".jsonl";
        const StartResult reference = hardening::playStart(
            hardening::storyArgv(start, roomy, roomyEvents, seed), folder, roomyEvents, {}, &roomyLedger);
        expectPlayedToItsEnd(reference, testing_support::readTextFile(folder + "err.txt"));
        EXPECT_EQ(flushes(reference, false), 0);
        EXPECT_EQ(storyline(full), storyline(reference));

        // What the next start finds, on a copy so that it finds the files as they are.
        const std::string snapshot = folder + "snapshot/";
        std::filesystem::create_directories(snapshot);
        hardening::copyStore(writable, snapshot);
        hardening::withStoreIn(snapshot, [&](engine::UserDefault* store) {
            for (const std::string& failure : ledger.check(store, true)) {
                ADD_FAILURE() << failure;
            }
        });
        std::filesystem::remove_all(snapshot);
        if (HasFailure()) {
            return;
        }
    }
    // The disk was nearly full indeed: some flushes went to disk, later ones did not.
    EXPECT_GT(ledger.flushesOk(), 0);
    EXPECT_GT(ledger.flushesFailed(), 0);
    EXPECT_GT(failedStarts, 1);
    EXPECT_EQ(ledger.flushed(SettingsKeys::kIsCheckPrivacy), "true");

    // With room again the store commits at once, and still holds what it held.
    disk.removeFiller();
    const std::string events = folder + "events-room.jsonl";
    const StartResult after = hardening::playStart(hardening::storyArgv(kinds.story, writable, events, 99),
                                                   folder, events, {}, &ledger);
    expectPlayedToItsEnd(after, testing_support::readTextFile(folder + "err.txt"));
    EXPECT_GT(flushes(after, true), 0);
    EXPECT_EQ(flushes(after, false), 0);
    hardening::withStoreIn(writable, [&](engine::UserDefault* store) {
        for (const std::string& failure : ledger.check(store, false)) {
            ADD_FAILURE() << failure;
        }
    });
    std::printf("nearly full disk: %d flushes on disk, %d failed, in %d of %zu starts\n", ledger.flushesOk(),
                ledger.flushesFailed(), failedStarts, starts.size());
}

} // namespace
