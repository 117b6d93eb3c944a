/*
 * Exercises a key-value store kept in an SQLite file: exact values across reopening, type
 * conversion, damaged or unopenable files, full disks, missing write rights and processes killed
 * while writing. Each test gets a temporary folder as the writable path; the store is a singleton
 * that opens its file there on getInstance, so it is destroyed before the path changes. Writes to
 * an open store can be read back at once, but reach the disk with a flush or a clean close. Some
 * tests put a faulty file system under SQLite, others fork children, which must not inherit an
 * open connection.
 */
#include "engine/store/UserDefault.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include "FaultVfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using engine::FileUtils;
using engine::UserDefault;
using testing_support::FaultVfs;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites the bytes from `at` on and leaves the rest of an existing file alone. Opening for
// both reading and writing does not truncate, but it fails when the file is absent, so the second
// open creates it.
void writeFile(const fs::path& path, const std::string& bytes, std::streamoff at = 0)
{
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) {
        out.open(path, std::ios::binary | std::ios::out);
    }
    out.seekp(at);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<fs::path> filesStartingWith(const fs::path& dir, const std::string& prefix)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An instance left by an earlier test would still be using that test's folder.
        UserDefault::destroyInstance();
        std::string pattern = (fs::temp_directory_path() / "userdefault-test-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the pattern holds the real folder
        // name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        FileUtils::getInstance()->setWritablePath(_dir.string());
        _sink = engine::addLogSink([this](const std::string& line) {
            // Lines from other parts of the engine are left out, so tests can count exactly what
            // the store logged.
            if (line.rfind("UserDefault:", 0) == 0) {
                _storeLog.push_back(line);
            }
        });
    }

    void TearDown() override
    {
        // The store closes before its folder is deleted, and while the sink still stands. The sink
        // captures this fixture, so it must be removed before the fixture goes away.
        UserDefault::destroyInstance();
        engine::removeLogSink(_sink);
        std::error_code ignored;
        fs::remove_all(_dir, ignored);
    }

    // Goes through a clean close, which commits pending writes, and then reads from disk. Store
    // pointers obtained earlier are invalid afterwards, so callers take the returned one.
    static UserDefault* reopen()
    {
        UserDefault::destroyInstance();
        return UserDefault::getInstance();
    }

    fs::path dbPath() const { return _dir / UserDefault::kFileName; }

    fs::path _dir;
    std::vector<std::string> _storeLog;
    int _sink = 0;
};

// The explicit length of 10 keeps the text after the embedded nul; built from the bare literal,
// that string would end after three characters.
const std::string kOddStrings[] = {
    "",
    "it's \"quoted\"",
    "'); DROP TABLE data; --",
    "한국어 설정 값",
    std::string("nul\0inside", 10),
    std::string(100000, 'x'),
};

