/*
 * Keeps settings as key and value rows in an SQLite table, with a layer of uncommitted writes in
 * memory above it. A setter tells the write observer, then puts a typed Value into _pending;
 * nothing reaches the database until flush() commits the whole batch in one transaction. A getter
 * looks in _pending first and the table second, so it sees a write at once, and converts whatever
 * type it finds, keeping the caller's default when the value does not convert. Without an open
 * database, reads give defaults and writes are dropped.
 */
#include "engine/store/UserDefault.h"

#include "store/SqliteColumn.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string_view>

namespace engine {

// One stored value as its SQLite type says, whether it comes from the database or
// from a write not yet committed. SQLITE_NULL in `type` marks a pending delete.
struct UserDefault::Value {
    // Says which field below holds the value. A default-made Value is therefore a delete marker.
    int type = SQLITE_NULL;
    long long whole = 0; // SQLITE_INTEGER
    double real = 0.0;   // SQLITE_FLOAT
    std::string text;    // SQLITE_TEXT, SQLITE_BLOB
};

namespace {

UserDefault* s_instance = nullptr;
UserDefault::WriteObserver s_writeObserver;
UserDefault::FlushObserver s_flushObserver;

// Takes a text only when from_chars uses up all of it: "42" passes, "42abc", "4.2" and "+42" fail.
// A number beyond long long fails too, and getIntegerForKey then tries it as a double.
bool wholeInteger(std::string_view text, long long& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

#if defined(__EMSCRIPTEN__)
// Emscripten's C++ library has no floating-point from_chars and to_chars: the C
// library's conversions stand in, held to what from_chars takes (no leading space or
// sign, no hexadecimal) and to the shortest text that reads back the same value.
bool wholeNumber(std::string_view text, double& out)
{
    if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front())) ||
        text.find_first_of("xX") != std::string_view::npos) {
        return false;
    }
    // strtod needs a terminated string, which a string_view does not promise. An embedded NUL
    // stops the parse early, and the end check then rejects the text.
    const std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
}

