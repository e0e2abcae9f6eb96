/*
 * Checks that captured events are exported as CSV, JSON and JSON Lines with the right bytes, and
 * that saving a file replaces it whole or leaves the old one alone. Most export tests start from
 * one sample event, change a few fields and compare the text with fixed strings, or read it back
 * with a CSV reader or a JSON parser. The file tests share a fixture that gives each test an empty
 * folder, so a leftover temporary file shows up as an extra entry. The last group runs four ways
 * of saving against six layouts of symbolic links.
 */
#include "Alerts/MonitorAlert.h"
#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Export/Exporter.h"
#include "Support/AtomicFile.h"

#include <gtest/gtest.h>

#include <new>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The pointers borrow from the vector, so it must outlive the list and must not grow or be
// reassigned while the list is in use.
std::vector<const ESEvent*> pointers(const std::vector<ESEvent>& events)
{
    std::vector<const ESEvent*> list;
    for (const ESEvent& e : events)
        list.push_back(&e);
    return list;
}

// Several tests spell out the text this event produces, so changing a value here means changing
// their expected strings too.
ESEvent sampleEvent()
{
    ESEvent e;
    e.id = EventID{7};
    e.type = "exec";
    // The fraction is finer than the exports show: they give milliseconds, so .123456789 must come
    // out as .123.
    e.time = TimePoint{std::chrono::seconds{1790517600} + std::chrono::nanoseconds{123456789}};
    e.process.edit().pid = 100;
    // A negative number starts with "-", so in CSV even this numeric column gets the formula guard
    // and reads '-1.
    e.process.edit().ppid = -1;
    e.process.edit().euid = 0;
    e.process.edit().path = "/bin/zsh";
    e.process.edit().isPlatform = true;
    ESProcessInfo target;
    target.pid = 101;
    target.path = "/usr/bin/curl";
    e.target = target;
    e.args = {"curl", "-o", "/tmp/x"};
    e.paths = {"/usr/bin/curl", "/tmp/x"};
    e.detail = "a, \"quoted\" detail";
    // The repeated key tests what a JSON object does with it, since it can hold just one value per
    // key.
    e.fields = {{"Mode", "first"}, {"Mode", "second"}};
    // These bytes put "event" before "b". Parsing and writing them again with sorted keys would
    // swap the two, so the JSON Lines test would notice.
    e.raw = SharedBytes(std::string(R"({"event":{"exec":{}},"b":1})"));
    return e;
}

TEST(CSVCell, GuardsFormulasAndQuotes)
{
    // Two rules meet here. A cell that starts with =, +, -, @, tab or CR gets an apostrophe in
    // front, and a cell holding a comma, quote, CR or LF is put in quotes with inner quotes
    // doubled. The guard goes inside the quotes: "=1,2" becomes "'=1,2" in quotes. A tab needs no
    // quotes, and a "-" further in, as in a-b, needs no guard.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"-1", "'-1"},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+x", "'+x"},
        {"@cmd", "'@cmd"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"one\rtwo", "\"one\rtwo\""},
        {"crlf\r\n", "\"crlf\r\n\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1,2", "\"'=1,2\""},
        {"a-b", "a-b"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(Exporter::csvCell(text), want) << text;
}

// A small RFC 4180 reader as spreadsheets read CSV: outside quotes a CR, an LF
// or a CR LF ends the record; inside quotes everything is literal and "" is one ".
std::vector<std::vector<std::string>> readCSV(std::string_view text)
{
    // The reader is a two-state machine over single characters. For the input a,"b""c" and a line
    // feed, the comma ends the cell a, the quote opens the second cell, the doubled quote adds one
    // quote, and the line feed stores the record with the cells a and b"c.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The pair has to be tested before the single quote, or the first half of an escaped
            // quote would end the quoted part.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(std::move(cell));
            // A string that has been moved from holds an unspecified value, so it is cleared
            // before it collects the next cell.
            cell.clear();
        } else if (c == '\r' || c == '\n') {
            // CR LF is taken as one line end; without the extra step the LF would add a record
            // with one empty cell.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            record.push_back(std::move(cell));
            cell.clear();
            records.push_back(std::move(record));
            record.clear();
        } else {
            cell += c;
        }
    }
    // Keeps a last record that has no line end. After text that does end with one, both are empty
    // and no extra record appears.
    if (!cell.empty() || !record.empty()) {
        record.push_back(std::move(cell));
        records.push_back(std::move(record));
    }
    return records;
}

