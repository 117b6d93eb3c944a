// An SQLite file system that stands between the store and the disk and fails on
// demand, so the store's answer to a full disk, a failing write and a write-protected
// file can be tested without root, a small file system or a chmod that root ignores.
// While a FaultVfs lives it is SQLite's default, so every connection opened meanwhile
// (the store's included) goes through it; every call is passed on to the system's own
// file system unless a fault is armed. One at a time; main thread.
//
// Faults:
// - fillDiskAfter(bytes, code): writes pass until `bytes` more have been written, then
//   every write fails with `code` (SQLITE_FULL: the disk is full) until clear().
// - openReadOnly(true): a database opened for writing is opened for reading only and
//   told so, as the system's file system does for a file without write permission.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace testing_support {

class FaultVfs {
public:
    FaultVfs()
    {
        // The file system and its tables outlive the object: the pager of a connection
        // still open when it goes (a failed assertion returns early) keeps calling them.
        static sqlite3_vfs vfs;
        _base = sqlite3_vfs_find(nullptr);
        vfs = *_base;
        vfs.zName = "fault";
        vfs.szOsFile = static_cast<int>(sizeof(File)) + _base->szOsFile;
        vfs.pNext = nullptr;
        vfs.xOpen = &open;
        _vfs = &vfs;
        state() = {_base, -1, SQLITE_FULL, false, 0};
        EXPECT_EQ(sqlite3_vfs_register(_vfs, 1), SQLITE_OK);
    }
    ~FaultVfs()
    {
        sqlite3_vfs_unregister(_vfs);
        sqlite3_vfs_register(_base, 1);
        // Such a connection's files pass every call on, without faults.
        state() = {_base, -1, SQLITE_FULL, false, 0};
    }
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    void fillDiskAfter(int64_t bytes, int code = SQLITE_FULL)
    {
        state().budget = bytes;
        state().code = code;
    }
    void openReadOnly(bool readOnly) { state().readOnly = readOnly; }
    void clear()
    {
        state().budget = -1;
        state().readOnly = false;
    }
    // Writes refused since the object was made.
    int refusedWrites() const { return state().refused; }

private:
    struct State {
        sqlite3_vfs* base = nullptr;
        int64_t budget = -1; // bytes still writable; -1: no limit
        int code = SQLITE_FULL;
        bool readOnly = false;
        int refused = 0;
    };
    static State& state()
    {
        static State current;
        return current;
    }

    // Our file, with the system's file right behind it.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        sqlite3_vfs* base = state().base;
        auto* ours = reinterpret_cast<File*>(file);
        ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
        ours->base.pMethods = nullptr;
        if (state().readOnly && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE)) {
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
        int localFlags = 0;
        const int rc = base->xOpen(base, name, ours->real, flags, &localFlags);
        if (outFlags) {
            *outFlags = localFlags;
        }
        if (ours->real->pMethods) {
            // One table per version the system's files speak; they live as long as the process.
            static sqlite3_io_methods methods[4] = {makeMethods(), makeMethods(), makeMethods(),
                                                    makeMethods()};
            const int version = std::min(ours->real->pMethods->iVersion, 3);
            methods[version].iVersion = version;
            ours->base.pMethods = &methods[version];
        }
        return rc;
    }

    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        State& s = state();
        if (s.budget >= 0) {
            if (amount > s.budget) {
                s.budget = 0;
                ++s.refused;
                return s.code;
            }
            s.budget -= amount;
        }
        return real(file)->pMethods->xWrite(real(file), data, amount, offset);
    }

    static sqlite3_io_methods makeMethods()
    {
        sqlite3_io_methods m{};
        m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        m.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
            return real(f)->pMethods->xRead(real(f), data, amount, offset);
        };
        m.xWrite = &write;
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return real(f)->pMethods->xTruncate(real(f), size);
        };
        m.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return real(f)->pMethods->xFileSize(real(f), size);
        };
        m.xLock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); };
        m.xUnlock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return real(f)->pMethods->xCheckReservedLock(real(f), out);
        };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return real(f)->pMethods->xFileControl(real(f), op, arg);
        };
        m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) {
            return real(f)->pMethods->xDeviceCharacteristics(real(f));
        };
        m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
        };
        m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        };
        m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
            return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
        };
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
            return real(f)->pMethods->xFetch(real(f), offset, amount, out);
        };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* p) {
            return real(f)->pMethods->xUnfetch(real(f), offset, p);
        };
        return m;
    }

    sqlite3_vfs* _base = nullptr;
    sqlite3_vfs* _vfs = nullptr;
};

} // namespace testing_support
