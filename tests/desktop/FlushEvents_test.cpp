// The event log's flush lines, and the store's flush observer they come from: a crash
// test reads which settings were on disk from them, so each must tell the truth of
// its commit, a full disk included.
#include "desktop/EventLog.h"
#include "engine/FaultVfs.h"
#include "support/ChildProcess.h"
#include "support/game/GameDriver.h"

#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using engine::UserDefault;

class FlushEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefault::setFlushObserver([this](bool ok) { flushes.push_back(ok); });
    }
    void TearDown() override { UserDefault::setFlushObserver(nullptr); }

    testing_support::GameDriver driver;
    std::vector<bool> flushes;
};

TEST_F(FlushEventsTest, AFlushLineCarriesItsFrameAndResult)
{
    testing_support::ScratchFolder scratch("flush-events");
    const std::string path = scratch.path() + "events.jsonl";
    desktop::EventLog events;
    ASSERT_TRUE(events.open(path, nullptr));
    events.setFrame(60);
    events.flush(true);
    events.setFrame(61);
    events.flush(false);
    events.exit(0);
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"({"t":1.0,"frame":60,"type":"flush","ok":true})");
    EXPECT_EQ(lines[1], R"({"t":1.017,"frame":61,"type":"flush","ok":false})");
}

TEST_F(FlushEventsTest, TheObserverHearsEachFlushAfterItsCommitAndAFullDiskAsFalse)
{
    testing_support::FaultVfs vfs;
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("first", 1);
    // Told after the commit: what it hears true, another connection reads already.
    std::vector<int> seenByOthers;
    UserDefault::setFlushObserver([&](bool ok) {
        flushes.push_back(ok);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(store->getFilePath().c_str(), &other, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT count(*) FROM data", -1, &count, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        seenByOthers.push_back(sqlite3_column_int(count, 0));
        sqlite3_finalize(count);
        sqlite3_close(other);
    });
    EXPECT_TRUE(store->flush());

    vfs.fillDiskAfter(0);
    store->setIntegerForKey("second", 2);
    EXPECT_FALSE(store->flush());
    vfs.clear();
    EXPECT_TRUE(store->flush());
    // Nothing pending: still a flush, still heard.
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(flushes, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(seenByOthers, (std::vector<int>{1, 1, 2, 2}));
}

} // namespace