template <typename Real> std::string shortestText(Real value)
{
    char buffer[64];
    for (int digits = 1; digits <= std::numeric_limits<Real>::max_digits10; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
        if (static_cast<Real>(std::strtod(buffer, nullptr)) == value) {
            break;
        }
    }
    return buffer;
}
#else
bool wholeNumber(std::string_view text, double& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string shortestText(double value)
{
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

// A separate overload, because widening first would change the text: 0.1f gives "0.1" here, but
// "0.10000000149011612" as a double.
std::string shortestText(float value)
{
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

#endif

// Compares before converting, since casting a double outside int's range is undefined. Within it
// the cast drops the fraction: -2.9 gives -2. A NaN passes both tests, so callers must rule it out
// first.
int clampToInt(double value)
{
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

int clampToInt(long long value)
{
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

using Value = UserDefault::Value;

// The type is asked for once: SQLite leaves it undefined after a read under another type.
Value columnValue(sqlite3_stmt* statement, int column)
{
    Value value;
    value.type = sqlite3_column_type(statement, column);
    switch (value.type) {
    case SQLITE_INTEGER:
        value.whole = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        value.real = sqlite3_column_double(statement, column);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        value.text = std::string(columnText(statement, column));
        break;
    default:
        break;
    }
    return value;
}

// The stored value as a double, for every numeric read; false when it is no number.
bool numberOf(const Value& value, double& out)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        out = static_cast<double>(value.whole);
        return true;
    case SQLITE_FLOAT:
        out = value.real;
        return true;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return wholeNumber(value.text, out);
    default:
        return false;
    }
}

// SQLITE_STATIC makes SQLite use the value's own bytes without a copy, so `value` must stay
// unchanged until the step is done and the bindings are cleared. A pending delete must not come
// here: the default case would bind it as text.
void bindValue(sqlite3_stmt* statement, int index, const Value& value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(statement, index, value.whole);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(statement, index, value.real);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(statement, index, value.text.data(), static_cast<int>(value.text.size()),
                          SQLITE_STATIC);
        break;
    default:
        sqlite3_bind_text(statement, index, value.text.data(), static_cast<int>(value.text.size()),
                          SQLITE_STATIC);
        break;
    }
}

void bindKey(sqlite3_stmt* statement, const char* key)
{
    sqlite3_bind_text(statement, 1, key, -1, SQLITE_TRANSIENT);
}

} // namespace

UserDefault* UserDefault::getInstance()
{
    if (!s_instance) {
        // The constructor only stores the path; open() must follow before the object can read or
        // write. If that fails the instance stays as it is, and later calls here do not retry.
        s_instance = new UserDefault(FileUtils::getInstance()->getWritablePath() + kFileName);
        s_instance->open();
    }
    return s_instance;
}

void UserDefault::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

UserDefault::UserDefault(std::string path) : _path(std::move(path)), _pending(std::make_unique<Pending>()) {}

// flush() has to come first, because close() finalizes the statements and the connection that the
// commit uses. The flush observer hears this last flush too.
UserDefault::~UserDefault()
{
    flush();
    close();
}

// Writes wait here, in key order, until a commit has taken all of them: SQLite rolls a
// transaction back by itself on some failures (a full disk, an I/O error), so an open
// transaction cannot be what keeps them.
struct UserDefault::Pending {
    std::map<std::string, Value> values;
};

// Calls `fn` with the value and returns true, or returns false without calling it. A pending entry
// decides alone: a written value hides the stored row, and a pending delete makes the key absent
// though its row is still there.
template <typename Fn> bool UserDefault::readValue(const char* key, Fn&& fn)
{
    if (!_db || !key) {
        return false;
    }
    if (const auto pending = _pending->values.find(key); pending != _pending->values.end()) {
        if (pending->second.type == SQLITE_NULL) {
            return false;
        }
        fn(pending->second);
        return true;
    }
    bindKey(_select, key);
    const int rc = sqlite3_step(_select);
    const bool found = rc == SQLITE_ROW;
    if (found) {
        fn(columnValue(_select, 0));
    } else if (rc != SQLITE_DONE) {
        logFailure("read", rc);
    }
    sqlite3_reset(_select);
    sqlite3_clear_bindings(_select);
    return found;
}

void UserDefault::writeValue(const char* key, Value value)
{
    if (!_db || !key) {
        return;
    }
    // Only the last write for a key is kept: setting 1, 2, 3 before a flush commits just 3. With a
    // read-only file the entry still lands here, so this run reads it back, but it is not
    // committed.
    _pending->values[key] = std::move(value);
}

void UserDefault::logFailure(const char* action, int code)
{
    // One failure is logged, then silence until a commit with writes succeeds and clears the flag.
    if (_failureLogged) {
        return;
    }
    _failureLogged = true;
    log("UserDefault: cannot %s in '%s': %s (%s)", action, _path.c_str(), sqlite3_errmsg(_db),
        sqlite3_errstr(code));
}

// Returns true also when there was nothing to write. After a false, any writes are still pending
// and a later flush tries them again.
bool UserDefault::flush()
{
    const bool committed = commitPending();
    if (s_flushObserver) {
        s_flushObserver(committed);
    }
    return committed;
}

bool UserDefault::commitPending()
{
    if (!_db) {
        return false;
    }
    if (_pending->values.empty()) {
        return true;
    }
    if (_readOnly) {
        return false; // said once, at the open
    }
    auto failed = [&](const char* action, int rc) {
        // This must run before the ROLLBACK, which would replace the error text that
        // sqlite3_errmsg returns.
        logFailure(action, rc);
        // Whatever SQLite kept of the transaction goes; the writes stay pending.
        if (!sqlite3_get_autocommit(_db)) {
            sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return false;
    };
    // IMMEDIATE takes the write lock here, so a lock held elsewhere fails the commit before any
    // row is touched.
    int rc = sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return failed("begin a write", rc);
    }
    for (const auto& [key, value] : _pending->values) {
        sqlite3_stmt* statement = value.type == SQLITE_NULL ? _delete : _upsert;
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value.type != SQLITE_NULL) {
            bindValue(statement, 2, value);
        }
        rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE) {
            return failed(value.type == SQLITE_NULL ? "delete" : "write", rc);
        }
    }
    rc = sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return failed("commit", rc);
    }
    // Cleared only once COMMIT has succeeded. After a failure the next flush repeats the whole
    // batch.
    _pending->values.clear();
    _failureLogged = false;
    return true;
}

// The words "true" and "false" count only in that exact spelling; other values go by number, so
// "0" is false, 0.5 is true, and "yes" keeps the default.
bool UserDefault::getBoolForKey(const char* key, bool defaultValue)
{
    bool value = defaultValue;
    readValue(key, [&](const Value& stored) {
        double number = 0.0;
        if (stored.type == SQLITE_TEXT && stored.text == "true") {
            value = true;
        } else if (stored.type == SQLITE_TEXT && stored.text == "false") {
            value = false;
        } else if (numberOf(stored, number)) {
            value = number != 0.0;
        }
    });
    return value;
}

// Values outside int are clamped, not wrapped: a stored 5000000000 gives 2147483647. Text "2.9"
// fails as an integer and goes through the double to 2; a NaN keeps the default.
int UserDefault::getIntegerForKey(const char* key, int defaultValue)
{
    int value = defaultValue;
    readValue(key, [&](const Value& stored) {
        long long whole = 0;
        double number = 0.0;
        if (stored.type == SQLITE_INTEGER) {
            value = clampToInt(stored.whole);
        } else if (stored.type == SQLITE_TEXT && wholeInteger(stored.text, whole)) {
            // Parsed as an integer first: a double would round 19-digit texts.
            value = clampToInt(whole);
        } else if (numberOf(stored, number) && !std::isnan(number)) {
            value = clampToInt(number);
        }
    });
    return value;
}