TEST(EventExport, HostileCSVCellsReadBackUnchanged)
{
    const std::string_view hostile[] = {
        "comma, inside",
        "a \"quote\"",
        "line\nfeed",
        "carriage\rreturn",
        "both\r\nends",
        "\"",
        ",",
        "\r",
        "plain",
    };
    std::vector<ESEvent> events;
    for (std::string_view text : hostile) {
        ESEvent e = sampleEvent();
        // The same text goes into three columns, as a whole cell in two of them and as the start
        // of the joined command line in the third.
        e.detail = std::string(text);
        e.address = std::string(text);
        e.args = {std::string(text), "x"};
        events.push_back(std::move(e));
    }
    const auto records = readCSV(
        Exporter::eventsText(pointers(events), Exporter::Format::csv, UserResolver::shared()).value());
    // One record per event plus the header. A line break left outside quotes would split a row and
    // raise this count, and the assertion also guards the indexing below.
    ASSERT_EQ(records.size(), events.size() + 1);
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Skips the header record. Columns count from 0: 16 is the command line, 19 the address
        // and 20 the detail.
        const auto& cells = records[i + 1];
        ASSERT_EQ(cells.size(), 21u) << i;
        // A leading CR also gets the formula guard's apostrophe.
        const std::string want = (hostile[i].front() == '\r' ? "'" : "") + std::string(hostile[i]);
        EXPECT_EQ(cells[20], want) << i;
        EXPECT_EQ(cells[19], want) << i;
        EXPECT_EQ(cells[16], want + " x") << i;
    }
}

TEST(EventExport, EmptyListGivesHeaderEmptyArrayAndNothing)
{
    // With no events, CSV still has its header line, JSON is still a valid array, and JSON Lines
    // is empty without even a line end.
    EXPECT_EQ(Exporter::eventsText({}, Exporter::Format::csv, UserResolver::shared()).value(),
        "time,event,category,success,failure,pid,ppid,euid,user,process,signing_id,team_id,signer,target_pid,"
        "target,paths,command_line,username,target_user,address,detail\n");
    EXPECT_EQ(nlohmann::json::parse(
                  Exporter::eventsText({}, Exporter::Format::json, UserResolver::shared()).value()),
        nlohmann::json::array());
    EXPECT_EQ(Exporter::eventsText({}, Exporter::Format::jsonLines, UserResolver::shared()).value(), "");
}

TEST(EventExport, CSVLine)
{
    const std::vector<ESEvent> events{sampleEvent()};
    const std::string text
        = Exporter::eventsText(pointers(events), Exporter::Format::csv, UserResolver::shared()).value();
    // Cuts the header off at the first line end and keeps all that follows, so a stray second row
    // would fail the comparison.
    const std::string line = text.substr(text.find('\n') + 1);
    // Absent values leave empty cells and keep the columns in place. Paths are joined with "|",
    // arguments with a space.
    EXPECT_EQ(line,
        "2026-09-27T14:00:00.123Z,exec,process,,,100,'-1,0,root,/bin/zsh,,,Apple platform,101,"
        "/usr/bin/curl,/usr/bin/curl|/tmp/x,curl -o /tmp/x,,,,\"a, \"\"quoted\"\" detail\"\n");
}

