/*
 * Checks the event log as a reader of its file would: events go in through the log's methods, and
 * the file is read back and parsed line by line. Each event has to be one complete JSON object on
 * one line, whatever bytes its text holds and whichever thread wrote it. The frame set last gives
 * a line its number and its time, at 60 frames a second. Writing needs an open log; before that,
 * and after the exit line, events are dropped.
 */
#include "desktop/EventLog.h"

#include "engine/audio/AudioLog.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using desktop::EventLog;

namespace {

// Each test gets its own temporary folder with a freshly opened log in it, so the line counts
// start at zero.
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "eventlog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/events.jsonl";
        std::string error;
        ASSERT_TRUE(events.open(path, &error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Reads the file while the log may still be open, so it relies on each line having reached the
    // file when the call that wrote it returns.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            out.push_back(line);
        }
        return out;
    }

    // Each line parsed strictly (valid UTF-8 included); a line that is not fails the test.
    std::vector<rapidjson::Document> documents() const
    {
        std::vector<rapidjson::Document> out;
        for (const std::string& line : lines()) {
            rapidjson::Document document;
            // Without this flag the parser would let broken UTF-8 inside strings through, and bad
            // bytes would go unnoticed.
            document.Parse<rapidjson::kParseValidateEncodingFlag>(line.c_str());
            EXPECT_FALSE(document.HasParseError()) << line;
            EXPECT_TRUE(document.IsObject()) << line;
            out.push_back(std::move(document));
        }
        return out;
    }

    std::string folder;
    std::string path;
    EventLog events;
};

} // namespace

TEST_F(EventLogTest, EveryLineStartsWithTimeFrameAndTypeThenItsFields)
{
    events.setFrame(1);
    events.scene("LogoScene");
    events.setFrame(60);
    events.setting("is_korean", "1");
    // An empty argument with a result; the next call is the reverse. The absent one must be left
    // out of its line altogether, which is checked with HasMember below.
    events.host("getVersionCodeJni", {}, 7);
    events.host("showWebViewJNI", std::string("http://127.0.0.1/p"));
    events.native("nativeCppEndVideo", "card");
    events.touch("touch_began", 10.25f, 1.0f / 3.0f, 1);
    engine::AudioLogEntry sound;
    sound.op = engine::AudioOp::Play;
    sound.player = engine::AudioPlayer::Music;
    sound.file = "back.mp3";
    sound.id = 4;
    sound.loop = true;
    sound.volume = 0.5f;
    events.sound(sound);
    events.request("POST", "http://127.0.0.1:8765/init", "a=1");

    const auto docs = documents();
    ASSERT_EQ(docs.size(), 8u);
    for (const auto& doc : docs) {
        // Walks the members by position, since a lookup by name would not show their order.
        auto member = doc.MemberBegin();
        ASSERT_EQ(doc.MemberCount() >= 3, true);
        EXPECT_STREQ(member->name.GetString(), "t");
        EXPECT_STREQ((member + 1)->name.GetString(), "frame");
        EXPECT_STREQ((member + 2)->name.GetString(), "type");
    }
    // Times are rounded to three decimals: frame 1 is 1/60 = 0.01666..., written as 0.017, and
    // frame 60 is exactly 1. The touch position 1/3 comes out as 0.333 in the same way.
    EXPECT_DOUBLE_EQ(docs[0]["t"].GetDouble(), 0.017);
    EXPECT_EQ(docs[0]["frame"].GetUint64(), 1u);
    EXPECT_STREQ(docs[0]["name"].GetString(), "LogoScene");
    EXPECT_DOUBLE_EQ(docs[1]["t"].GetDouble(), 1.0);
    EXPECT_STREQ(docs[1]["value"].GetString(), "1");
    EXPECT_EQ(docs[2]["result"].GetInt(), 7);
    EXPECT_FALSE(docs[2].HasMember("arg"));
    EXPECT_STREQ(docs[3]["arg"].GetString(), "http://127.0.0.1/p");
    EXPECT_FALSE(docs[3].HasMember("result"));
    EXPECT_STREQ(docs[4]["by"].GetString(), "card");
    EXPECT_DOUBLE_EQ(docs[5]["y"].GetDouble(), 0.333);
    EXPECT_EQ(docs[5]["id"].GetInt(), 1);
    EXPECT_STREQ(docs[6]["op"].GetString(), "play");
    EXPECT_STREQ(docs[6]["player"].GetString(), "music");
    EXPECT_TRUE(docs[6]["loop"].GetBool());
    EXPECT_DOUBLE_EQ(docs[6]["volume"].GetDouble(), 0.5);
    EXPECT_STREQ(docs[7]["url"].GetString(), "http://127.0.0.1:8765/init");
}