float UserDefault::getFloatForKey(const char* key, float defaultValue)
{
    const double value = getDoubleForKey(key, static_cast<double>(defaultValue));
    // Converting a double beyond the float range is undefined; the float's own
    // answer for it is an infinity.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue)
{
    double value = defaultValue;
    readValue(key, [&](const Value& stored) {
        double number = 0.0;
        if (numberOf(stored, number)) {
            value = number;
        }
    });
    return value;
}

// Numbers become text by their stored type, so a value set with setBoolForKey(true) reads as "1",
// not "true".
std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue)
{
    std::string value = defaultValue;
    readValue(key, [&](const Value& stored) {
        switch (stored.type) {
        case SQLITE_INTEGER:
            value = std::to_string(stored.whole);
            break;
        case SQLITE_FLOAT:
            value = shortestText(stored.real);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            value = stored.text;
            break;
        default:
            break;
        }
    });
    return value;
}

void UserDefault::setWriteObserver(WriteObserver observer)
{
    s_writeObserver = std::move(observer);
}

void UserDefault::setFlushObserver(FlushObserver observer)
{
    s_flushObserver = std::move(observer);
}

// The setters call this before writeValue, so a read of the key inside the observer still gives
// the earlier value. It is also called when the store has no database and the write is then
// dropped.
void UserDefault::notifyWrite(const char* key, const std::string& value)
{
    if (s_writeObserver && key) {
        s_writeObserver(key, value);
    }
}

void UserDefault::setBoolForKey(const char* key, bool value)
{
    notifyWrite(key, value ? "true" : "false");
    writeValue(key, Value{SQLITE_INTEGER, value ? 1 : 0, 0.0, {}});
}

void UserDefault::setIntegerForKey(const char* key, int value)
{
    notifyWrite(key, std::to_string(value));
    writeValue(key, Value{SQLITE_INTEGER, value, 0.0, {}});
}

void UserDefault::setFloatForKey(const char* key, float value)
{
    notifyWrite(key, shortestText(value));
    writeDouble(key, static_cast<double>(value));
}

void UserDefault::setDoubleForKey(const char* key, double value)
{
    notifyWrite(key, shortestText(value));
    writeDouble(key, value);
}

void UserDefault::writeDouble(const char* key, double value)
{
    // SQLite stores a NaN REAL as NULL; the text reads back as NaN.
    writeValue(key,
               std::isnan(value) ? Value{SQLITE_TEXT, 0, 0.0, "nan"} : Value{SQLITE_FLOAT, 0, value, {}});
}

void UserDefault::setStringForKey(const char* key, const std::string& value)
{
    notifyWrite(key, value);
    writeValue(key, Value{SQLITE_TEXT, 0, 0.0, value});
}

void UserDefault::deleteValueForKey(const char* key)
{
    notifyWrite(key, "");
    // Queues the delete marker, which hides the row from reads until a flush removes it.
    writeValue(key, Value{});
}

bool UserDefault::hasKey(const char* key)
{
    return readValue(key, [](const Value&) {});
}

// Lists the keys as they would be after a successful flush. With a, c, d stored, and b written and
// c deleted but not flushed, the result is a, b, d.
std::vector<std::string> UserDefault::getKeys()
{
    std::vector<std::string> keys;
    if (!_db) {
        return keys;
    }
    int rc;
    while ((rc = sqlite3_step(_keys)) == SQLITE_ROW) {
        keys.emplace_back(columnText(_keys, 0));
    }
    if (rc != SQLITE_DONE) {
        logFailure("list keys", rc);
    }
    sqlite3_reset(_keys);
    if (_pending->values.empty()) {
        return keys;
    }
    // Both lists are in byte order (std::string compares as memcmp does, as SQLite's
    // BINARY collation): merge the pending writes in.
    std::vector<std::string> merged;
    merged.reserve(keys.size() + _pending->values.size());
    auto stored = keys.begin();
    for (const auto& [key, value] : _pending->values) {
        for (; stored != keys.end() && *stored < key; ++stored) {
            merged.push_back(std::move(*stored));
        }
        // The key is in both lists: skip the stored copy and let the pending entry decide, or it
        // would be listed twice, or in spite of its delete.
        if (stored != keys.end() && *stored == key) {
            ++stored;
        }
        if (value.type != SQLITE_NULL) {
            merged.push_back(key);
        }
    }
    for (; stored != keys.end(); ++stored) {
        merged.push_back(std::move(*stored));
    }
    return merged;
}

} // namespace engine