TEST(EventExport, NormalisedJSONLeavesAbsentValuesOut)
{
    std::vector<ESEvent> events{sampleEvent(), sampleEvent()};
    // Each change to the second event shows or hides keys: no target drops both "target" and
    // "targetPID", while success, failure and auid now appear.
    events[1].target.reset();
    events[1].success = false;
    events[1].failureReason = "denied";
    events[1].process.edit().auid = 501;
    // An ID with no account to name it, so the "user" key must be missing instead of holding the
    // number. This relies on the machine having no user 4242.
    events[1].process.edit().euid = 4242;
    const auto rows = nlohmann::json::parse(
        Exporter::eventsText(pointers(events), Exporter::Format::json, UserResolver::shared()).value());
    ASSERT_EQ(rows.size(), 2u);

    const auto& first = rows[0];
    EXPECT_EQ(first["id"], 7);
    EXPECT_EQ(first["time"], "2026-09-27T14:00:00.123Z");
    EXPECT_EQ(first["category"], "process");
    EXPECT_EQ(first["user"], "root");
    EXPECT_EQ(first["signer"], "Apple platform");
    EXPECT_EQ(first["targetPID"], 101);
    // The first of the two "Mode" rows wins, as in the event's own field lookup.
    EXPECT_EQ(first["fields"]["Mode"], "first");
    // JSON keeps the arguments as an array, so their boundaries survive; the CSV column joins
    // them.
    EXPECT_EQ(first["commandLine"], nlohmann::json({"curl", "-o", "/tmp/x"}));
    for (const char* absent : {"success", "failure", "auid", "signingID", "teamID", "username", "address"})
        EXPECT_FALSE(first.contains(absent)) << absent;

    const auto& second = rows[1];
    EXPECT_EQ(second["success"], false);
    EXPECT_EQ(second["failure"], "denied");
    EXPECT_EQ(second["auid"], 501);
    EXPECT_FALSE(second.contains("user"));
    EXPECT_FALSE(second.contains("target"));
    EXPECT_FALSE(second.contains("targetPID"));
}

TEST(EventExport, JSONIsSortedAndDoesNotEscapeSlashes)
{
    const std::vector<ESEvent> events{sampleEvent()};
    const std::string text
        = Exporter::eventsText(pointers(events), Exporter::Format::json, UserResolver::shared()).value();
    // JSON also allows a slash to be written with a backslash before it; paths must appear plain.
    // The order checks then compare where the keys stand in the text, since a parsed object would
    // not show it.
    EXPECT_NE(text.find("\"/bin/zsh\""), std::string::npos);
    EXPECT_LT(text.find("\"category\""), text.find("\"commandLine\""));
    EXPECT_LT(text.find("\"target\""), text.find("\"targetPID\""));
}

TEST(EventExport, JSONLinesAreTheCapturedBytes)
{
    std::vector<ESEvent> events{sampleEvent(), sampleEvent()};
    // The byte 0xFF can't occur in UTF-8. It must pass through untouched, as this format copies
    // the raw bytes and adds one line end per event.
    events[1].raw = SharedBytes(std::string("{\"x\":\"\xff\"}"));
    EXPECT_EQ(
        Exporter::eventsText(pointers(events), Exporter::Format::jsonLines, UserResolver::shared()).value(),
        "{\"event\":{\"exec\":{}},\"b\":1}\n{\"x\":\"\xff\"}\n");
}

TEST(EventExport, InvalidUTF8InJSONIsReplacedNotFatal)
{
    std::vector<ESEvent> events{sampleEvent()};
    // 0xC3 opens a two-byte sequence, but a space follows. The lone byte becomes the replacement
    // character U+FFFD, whose three bytes are expected below, and the text around it stays.
    events[0].detail = "bad \xC3 byte";
    const auto rows = nlohmann::json::parse(
        Exporter::eventsText(pointers(events), Exporter::Format::json, UserResolver::shared()).value());
    EXPECT_EQ(rows[0]["detail"], "bad \xEF\xBF\xBD byte");
}

// Gives each test an empty folder and removes it afterwards. The process ID in the name keeps test
// programs that run at the same time apart, and the removal up front clears what an aborted run
// with the same ID left behind.
class AtomicFileTest : public ::testing::Test {
protected:
    AtomicFileTest()
        : dir(fs::temp_directory_path() / fs::path("quessabrin-atomic-" + std::to_string(::getpid())))
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~AtomicFileTest() override { fs::remove_all(dir); }

    // Reads in binary so that bytes compare exactly. A file that can't be opened reads as an empty
    // string.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir;
};

// An export is written in pieces of a few megabytes as it is built: the
// file holds exactly the text, across piece boundaries, and the normalised
// JSON is the pretty-printed array. The progress counts every event.
struct PiecesCase {
    const char* name;
    Exporter::Format format;
    std::size_t count;
};

// The folder fixture already derives from the test base class, so the parameter comes from the
// interface alone; TestWithParam would bring in that base a second time.
class ExportPieces : public AtomicFileTest, public ::testing::WithParamInterface<PiecesCase> { };