// Valid text must come back unchanged. Each byte that is not part of a valid sequence becomes one
// replacement character, EF BF BD: the cut sequence E2 82 gives two of them, and the four bytes
// above the last code point give four.
TEST_F(EventLogTest, TextOfAnyBytesStaysOneLineOfValidJson)
{
    // The fields are std::string because one case holds a zero byte; it is built with its length,
    // 12, as a plain literal would end at the zero.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"quote \" backslash \\ tab \t", "quote \" backslash \\ tab \t"},
        {"two\nlines\r", "two\nlines\r"},
        {std::string("nul \0 bell \x07", 12), std::string("nul \0 bell \x07", 12)},
        {"\xED\x95\x9C\xEA\xB8\x80 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xED\x95\x9C\xEA\xB8\x80 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"stray \xFF end", "stray \xEF\xBF\xBD end"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"too high \xF4\x90\x80\x80", "too high \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        events.logLine(c.in);
    }
    const auto docs = documents();
    // A line break written raw would split its event into two lines and fail here or in the
    // parser.
    ASSERT_EQ(docs.size(), std::size(cases));
    for (size_t i = 0; i < docs.size(); ++i) {
        const auto& line = docs[i]["line"];
        // Built with the length the parser gives, so that the comparison goes past the zero byte.
        EXPECT_EQ(std::string(line.GetString(), line.GetStringLength()), cases[i].out) << "case " << i;
    }
}

// The first call writes two sounds, and the second finds nothing new. After the clear, the audio
// log holds one entry though three were already written, and that one must still come out.
TEST_F(EventLogTest, EachSoundOfTheAudioLogIsWrittenOnce)
{
    using engine::AudioLog;
    // The audio log is shared by the whole process, so entries from other tests are removed first,
    // and this test's own at the end.
    AudioLog::clear();
    AudioLog::record(engine::AudioOp::Play, engine::AudioPlayer::Effect, "sound/a.mp3", 1);
    AudioLog::record(engine::AudioOp::Play, engine::AudioPlayer::Music, "back.mp3", 2, true);
    events.recordNewSounds();
    events.recordNewSounds();
    AudioLog::record(engine::AudioOp::Stop, engine::AudioPlayer::Effect, "sound/a.mp3", 1);
    events.recordNewSounds();
    AudioLog::clear();
    AudioLog::record(engine::AudioOp::PauseAll, engine::AudioPlayer::Engine);
    events.recordNewSounds();
    AudioLog::clear();

    std::vector<std::string> got;
    for (const auto& doc : documents()) {
        got.push_back(std::string(doc["op"].GetString()) + " " + doc["player"].GetString() + " " +
                      doc["file"].GetString() + " " + std::to_string(doc["id"].GetInt()));
    }
    // The last entry was recorded without a file or an id, hence the two spaces in a row and the
    // 0.
    const std::vector<std::string> expected = {"play effect sound/a.mp3 1", "play music back.mp3 2",
                                               "stop effect sound/a.mp3 1", "pause all audio engine  0"};
    EXPECT_EQ(got, expected);
}

// The exit event also closes the log, so the text sent after it leaves no trace. Frame 90 gives
// the time 90 / 60 = 1.5.
TEST_F(EventLogTest, ExitIsTheLastLine)
{
    events.setFrame(90);
    events.exit(3);
    events.logLine("after the end");
    EXPECT_FALSE(events.isOpen());
    const auto docs = documents();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_STREQ(docs[0]["type"].GetString(), "exit");
    EXPECT_EQ(docs[0]["code"].GetInt(), 3);
    EXPECT_DOUBLE_EQ(docs[0]["t"].GetDouble(), 1.5);
}

// Four workers write long lines while the main thread changes the frame and writes settings, so
// two kinds of event compete for the file.
TEST_F(EventLogTest, LinesFromWorkerThreadsNeverInterleave)
{
    const int kThreads = 4;
    const int kLines = 400;
    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; ++w) {
        workers.emplace_back([this, w] {
            for (int i = 0; i < kLines; ++i) {
                events.logLine("worker " + std::to_string(w) + " line " + std::to_string(i) +
                               std::string(200, 'x'));
            }
        });
    }
    for (int i = 0; i < kLines; ++i) {
        events.setFrame(static_cast<uint64_t>(i));
        events.setting("key", std::to_string(i));
    }
    // All workers must have finished before the file is read, or the count could come up short.
    for (auto& worker : workers) {
        worker.join();
    }
    // Five writers with 400 lines each make 2000. A mixed line would fail to parse in documents(),
    // and a lost one would show in the count.
    EXPECT_EQ(documents().size(), static_cast<size_t>((kThreads + 1) * kLines));
}

// Uses a log of its own and not the fixture, whose log is already open. A failed open must leave
// the log closed and name the path in the error.
TEST(EventLogOpen, AFileThatCannotBeWrittenIsRefusedWithTheReason)
{
    EventLog events;
    std::string error;
    EXPECT_FALSE(events.open("/nonexistent/folder/events.jsonl", &error));
    EXPECT_NE(error.find("/nonexistent/folder/events.jsonl"), std::string::npos) << error;
    EXPECT_FALSE(events.isOpen());
    events.logLine("goes nowhere"); // and does not crash
}