TEST_F(UserDefaultTest, EveryTypeSurvivesReopeningExactly)
{
    // These include values that rounding to short decimal text would change, the sign of zero, the
    // smallest subnormal and infinity.
    const float floats[] = {1.6e12f, 0.1f, -0.0f, FLT_MAX, FLT_TRUE_MIN, 1.0f / 3.0f, INFINITY};
    const double doubles[] = {0.1, 1.6e12, -1e-300, DBL_MAX, DBL_TRUE_MIN, -INFINITY};
    const int ints[] = {0, -1, INT_MIN, INT_MAX, 1};

    UserDefault* store = UserDefault::getInstance();
    ASSERT_TRUE(store->isAvailable());
    auto key = [](const char* kind, size_t i) { return std::string(kind) + "_" + std::to_string(i); };
    for (size_t i = 0; i < std::size(floats); ++i) {
        store->setFloatForKey(key("float", i).c_str(), floats[i]);
    }
    for (size_t i = 0; i < std::size(doubles); ++i) {
        store->setDoubleForKey(key("double", i).c_str(), doubles[i]);
    }
    for (size_t i = 0; i < std::size(ints); ++i) {
        store->setIntegerForKey(key("int", i).c_str(), ints[i]);
    }
    for (size_t i = 0; i < std::size(kOddStrings); ++i) {
        store->setStringForKey(key("string", i).c_str(), kOddStrings[i]);
        // Odd keys too: they are bound as parameters, never spliced into the SQL.
        store->setStringForKey(kOddStrings[i].c_str(), "by odd key");
    }
    store->setBoolForKey("yes", true);
    store->setBoolForKey("no", false);
    store->setDoubleForKey("nan", NAN);
    ASSERT_TRUE(store->flush());

    store = reopen();
    ASSERT_TRUE(store->isAvailable());
    for (size_t i = 0; i < std::size(floats); ++i) {
        // The default 7 is in none of the value lists, so a lost key cannot pass for a stored
        // value.
        const float got = store->getFloatForKey(key("float", i).c_str(), 7.0f);
        // The bits are compared because -0.0f == 0.0f holds, and a lost sign would go unnoticed.
        EXPECT_EQ(std::memcmp(&got, &floats[i], sizeof got), 0) << "float " << floats[i] << " read " << got;
    }
    for (size_t i = 0; i < std::size(doubles); ++i) {
        EXPECT_EQ(store->getDoubleForKey(key("double", i).c_str(), 7.0), doubles[i]);
    }
    for (size_t i = 0; i < std::size(ints); ++i) {
        EXPECT_EQ(store->getIntegerForKey(key("int", i).c_str(), 7), ints[i]);
    }
    for (size_t i = 0; i < std::size(kOddStrings); ++i) {
        EXPECT_EQ(store->getStringForKey(key("string", i).c_str(), "default"), kOddStrings[i]);
        // Keys are passed as C strings, so the one with the embedded nul is cut to its first three
        // letters in the write and the read alike.
        EXPECT_EQ(store->getStringForKey(kOddStrings[i].c_str()), "by odd key") << kOddStrings[i];
    }
    // Each default is the opposite of the stored value, so falling back to it fails the test.
    EXPECT_TRUE(store->getBoolForKey("yes", false));
    EXPECT_FALSE(store->getBoolForKey("no", true));
    // NaN is unequal even to itself, so it needs its own check.
    EXPECT_TRUE(std::isnan(store->getDoubleForKey("nan", 7.0)));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(_storeLog.empty()) << _storeLog.front();
}

TEST_F(UserDefaultTest, AbsentKeysGiveTheDefault)
{
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getBoolForKey("isBackSound", true), true);
    EXPECT_EQ(store->getIntegerForKey("popup_index", -1), -1);
    EXPECT_EQ(store->getFloatForKey("popup_setting_time", -1.0f), -1.0f);
    EXPECT_EQ(store->getDoubleForKey("absent", 2.5), 2.5);
    EXPECT_EQ(store->getStringForKey("current_ssl_version", "0"), "0");
    // A null key is answered with the default, like an absent one.
    EXPECT_EQ(store->getIntegerForKey(nullptr, 4), 4);
    EXPECT_FALSE(store->hasKey("popup_index"));

    store->setIntegerForKey("popup_index", 3);
    store->deleteValueForKey("popup_index");
    EXPECT_EQ(store->getIntegerForKey("popup_index", -1), -1);
    // The key was set and deleted without a flush between, and the close must leave no trace of
    // it.
    EXPECT_TRUE(reopen()->getKeys().empty());
}