// The large counts are picked to pass the 4 MiB check in the test. A JSON Lines row is 28 bytes
// with its line end, so 200000 rows make 5.6 million bytes. The counts 1 and 0 cover a single row
// and the empty array.
const PiecesCase kPiecesCases[] = {
    {"CSVAcrossPieces", Exporter::Format::csv, 40000},
    {"JSONAcrossPieces", Exporter::Format::json, 9000},
    {"JSONLinesAcrossPieces", Exporter::Format::jsonLines, 200000},
    {"OneJSONRow", Exporter::Format::json, 1},
    {"NoEvents", Exporter::Format::json, 0},
};

TEST_P(ExportPieces, FileHoldsTheWholeText)
{
    const PiecesCase& c = GetParam();
    const std::vector<ESEvent> events(c.count, sampleEvent());
    const std::vector<const ESEvent*> list = pointers(events);
    const std::string text = Exporter::eventsText(list, c.format, UserResolver::shared()).value();
    // If the sample event shrinks, this fails instead of letting the test pass without ever
    // crossing a piece boundary. The small cases are exempt.
    if (c.count > 1000) {
        ASSERT_GT(text.size(), std::size_t{4} << 20) << "one piece only";
    }
    if (c.format == Exporter::Format::json) {
        // Parsing the text and printing it again with an indent of two must give the same bytes,
        // so commas, line breaks and brackets are right where pieces meet.
        EXPECT_EQ(
            nlohmann::json::parse(text).dump(2, ' ', false, nlohmann::json::error_handler_t::replace), text);
    }

    Exporter::Progress progress;
    const fs::path path = dir / "out";
    // An empty result means success; a failure would bring its message.
    EXPECT_EQ(Exporter::exportEvents(list, c.format, path.string(), UserResolver::shared(), &progress),
        std::nullopt);
    EXPECT_EQ(read(path), text);
    EXPECT_EQ(progress.written.load(), static_cast<std::int64_t>(c.count));
}

INSTANTIATE_TEST_SUITE_P(EventExport, ExportPieces, ::testing::ValuesIn(kPiecesCases),
    [](const auto& info) { return std::string(info.param.name); });

// A cancelled export says so, leaves the file that was there as it was, and
// no unfinished file beside it, whether the cancel came before the first
// piece or after some were written.
TEST_F(AtomicFileTest, ACancelledExportRemovesWhatItWrote)
{
    // At about 160 bytes a CSV row this makes some 19 million bytes, which leaves plenty of
    // writing after the first piece for the late cancel to interrupt.
    const std::vector<ESEvent> events(120000, sampleEvent());
    const std::vector<const ESEvent*> list = pointers(events);
    const fs::path path = dir / "es-events.csv";
    // The unnamed stream closes at the end of the statement, so the old text is on disk before the
    // export starts.
    std::ofstream(path) << "precious";
    for (const bool early : {true, false}) {
        // A new object for each round, so that neither the count nor the cancel flag carries over.
        Exporter::Progress progress;
        progress.cancel = early;
        // Cancelled once the first piece has been counted.
        std::thread watcher;
        if (!early) {
            watcher = std::thread([&progress] {
                // Waits for the first count above zero, then cancels from this second thread while
                // the export runs on the main one.
                while (progress.written.load() == 0)
                    std::this_thread::yield();
                progress.cancel = true;
            });
        }
        const auto error = Exporter::exportEvents(
            list, Exporter::Format::csv, path.string(), UserResolver::shared(), &progress);
        // The thread refers to this round's progress, so it must end before that goes out of
        // scope. The early round starts no thread, and joining one that never ran would throw.
        if (watcher.joinable())
            watcher.join();
        EXPECT_EQ(error, std::string(Exporter::kCancelled)) << (early ? "early" : "late");
        EXPECT_EQ(read(path), "precious");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // Comparing the whole list of names shows both that the old file is still there and that
        // nothing lies beside it.
        EXPECT_EQ(names, std::vector<std::string>{"es-events.csv"});
    }
}

TEST_F(AtomicFileTest, ReplacesTheFileAndKeepsItsMode)
{
    const fs::path path = dir / "out.csv";
    ASSERT_EQ(AtomicFile::write(path, "old"), std::nullopt);
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(AtomicFile::write(path, "new"), std::nullopt);
    EXPECT_EQ(read(path), "new");
    struct stat info { };
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1); // no temporary left
}

