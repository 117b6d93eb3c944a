// The store's file: opening it (and setting it up), moving an unreadable one aside
// with its companions, and closing it. The values and their commits are in
// UserDefault.cpp.
#include "engine/store/UserDefault.h"

#include "store/SqliteColumn.h"

#include "engine/base/Log.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

// The write-ahead log makes a commit one append and one sync of the log file, and a
// process killed at any point leaves either the old or the new values. FULL syncs the
// log on every commit, so a flush also holds against power loss, not only a crash.
constexpr const char* kSetupSql[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=FULL",
    "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID",
};
constexpr const char* kSelectSql = "SELECT value FROM data WHERE key = ?1";
constexpr const char* kUpsertSql = "INSERT OR REPLACE INTO data(key, value) VALUES(?1, ?2)";
constexpr const char* kDeleteSql = "DELETE FROM data WHERE key = ?1";
constexpr const char* kKeysSql = "SELECT key FROM data ORDER BY key";
// Another process holding the write lock (a second copy of the app) gets this long
// before the store gives up.
constexpr int kBusyTimeoutMs = 250;

// Files SQLite keeps beside the database: a log or journal holds committed data of
// the file it belongs to and moves with it; the shared-memory index is rebuilt.
constexpr const char* kCompanionsToMove[] = {"-wal", "-journal"};
constexpr const char* kCompanionsToRemove[] = {"-shm"};

// Errors that say the file's contents are not our database, as opposed to errors of
// the location (permissions, missing directory, I/O, locks) that a later run may not
// have: only the first kind moves the file aside.
bool meansUnreadableContents(int code)
{
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_ERROR: // our fixed statements only fail this way on a foreign schema
        return true;
    default:
        return false;
    }
}

bool pathExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// SQLite opens the file for writing and, when that fails, for reading; the error it
// keeps is the second attempt's ("No such file or directory" in a folder without
// write permission). This repeats the first attempt to name the real reason; "" when
// it succeeds (a file it made is removed again).
std::string firstOpenError(const std::string& path)
{
    const bool existed = pathExists(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    if (!existed) {
        ::unlink(path.c_str());
    }
    return "";
}

// An SQLite URI naming `path`: every byte but the plain ones percent-encoded, so a
// "?" or "#" in a folder name stays part of the path instead of starting parameters.
std::string fileUri(const std::string& path, const char* parameters)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '.' || c == '_' || c == '-') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    return uri + "?" + parameters;
}

// The integrity check reports one problem per line; the log takes one line per event.
std::string oneLine(std::string_view text)
{
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            line += "; ";
        } else {
            line += c;
        }
    }
    return line;
}

} // namespace

void UserDefault::open()
{
    std::string reason;
    OpenResult result = tryOpen(reason);
    if (result == OpenResult::kUnreadable) {
        close();
        std::string movedTo;
        std::string moveError;
        if (!moveAside(movedTo, moveError)) {
            log("UserDefault: '%s' is not a readable database (%s) and cannot be moved aside (%s); "
                "using defaults, writes are dropped",
                _path.c_str(), reason.c_str(), moveError.c_str());
            return;
        }
        log("UserDefault: '%s' is not a readable database (%s); moved it to '%s' and started empty",
            _path.c_str(), reason.c_str(), movedTo.c_str());
        result = tryOpen(reason);
    }
    if (result == OpenResult::kUnavailable && pathExists(_path)) {
        // Its values are still worth reading where nothing can be written beside it.
        for (const Access access : {Access::kReadOnly, Access::kImmutable}) {
            close();
            std::string ignored;
            if (tryOpen(ignored, access) == OpenResult::kOk) {
                _readOnly = true;
                log("UserDefault: cannot open '%s' for writing: %s; opened it read-only: its values are "
                    "read, changes will not be kept",
                    _path.c_str(), reason.c_str());
                return;
            }
        }
    }
    if (result != OpenResult::kOk) {
        close();
        log("UserDefault: cannot open '%s': %s; using defaults, writes are dropped", _path.c_str(),
            reason.c_str());
    }
}

UserDefault::OpenResult UserDefault::tryOpen(std::string& reason, Access access)
{
    auto fail = [&](int code) {
        reason = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
        const std::string first = (code & 0xff) == SQLITE_CANTOPEN ? firstOpenError(_path) : std::string();
        if (!first.empty()) {
            reason += " (" + first + ")";
        } else if (const int systemError = _db ? sqlite3_system_errno(_db) : 0; systemError != 0) {
            reason += std::string(" (") + std::strerror(systemError) + ")";
        }
        return meansUnreadableContents(code) ? OpenResult::kUnreadable : OpenResult::kUnavailable;
    };

    int rc =
        access == Access::kReadWrite
            ? sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            : sqlite3_open_v2(
                  fileUri(_path, access == Access::kImmutable ? "mode=ro&immutable=1" : "mode=ro").c_str(),
                  &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    sqlite3_extended_result_codes(_db, 1);
    sqlite3_busy_timeout(_db, kBusyTimeoutMs);

    // Opening reads nothing: only a real read of every page tells a damaged file.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(_db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const std::string_view verdict = columnText(check, 0);
            if (verdict != "ok") {
                reason = "integrity check: " + oneLine(verdict);
                sqlite3_finalize(check);
                return OpenResult::kUnreadable;
            }
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }

    // A store opened for reading leaves the file as it is.
    for (const char* sql : kSetupSql) {
        if (access == Access::kReadWrite &&
            (rc = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr)) != SQLITE_OK) {
            return fail(rc);
        }
    }
    const std::pair<const char*, sqlite3_stmt**> statements[] = {
        {kSelectSql, &_select}, {kUpsertSql, &_upsert}, {kDeleteSql, &_delete}, {kKeysSql, &_keys}};
    for (const auto& [sql, statement] : statements) {
        if ((rc = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr)) !=
            SQLITE_OK) {
            return fail(rc);
        }
    }
    return OpenResult::kOk;
}

void UserDefault::close()
{
    for (sqlite3_stmt** statement : {&_select, &_upsert, &_delete, &_keys}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (_db) {
        // close_v2 finishes a pending transaction by rolling it back; flush ran before.
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

bool UserDefault::moveAside(std::string& movedTo, std::string& error)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    // rename() replaces an existing target, so pick a name nothing holds yet, for the
    // database and each companion file alike.
    auto taken = [&](const std::string& base) {
        if (pathExists(base)) {
            return true;
        }
        for (const char* suffix : kCompanionsToMove) {
            if (pathExists(base + suffix)) {
                return true;
            }
        }
        return false;
    };
    std::string target;
    for (int n = 1;; ++n) {
        target = _path + ".corrupt-" + stamp + "-" + std::to_string(n);
        if (!taken(target)) {
            break;
        }
    }
    auto moveFailed = [&](const std::string& what) {
        error = what + ": " + std::strerror(errno);
        return false;
    };
    if (std::rename(_path.c_str(), target.c_str()) != 0) {
        return moveFailed("rename to '" + target + "'");
    }
    for (const char* suffix : kCompanionsToMove) {
        // A stale log left in place would be replayed into the fresh database, so the
        // store stays closed when one cannot follow.
        const std::string companion = _path + suffix;
        if (pathExists(companion) && std::rename(companion.c_str(), (target + suffix).c_str()) != 0) {
            return moveFailed("moved the database to '" + target + "' but not '" + companion + "'");
        }
    }
    for (const char* suffix : kCompanionsToRemove) {
        ::unlink((_path + suffix).c_str());
    }
    movedTo = target;
    return true;
}

} // namespace engine