TEST_F(UserDefaultTest, ReadsSeeUnflushedWritesAndCleanCloseCommitsThem)
{
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("b", 1);
    store->setStringForKey("a", "first");
    EXPECT_EQ(store->getIntegerForKey("b"), 1);
    // A new value replaces the old one together with its type.
    store->setStringForKey("b", "now a string");
    store->setFloatForKey("c", 2.5f);
    ASSERT_TRUE(store->flush());
    // The key is already on disk here and its deletion is not flushed, so the close has to commit
    // deletions as well as values.
    store->deleteValueForKey("c");
    store->setIntegerForKey("d", 4);
    EXPECT_EQ(store->getStringForKey("b"), "now a string");
    // Keys come back sorted although "b" was written before "a", and pending changes are already
    // merged with the flushed ones.
    EXPECT_EQ(store->getKeys(), (std::vector<std::string>{"a", "b", "d"}));

    store = reopen();
    EXPECT_EQ(store->getKeys(), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(store->getIntegerForKey("d"), 4);
    EXPECT_FALSE(store->hasKey("c"));
}

TEST_F(UserDefaultTest, ReadingUnderAnotherTypeConverts)
{
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("int", 7);
    store->setFloatForKey("float", 2.75f);
    store->setDoubleForKey("huge", 1e300);
    store->setBoolForKey("bool", true);
    store->setStringForKey("word", "abc");
    store->setStringForKey("number", "-3.5");
    store->setStringForKey("wholeNumber", "12");
    store->setStringForKey("truth", "true");
    store->setStringForKey("spaced", " 12");

    // Expected result of each getter. Fractions are cut towards zero, so 2.75 reads as 2 and -3.5
    // as -3; 1e300 is held at INT_MAX as an int and becomes infinity as a float. Text with a
    // leading space is not taken as a number, and "true" counts as a bool but not as a number.
    struct Case {
        const char* key;
        int asInt;
        double asDouble;
        float asFloat;
        bool asBool;
        const char* asString;
    };
    // Defaults are -1, -1.0 and false: a -1 below means the default came back.
    const Case cases[] = {
        {"int", 7, 7.0, 7.0f, true, "7"},
        {"float", 2, 2.75, 2.75f, true, "2.75"},
        {"huge", INT_MAX, 1e300, INFINITY, true, "1e+300"},
        {"bool", 1, 1.0, 1.0f, true, "1"},
        {"word", -1, -1.0, -1.0f, false, "abc"},
        {"number", -3, -3.5, -3.5f, true, "-3.5"},
        {"wholeNumber", 12, 12.0, 12.0f, true, "12"},
        {"truth", -1, -1.0, -1.0f, true, "true"},
        {"spaced", -1, -1.0, -1.0f, false, " 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store->getIntegerForKey(c.key, -1), c.asInt);
        EXPECT_EQ(store->getDoubleForKey(c.key, -1.0), c.asDouble);
        EXPECT_EQ(store->getFloatForKey(c.key, -1.0f), c.asFloat);
        EXPECT_EQ(store->getBoolForKey(c.key, false), c.asBool);
        EXPECT_EQ(store->getStringForKey(c.key, "default"), c.asString);
    }
}

// Two kinds of damage: a file that was never a database, and a real one whose pages
// were overwritten (only a read of every page finds that).
TEST_F(UserDefaultTest, UnreadableDatabaseIsMovedAsideIntactAndStoreStartsEmpty)
{
    // The first byte comes out as 13, so the file cannot begin with the header text of an SQLite
    // database.
    std::string garbage(5000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
    }

    // Not a database at all.
    writeFile(dbPath(), garbage);
    UserDefault* store = UserDefault::getInstance();
    ASSERT_TRUE(store->isAvailable());
    EXPECT_TRUE(store->getKeys().empty());
    ASSERT_EQ(_storeLog.size(), 1u);
    EXPECT_NE(_storeLog[0].find(dbPath().string()), std::string::npos) << _storeLog[0];
    EXPECT_NE(_storeLog[0].find("not a database"), std::string::npos) << _storeLog[0];
    auto moved = filesStartingWith(_dir, std::string(UserDefault::kFileName) + ".corrupt");
    ASSERT_EQ(moved.size(), 1u);
    // The damaged file is kept byte for byte, so its contents could still be examined or rescued.
    EXPECT_EQ(readFile(moved[0]), garbage);

    // The fresh store works; fill it past a few pages, then damage those pages.
    for (int i = 0; i < 200; ++i) {
        store->setStringForKey(("key" + std::to_string(i)).c_str(), std::string(300, 'v'));
    }
    store = reopen();
    EXPECT_EQ(store->getKeys().size(), 200u);
    // The clean close folds the write-ahead log into the main file. With a log left over, SQLite
    // could read newer copies of the damaged pages from it and the damage would not show.
    UserDefault::destroyInstance();
    ASSERT_FALSE(fs::exists(dbPath().string() + "-wal"));
    const std::string damage = garbage.substr(0, 4096);
    // The damage covers bytes 12288 to 16383. The 200 values of 300 bytes take at least 60000, so
    // it falls inside the file, and the header at its start stays valid.
    writeFile(dbPath(), damage, 4096 * 3);
    // Taken before the store opens the file again, to compare with what is moved aside.
    const std::string damaged = readFile(dbPath());

    _storeLog.clear();
    store = UserDefault::getInstance();
    ASSERT_TRUE(store->isAvailable());
    EXPECT_TRUE(store->getKeys().empty());
    ASSERT_EQ(_storeLog.size(), 1u);
    EXPECT_NE(_storeLog[0].find(dbPath().string()), std::string::npos) << _storeLog[0];
    moved = filesStartingWith(_dir, std::string(UserDefault::kFileName) + ".corrupt");
    ASSERT_EQ(moved.size(), 2u) << "the second move must not replace the first";
    std::vector<std::string> movedContents = {readFile(moved[0]), readFile(moved[1])};
    // The order of a directory listing is unspecified, so each content is searched for in both
    // files.
    EXPECT_NE(std::find(movedContents.begin(), movedContents.end(), garbage), movedContents.end());
    EXPECT_NE(std::find(movedContents.begin(), movedContents.end(), damaged), movedContents.end());

    store->setIntegerForKey("after", 1);
    EXPECT_EQ(reopen()->getIntegerForKey("after"), 1);
}

TEST_F(UserDefaultTest, UnopenableLocationGivesDefaultsAndLogsOnce)
{
    // `prepare` sets up the obstacle inside the test folder, and `writablePath` is relative to
    // that folder.
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> prepare;
        std::string writablePath;
    };
    const Case cases[] = {
        {"writable path is a file", [](const fs::path& dir) { writeFile(dir / "file", "x"); }, "file"},
        {"database path is a directory",
         [](const fs::path& dir) { fs::create_directory(dir / "sub" / UserDefault::kFileName); }, "sub"},
    };
    fs::create_directory(_dir / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(_dir);
        // The instance from the round before is tied to its own path; destroying it makes the next
        // getInstance try the new one.
        UserDefault::destroyInstance();
        FileUtils::getInstance()->setWritablePath((_dir / c.writablePath).string());
        // Cleared after the destroy, so the count below covers this round's instance alone.
        _storeLog.clear();

        UserDefault* store = UserDefault::getInstance();
        EXPECT_FALSE(store->isAvailable());
        for (int i = 0; i < 3; ++i) {
            store->setIntegerForKey("popup_index", 5);
            store->setStringForKey("gameKey", "christmasZilo");
            EXPECT_FALSE(store->flush());
        }
        // A store that never opened drops its writes, so the default comes back; an open store
        // that merely fails to commit keeps them readable.
        EXPECT_EQ(store->getIntegerForKey("popup_index", -1), -1);
        EXPECT_EQ(store->getStringForKey("gameKey", "none"), "none");
        EXPECT_TRUE(store->getKeys().empty());
        // The failed open and three rounds of writes and flushes together leave a single line.
        ASSERT_EQ(_storeLog.size(), 1u);
        EXPECT_NE(_storeLog[0].find(store->getFilePath()), std::string::npos) << _storeLog[0];
    }
    // A location that cannot be opened is not treated as a corrupt database: the directory stays
    // where it is.
    EXPECT_TRUE(fs::is_directory(_dir / "sub" / UserDefault::kFileName));
    EXPECT_TRUE(filesStartingWith(_dir / "sub", std::string(UserDefault::kFileName) + ".corrupt").empty());
}

std::string keyNumber(int i)
{
    return "key" + std::to_string(i);
}

// For i = 27 this is a run of 'b' followed by "27": the letter repeats every 26 values, and the
// number keeps them apart.
std::string valueNumber(int i, size_t size = 200)
{
    return std::string(size, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

TEST_F(UserDefaultTest, AFullDiskKeepsWritesPendingAndTheFlushAfterSpaceReturnsCommitsThem)
{
    // SQLite settles on a file system when a connection opens, so the faulty one has to be in
    // place before getInstance.
    FaultVfs vfs;
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("before", 1);
    store->setIntegerForKey("kept", 1);
    ASSERT_TRUE(store->flush());

    // Room for part of the commit: the disk fills up in its middle.
    vfs.fillDiskAfter(6000);
    // Fifty values of about 200 bytes come to more than 10000, well past the 6000 the disk still
    // accepts.
    for (int i = 0; i < 50; ++i) {
        store->setStringForKey(keyNumber(i).c_str(), valueNumber(i));
    }
    store->deleteValueForKey("before");
    EXPECT_FALSE(store->flush());
    // Shows that the flush failed because of the full disk and not for another reason.
    EXPECT_GT(vfs.refusedWrites(), 0);
    // A write made between two failed commits has to join those already pending.
    store->setIntegerForKey("while-full", 2);
    EXPECT_FALSE(store->flush());
    // Nothing is lost to the failed commits: every write reads back at once.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(store->getStringForKey(keyNumber(i).c_str()), valueNumber(i)) << i;
    }
    EXPECT_FALSE(store->hasKey("before"));
    EXPECT_EQ(store->getIntegerForKey("while-full"), 2);
    // The 50 numbered keys plus "kept" and "while-full" make 52; "before" is deleted, though its
    // row is still on disk.
    EXPECT_EQ(store->getKeys().size(), 52u);

    vfs.clear();
    EXPECT_TRUE(store->flush());
    store = reopen();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(store->getStringForKey(keyNumber(i).c_str()), valueNumber(i)) << i;
    }
    EXPECT_FALSE(store->hasKey("before"));
    EXPECT_EQ(store->getIntegerForKey("while-full"), 2);
    EXPECT_EQ(store->getIntegerForKey("kept"), 1);
    ASSERT_EQ(_storeLog.size(), 1u); // once for the whole spell of failures
    EXPECT_NE(_storeLog[0].find("database or disk is full"), std::string::npos) << _storeLog[0];
}

TEST_F(UserDefaultTest, AStatementFailingMidTransactionLosesNoWrite)
{
    FaultVfs vfs;
    UserDefault* store = UserDefault::getInstance();
    ASSERT_TRUE(store->isAvailable());
    // More than the page cache holds, so the transaction's pages go to the log while
    // the statements run, and the write that fails is a statement's, not the commit's.
    vfs.fillDiskAfter(1 << 20, SQLITE_IOERR_WRITE);
    // Forty values of 100000 letters make 4000000 bytes against the 1048576 let through, so the
    // writing breaks off long before the last key.
    constexpr int kKeys = 40;
    for (int i = 0; i < kKeys; ++i) {
        store->setStringForKey(keyNumber(i).c_str(), valueNumber(i, 100000));
    }
    EXPECT_FALSE(store->flush());
    EXPECT_GT(vfs.refusedWrites(), 0);
    // A failed transaction is undone as a whole, so even the writes whose statements had succeeded
    // must still be held by the store.
    for (int i = 0; i < kKeys; ++i) {
        ASSERT_EQ(store->getStringForKey(keyNumber(i).c_str()), valueNumber(i, 100000)) << i;
    }
    vfs.clear();
    EXPECT_TRUE(store->flush());
    store = reopen();
    for (int i = 0; i < kKeys; ++i) {
        ASSERT_EQ(store->getStringForKey(keyNumber(i).c_str()), valueNumber(i, 100000)) << i;
    }
}

// Root writes to a write-protected file anyway, so the protection is the file system's
// answer, given through the fault file system.
TEST_F(UserDefaultTest, AWriteProtectedStoreFileKeepsWritesPendingAndFlushSaysSo)
{
    // The value 1 is committed through the normal file system first, to tell the stored value from
    // the pending 2 later.
    UserDefault::getInstance()->setIntegerForKey("popup_index", 1);
    ASSERT_TRUE(UserDefault::getInstance()->flush());
    UserDefault::destroyInstance();

    FaultVfs vfs;
    vfs.openReadOnly(true);
    UserDefault* store = UserDefault::getInstance();
    ASSERT_TRUE(store->isAvailable());
    EXPECT_EQ(store->getIntegerForKey("popup_index"), 1);
    store->setIntegerForKey("popup_index", 2);
    EXPECT_EQ(store->getIntegerForKey("popup_index"), 2);
    EXPECT_FALSE(store->flush());
    // The second call checks that a failed flush does not forget its pending write and then report
    // success.
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(store->getIntegerForKey("popup_index"), 2);
    ASSERT_EQ(_storeLog.size(), 1u);
    EXPECT_NE(_storeLog[0].find("readonly"), std::string::npos) << _storeLog[0];

    // The order matters: the store closes while the protection still holds, so its last attempt to
    // commit fails too. Cleared first, the fault would let the close write the 2, and the check
    // below would find it.
    UserDefault::destroyInstance();
    vfs.clear();
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("popup_index"), 1);
}