TEST_F(AtomicFileTest, CreatesWithTheGivenMode)
{
    const fs::path path = dir / "private.json";
    // The third argument sets the mode for a file that does not exist yet.
    ASSERT_EQ(AtomicFile::write(path, "{}", 0600), std::nullopt);
    struct stat info { };
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailuresKeepTheOldFileAndSayWhy)
{
    const fs::path path = dir / "keep.txt";
    ASSERT_EQ(AtomicFile::write(path, "precious"), std::nullopt);
    // This form hands the producer a sink to write to. Returning false reports failure after some
    // bytes were already passed on, so they must not have reached the target.
    auto error = AtomicFile::write(path, [](const AtomicFile::Sink& sink) {
        sink("partial");
        return false; // the producer failed half-way
    });
    ASSERT_TRUE(error.has_value());
    // The message must name the file that was asked for, so the user can tell which save failed.
    EXPECT_NE(error->find(path.string()), std::string::npos);
    EXPECT_EQ(read(path), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);

    // A missing parent folder is reported as an error.
    EXPECT_TRUE(AtomicFile::write(dir / "missing" / "x.txt", "x").has_value());
    EXPECT_TRUE(AtomicFile::write(dir, "x").has_value()); // a folder is not replaced
}

// A producer that throws half-way (out of memory, a lookup that failed)
// passes its exception on, and the old file stays with no unfinished one
// beside it.
TEST_F(AtomicFileTest, AThrowingProducerLeavesTheOldFileAlone)
{
    const fs::path path = dir / "keep.txt";
    ASSERT_EQ(AtomicFile::write(path, "precious"), std::nullopt);
    EXPECT_THROW(AtomicFile::write(path,
                     [](const AtomicFile::Sink& sink) -> bool {
                         sink("partial");
                         throw std::bad_alloc();
                     }),
        std::bad_alloc);
    EXPECT_EQ(read(path), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

// Names up to the file system's longest are written, by exports and by the
// alerts file alike: the temporary name does not grow with the target's.
TEST_F(AtomicFileTest, NamesOfAnyValidLengthAreWritten)
{
    // 255 is the longest name the usual file systems take. At 254 and 255 a temporary name made by
    // adding a suffix to the target's would be too long and the write would fail.
    for (const std::size_t length : {std::size_t{1}, std::size_t{200}, std::size_t{254}, std::size_t{255}}) {
        const fs::path path = dir / std::string(length, 'n');
        EXPECT_EQ(AtomicFile::write(path, "export"), std::nullopt) << length;
        EXPECT_EQ(read(path), "export") << length;
        // The second write replaces the file made by the first, so both creating and replacing are
        // tried at each length. An empty alert list is saved as "[]".
        EXPECT_EQ(AlertsFile::write(path, {}), std::nullopt) << length;
        EXPECT_EQ(read(path), "[]") << length;
        // The target is removed first, so anything still in the folder must be a leftover.
        fs::remove(path);
        EXPECT_TRUE(fs::is_empty(dir)) << length; // no temporary left
    }
}

// Every way the program saves a file, each writing `path` and saying why not.
struct Writer {
    std::string_view name;
    // Returns true on success, whatever way the wrapped function reports it.
    std::function<bool(const std::string& path)> write;
};

// Built on the first call and kept, so callers can hold the reference. The wrapped functions
// differ in how they report: three return an optional error, turned round with "!", and one
// returns a status where 0 is success.
const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all{
        {"AtomicFile", [](const std::string& path) { return !AtomicFile::write(path, "atomic"); }},
        {"EventExport",
            [](const std::string& path) {
                const std::vector<ESEvent> events{sampleEvent()};
                const UserResolver users(UserResolver::platformLookup());
                return !Exporter::exportEvents(pointers(events), Exporter::Format::csv, path, users);
            }},
        {"WriteSample",
            [](const std::string& path) {
                // Messages go to an unnamed temporary file, which closing deletes, so a refused
                // write does not clutter the test output.
                std::FILE* err = std::tmpfile();
                const int status = CLIAnalysis::writeSample(path, err);
                std::fclose(err);
                return status == 0;
            }},
        {"AlertsFile", [](const std::string& path) { return !AlertsFile::write(path, {}); }},
    };
    return all;
}

struct LinkCase {
    std::string_view name;
    // Links to make, each (link, what it points at), relative to the folder.
    std::vector<std::pair<std::string, std::string>> links;
    std::string written; // the link written through
    std::string target; // the file that gets the bytes; empty when refused
};

// A leading "@" stands for the test folder, whose path isn't known until the test runs. Other
// targets are stored in the link as written and count from the link's own folder: "../other.csv"
// in "real" means other.csv at the top. The loop has no file at its end, so its target is empty.
const LinkCase kLinkCases[] = {
    {"AbsoluteLink", {{"out.csv", "@/real/target.csv"}}, "out.csv", "real/target.csv"},
    {"RelativeLink", {{"out.csv", "real/target.csv"}}, "out.csv", "real/target.csv"},
    {"RelativeLinkInAFolder", {{"real/out.csv", "../other.csv"}}, "real/out.csv", "other.csv"},
    {"ChainOfLinks", {{"a.csv", "b.csv"}, {"b.csv", "real/target.csv"}}, "a.csv", "real/target.csv"},
    {"DanglingLinkCreatesItsTarget", {{"out.csv", "real/new.csv"}}, "out.csv", "real/new.csv"},
    {"LoopIsRefused", {{"a.csv", "b.csv"}, {"b.csv", "a.csv"}}, "a.csv", ""},
};

// The parameter is a pair, so each layout is tried with each writer: 6 by 4, or 24 tests.
class AtomicFileLinks : public AtomicFileTest,
                        public ::testing::WithParamInterface<std::tuple<LinkCase, Writer>> { };

// A write onto a symbolic link goes through it: the link stays, the file at
// the end of its chain gets the bytes, replaced atomically beside itself.
TEST_P(AtomicFileLinks, WriteThroughTheLinkAndKeepIt)
{
    const auto& [c, writer] = GetParam();
    // The folder and the two files made here are the three fixed entries that the count at the end
    // starts from.
    fs::create_directories(dir / "real");
    {
        std::ofstream(dir / "real" / "target.csv") << "old";
        std::ofstream(dir / "other.csv") << "old";
    }
    ::chmod((dir / "real" / "target.csv").c_str(), 0640);
    for (const auto& [link, to] : c.links) {
        // Drops the "@/" in full. Were the slash kept, the right side would be an absolute path
        // and would replace the folder instead of being added to it.
        const std::string pointsAt = to.starts_with('@') ? (dir / to.substr(2)).string() : to;
        fs::create_symlink(pointsAt, dir / link);
    }
    // What the writer gives on a plain path.
    ASSERT_TRUE(writer.write((dir / "plain").string()));
    // Each writer produces different bytes, so the expected text is taken from the writer itself.
    // The plain file is then removed to keep it out of the count.
    const std::string expected = read(dir / "plain");
    fs::remove(dir / "plain");

    const bool written = writer.write((dir / c.written).string());
    // Checked even when the write is refused: a writer that renamed its new file over the link
    // would turn the link into a plain file.
    for (const auto& [link, to] : c.links)
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    if (c.target.empty()) {
        EXPECT_FALSE(written);
        EXPECT_EQ(read(dir / "real" / "target.csv"), "old");
        return;
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(read(dir / c.target), expected);
    // Reading through the link must lead to the same bytes, so the link still points at the file
    // that was written.
    EXPECT_EQ(read(dir / c.written), expected);
    // The mode 0640 was set on this one file, so other targets are left out, and so is the alerts
    // writer.
    if (c.target == "real/target.csv" && writer.name != "AlertsFile") {
        struct stat info { };
        ::stat((dir / c.target).c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0640u); // the target's own mode is kept
    }
    // No temporary is left anywhere.
    std::size_t entries = 0;
    // The walk lists links as entries but does not follow them, so a linked file is counted once.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        ++entries;
    }
    // Three fixed entries, the links, and one more if the write created the target. The chain
    // gives 3 + 2 = 5, the dangling link 3 + 1 + 1 = 5.
    EXPECT_EQ(entries, 3 + c.links.size() + (c.target == "real/new.csv" ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(AtomicFile, AtomicFileLinks,
    ::testing::Combine(::testing::ValuesIn(kLinkCases), ::testing::ValuesIn(writers())),
    [](const auto& info) {
        // Joins both names, as in "ChainOfLinks_AlertsFile", so a failure shows the layout and the
        // writer.
        return std::string(std::get<0>(info.param).name) + "_" + std::string(std::get<1>(info.param).name);
    });

} // namespace
