// The app's persistent settings: typed values (bool, int, float, double, string)
// under string keys, kept in one SQLite database, "UserDefault.sqlite", in the
// writable directory. The process owns the one instance (getInstance opens it on first
// use, destroyInstance commits and closes it). Writes are kept pending in memory and
// are visible to reads at once; flush commits all of them in one transaction, and once
// it returns true they survive the death of the process (write-ahead log, synced on
// commit). A commit that fails or is rolled back (a full disk, an I/O error, a
// write-protected file) leaves every write pending and flush returns false; the next
// flush tries again. Writes still pending when the process ends are lost.
//
// How it fails: it never throws and never stops the app. A database that cannot be
// opened (no writable directory, no permission) gives the defaults and drops writes,
// with one log line naming the file and the reason of the first failed attempt. One
// that exists but cannot be opened for writing (a folder that cannot be written, where
// SQLite cannot make its log files) is opened read-only, with one log line saying its
// changes will not be kept: its values are read, writes stay pending in memory (reads
// see them) and every flush returns false. A
// failing commit logs one line until a flush succeeds again. A file that is not a readable
// database is renamed to "UserDefault.sqlite.corrupt-<time>-<n>" (never deleted or
// overwritten), logged once, and the store starts empty. Main thread only.
//
// Reading a key under another type than it was written converts: numbers convert
// between int, float, double and bool (non-zero is true; a fraction read as int is
// cut towards zero, clamped to the int range); a string converts to a number only
// when the whole string is one ("12", "-3.5", "true"/"false" for bool), otherwise the
// default is returned; a number read as a string is its shortest exact decimal form
// ("42", "0.5"); a bool is stored as the integer 0 or 1.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class UserDefault {
public:
    static constexpr const char* kFileName = "UserDefault.sqlite";

    // Opens the store in the current writable directory on the first call.
    static UserDefault* getInstance();
    // Commits pending writes and closes; the next getInstance opens again, in the
    // writable directory of that moment.
    static void destroyInstance();

    // Each returns defaultValue for an absent key, a null key or an unavailable store.
    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    float getFloatForKey(const char* key, float defaultValue = 0.0f);
    double getDoubleForKey(const char* key, double defaultValue = 0.0);
    std::string getStringForKey(const char* key, const std::string& defaultValue = "");

    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setDoubleForKey(const char* key, double value);
    void setStringForKey(const char* key, const std::string& value);
    void deleteValueForKey(const char* key);

    // Commits the writes made since the last successful flush; true only when every
    // write so far is on disk. False when the commit failed (the writes stay pending, a
    // later flush tries again) or the store is unavailable.
    bool flush();

    bool hasKey(const char* key);
    // Every stored key, flushed or not, in byte order.
    std::vector<std::string> getKeys();

    // False when the database could not be opened: reads give defaults, writes drop.
    bool isAvailable() const { return _db != nullptr; }
    // True when it could only be opened for reading: nothing written is kept.
    bool isReadOnly() const { return _readOnly; }
    // The database file this instance opened (or tried to open).
    const std::string& getFilePath() const { return _path; }

    // Told of every set and delete (value as text, "" for a delete), for event logs.
    // One observer for the process; it outlives instances. Null clears it.
    using WriteObserver = std::function<void(const std::string& key, const std::string& value)>;
    static void setWriteObserver(WriteObserver observer);
    // Told of every flush and its result, after the commit (or its failure): a log that
    // records it knows which writes a crash may not take. One for the process, as above.
    using FlushObserver = std::function<void(bool committed)>;
    static void setFlushObserver(FlushObserver observer);

    UserDefault(const UserDefault&) = delete;
    UserDefault& operator=(const UserDefault&) = delete;

    // One value in the form it is kept in (only the source knows it).
    struct Value;

private:
    enum class OpenResult { kOk, kUnreadable, kUnavailable };
    // Read-only opens take no write lock; an immutable one also needs no -shm file,
    // which a folder that cannot be written cannot take.
    enum class Access { kReadWrite, kReadOnly, kImmutable };

    explicit UserDefault(std::string path);
    ~UserDefault();

    void open();
    // flush without its observer: true when nothing is left pending.
    bool commitPending();
    OpenResult tryOpen(std::string& reason, Access access = Access::kReadWrite);
    void close();
    bool moveAside(std::string& movedTo, std::string& error);

    struct Pending;

    // Runs fn(value) on the key's value, pending or stored; false when the key is absent.
    template <typename Fn> bool readValue(const char* key, Fn&& fn);
    // Keeps the value (a Value of this source) pending for the next flush.
    void writeValue(const char* key, Value value);
    static void notifyWrite(const char* key, const std::string& value);
    // Every float is exactly a double, so the REAL column gives back the same float.
    void writeDouble(const char* key, double value);
    void logFailure(const char* action, int code);

    std::string _path;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    sqlite3_stmt* _keys = nullptr;
    std::unique_ptr<Pending> _pending; // writes no commit has taken yet
    // One line until the next successful flush: a store whose disk is full would
    // otherwise log on every write.
    bool _failureLogged = false;
    bool _readOnly = false;
};

} // namespace engine