// Runs `body` in a child process without root's rights (as nobody when this is root)
// and hands back what it returned; nothing when the rights cannot be dropped.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& body)
{
    UserDefault::destroyInstance(); // no connection may cross the fork
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        // Groups go first and the user last, because after setuid the process no longer has the
        // right to change its groups. The non-zero exit status becomes an empty result in the
        // parent.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(77);
        }
        const std::string result = body();
        const bool sent = write(fds[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        // _exit skips exit handlers and the rest of the test program, so the child neither reports
        // test results nor runs TearDown on the folder the parent still uses.
        _exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    // The parent's copy of the write end is closed by now; while it stayed open, the loop below
    // would never see the end of the pipe.
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // Waiting comes after reading, since a child blocked on a full pipe would never exit.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

TEST_F(UserDefaultTest, WithoutWriteRightsWritesStayPendingAndTheLogNamesTheFirstError)
{
    // A folder the child may enter but not write, and a store file it may only read.
    UserDefault::getInstance()->setIntegerForKey("popup_index", 1);
    ASSERT_TRUE(UserDefault::getInstance()->flush());
    // The clean close leaves everything in the main file, so copying that one file gives a
    // complete store.
    UserDefault::destroyInstance();
    fs::create_directory(_dir / "closed");
    fs::create_directory(_dir / "open");
    fs::create_directory(_dir / "sealed");
    fs::copy_file(dbPath(), _dir / "open" / UserDefault::kFileName);
    fs::copy_file(dbPath(), _dir / "sealed" / UserDefault::kFileName);
    // mkdtemp makes the folder accessible to its owner alone, and a child running as another user
    // has to enter it.
    fs::permissions(_dir, fs::perms(0755));
    // Rights are withdrawn only after the copies are in place, because without root the copy into
    // a closed folder would fail.
    fs::permissions(_dir / "closed", fs::perms(0555));
    fs::permissions(_dir / "sealed", fs::perms(0555));
    fs::permissions(_dir / "open", fs::perms(0777));
    fs::permissions(_dir / "open" / UserDefault::kFileName, fs::perms(0444));

    // Builds the body for one folder. It runs in the child, whose store and log are its own
    // copies, so all the parent learns is the returned text, such as "2 not flushed " followed by
    // the first log line.
    auto attempt = [this](const char* folder) {
        return [this, folder] {
            FileUtils::getInstance()->setWritablePath((_dir / folder).string());
            _storeLog.clear();
            UserDefault* store = UserDefault::getInstance();
            store->setIntegerForKey("popup_index", 2);
            const int seen = store->getIntegerForKey("popup_index", -1);
            const bool flushed = store->flush();
            return std::to_string(seen) + (flushed ? " flushed " : " not flushed ") +
                   (_storeLog.empty() ? std::string() : _storeLog[0]);
        };
    };
    const std::optional<std::string> closed = runUnprivileged(attempt("closed"));
    const std::optional<std::string> readOnly = runUnprivileged(attempt("open"));
    // A store in a folder that cannot be written: SQLite can make no log file beside it.
    const std::optional<std::string> sealed = runUnprivileged([this] {
        FileUtils::getInstance()->setWritablePath((_dir / "sealed").string());
        _storeLog.clear();
        UserDefault* store = UserDefault::getInstance();
        // Read before the write, to show that the sealed store can still be read.
        const int stored = store->getIntegerForKey("popup_index", -1);
        store->setIntegerForKey("popup_index", 2);
        const int seen = store->getIntegerForKey("popup_index", -1);
        const bool flushed = store->flush();
        return std::to_string(stored) + " " + std::to_string(seen) +
               (store->isReadOnly() ? " read-only" : "") + (flushed ? " flushed " : " not flushed ") +
               (_storeLog.empty() ? std::string() : _storeLog[0]);
    });
    if (!closed || !readOnly || !sealed) {
        GTEST_SKIP() << "cannot run without write rights here";
    }
    // An unopenable store drops its writes; the log names why, not a later retry's error.
    EXPECT_EQ(closed->rfind("-1 not flushed ", 0), 0u) << *closed;
    EXPECT_NE(closed->find("Permission denied"), std::string::npos) << *closed;
    EXPECT_EQ(closed->find("No such file"), std::string::npos) << *closed;
    // The 2 is the pending write read back: this store opened, unlike the closed one, which gave
    // the default -1.
    EXPECT_EQ(readOnly->rfind("2 not flushed ", 0), 0u) << *readOnly;
    // The stored 1 was readable, and the pending 2 hid it within that process.
    EXPECT_EQ(sealed->rfind("1 2 read-only not flushed ", 0), 0u) << *sealed;
    EXPECT_NE(sealed->find("changes will not be kept"), std::string::npos) << *sealed;
    // Just the database file is in the folder, with no log or moved copy beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(_dir / "sealed"), fs::directory_iterator()), 1);
    // Without root, the folder must be writable again for the store to open normally and for
    // TearDown to delete its contents.
    fs::permissions(_dir / "sealed", fs::perms(0755));
    FileUtils::getInstance()->setWritablePath((_dir / "sealed").string());
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("popup_index", -1), 1);
    // The store must not make the file writable to get its way.
    EXPECT_EQ(fs::status(_dir / "open" / UserDefault::kFileName).permissions() & fs::perms::owner_write,
              fs::perms::none);
}

// What the child has written for a counter value besides the counter itself: several
// pages, so that a kill can land between the pages of one commit.
std::string payloadFor(int value)
{
    // Value 30 gives 6000 times 'e' and then "30", so a payload left by a different commit cannot
    // match the counter.
    return std::string(6000, static_cast<char>('a' + value % 26)) + std::to_string(value);
}

// Reports the value it started from once the store is open, then every value whose
// flush has returned.
[[noreturn]] void writeCounterUntilKilled(int reportFd)
{
    UserDefault* store = UserDefault::getInstance();
    int value = store->getIntegerForKey("counter", 0);
    for (;;) {
        // The first report is the value found on opening, before anything is written; each later
        // one follows a successful flush. So few bytes go into a pipe in one piece, and a kill
        // cannot leave half a number.
        if (write(reportFd, &value, sizeof value) != sizeof value) {
            _exit(3);
        }
        ++value;
        // Counter and payload go into the same flush, so after a kill the parent must find both
        // from the same commit.
        store->setIntegerForKey("counter", value);
        store->setStringForKey("payload", payloadFor(value));
        if (!store->flush()) {
            // Leaving by exit instead of by signal is what the parent detects as a failure.
            _exit(3);
        }
    }
}

TEST_F(UserDefaultTest, FlushedValuesSurviveSigkillAtRandomMoments)
{
    constexpr int kKills = 250;
    // The fixed seed repeats the same delays on every run, though where each kill lands still
    // depends on scheduling.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayMicros(0, 2000);

    // The value found after the last kill, from which the next child must start.
    int stored = 0;
    int killsAfterAFlush = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // No database connection may cross the fork.
        UserDefault::destroyInstance();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            // This call never returns, so the child does not run on into the parent's half of the
            // loop.
            writeCounterUntilKilled(fds[1]);
        }
        ::close(fds[1]);
        // Every fourth kill counts from the fork and may land while the child opens
        // (and recovers) the store. The others wait for the open and then for none,
        // one or two flushes, so that they land among the flushes however fast this
        // machine syncs.
        int reported;
        // If the child dies before reporting anything, the value of the round before still counts
        // as the last one flushed.
        int lastFlushed = stored;
        const int reportsToAwait = kill % 4;
        for (int i = 0; i < reportsToAwait && read(fds[0], &reported, sizeof reported) == sizeof reported;
             ++i) {
            lastFlushed = reported;
        }
        if (reportsToAwait > 0) {
            // With 10 stored and three reports awaited, the child sends 10, 11 and 12, and 12 - 2
            // is 10 again. A lower number would mean that it lost a committed value.
            EXPECT_EQ(lastFlushed - (reportsToAwait - 1), stored) << "the child read another counter";
        }
        usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An exit status here would mean that a flush or a report failed before the kill arrived.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped by itself with status " << status;

        // Collects reports sent between the last awaited one and the kill. The child is gone and
        // the parent's write end is closed, so the loop ends once the pipe is empty.
        while (read(fds[0], &reported, sizeof reported) == sizeof reported) {
            lastFlushed = reported;
        }
        ::close(fds[0]);
        // The first report only repeats the stored value, so a larger one proves that at least one
        // flush returned in this round.
        killsAfterAFlush += lastFlushed > stored ? 1 : 0;

        // Opening in the parent makes SQLite recover from whatever the killed child left behind.
        UserDefault* store = UserDefault::getInstance();
        ASSERT_TRUE(store->isAvailable());
        const int value = store->getIntegerForKey("counter", 0);
        // The child reports a value only after its flush returned and writes the next
        // one only after reporting, so the only unreported value it can have committed
        // is the one after the last report.
        ASSERT_TRUE(value == lastFlushed || value == lastFlushed + 1)
            << "kill " << kill << ": stored " << value << ", last flushed " << lastFlushed;
        // A counter of 0 means that nothing has been committed yet, so there is no payload to
        // compare.
        if (value > 0) {
            ASSERT_EQ(store->getStringForKey("payload"), payloadFor(value)) << "kill " << kill;
        }
        stored = value;
    }
    // After none of the kills may the store have had an error to log, such as a database moved
    // aside as corrupt.
    EXPECT_TRUE(_storeLog.empty()) << _storeLog.front();
    std::cout << "[ crash    ] " << kKills << " SIGKILLs, " << killsAfterAFlush
              << " after at least one flush; counter reached " << stored << std::endl;
}

} // namespace
