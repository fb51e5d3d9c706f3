// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryCsv.h"

#include "history/HistoryFakes.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace kovarin::historytest {
namespace {

using test::TTempDir;

// The name becomes the suffix of the generated test's name, so it must be unique in the list and
// hold only letters, digits or underscores.
struct TFieldCase {
    const char* name;
    const char* text;
    const char* field;
};

class CsvFields : public ::testing::TestWithParam<TFieldCase> {};

TEST_P(CsvFields, QuotesOnlyWhatNeedsIt) {
    // The text is decoded from UTF-8 and the result compared as UTF-8 again, so the "Gehäuse" case
    // also shows that letters beyond ASCII pass unchanged and need no quotes.
    EXPECT_EQ(CsvField(QString::fromUtf8(GetParam().text)).toStdString(), GetParam().field);
}

// A comma, a quote, a line feed or a carriage return puts the field in quotes, and each quote
// inside is doubled: two quotes alone become six, two around and four within. Spaces and an empty
// text stay bare.
INSTANTIATE_TEST_SUITE_P(Cases, CsvFields,
                         ::testing::Values(TFieldCase{"Plain", "CPU", "CPU"}, TFieldCase{"Empty", "", ""},
                                           TFieldCase{"Spaces", "Case fan", "Case fan"},
                                           TFieldCase{"Comma", "CPU, core 0", "\"CPU, core 0\""},
                                           TFieldCase{"Quote", "5\" bay", "\"5\"\" bay\""},
                                           TFieldCase{"OnlyQuotes", "\"\"", "\"\"\"\"\"\""},
                                           TFieldCase{"LineFeed", "top\nfan", "\"top\nfan\""},
                                           TFieldCase{"CarriageReturn", "a\rb", "\"a\rb\""},
                                           TFieldCase{"NotAscii", "Gehäuse", "Gehäuse"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three seconds at 1.5 h east of UTC: a sample, a gap, a sample; names with a comma, quotes and a
// line break. The bytes are the file.
TEST(HistoryCsv, ExactBytesOfASmallFixture) {
    // POSIX zone strings count offsets westwards, so -1:30 means 1.5 h east of UTC. The object has
    // to outlive both exports below, since its destructor puts the old zone back.
    TTimeZone zone("<+0130>-1:30");
    THistoryRing ring;
    THistoryReadings first;
    // 45.25 is exact in binary and lies midway between two tenths; the expected 45.3 pins that
    // such a tie is not rounded to the even digit.
    first.temps = {20.5f, 21.0f, -3.5f, 0.0f, 45.25f, 99.9f, 100.0f, 7.0f};
    first.levels = {0, 33, 100, 120};
    THistoryReadings second = first;
    second.temps[0] = 20.0f;
    second.levels[1] = 34;
    ring.Append(4'997'000, first);
    ring.AppendGap(4'998'000);
    ring.Append(4'999'000, second);

    const std::array<QString, HistorySeriesCount> names{
        "CPU, core 0", "Case \"front\"", "top\nfan", "S4",   "S5", "S6", "S7",
        "S8",          "Fan 1",          "Fan 2",    "Pump", ""};
    // Pairs one monotonic time with one wall time. The first sample is 3 s before the pair, so it
    // is 15:59:57 UTC, or 17:29:57 in this zone.
    const TWallClockMapping wallClock{5'000'000, 1'710'000'000'000}; // 2024-03-09T16:00:00Z
    const QByteArray csv = HistoryCsv(ring, ring.Range(0, 10'000'000), names, wallClock);

    // Rows end in CR LF, while the line feed inside a name stays bare within its quotes. The empty
    // last name leaves the header ending in a comma, and the gap keeps its time with twelve empty
    // fields.
    const std::string expected =
        "Time,\"CPU, core 0\",\"Case \"\"front\"\"\",\"top\nfan\",S4,S5,S6,S7,S8,"
        "Fan 1,Fan 2,Pump,\r\n"
        "2024-03-09T17:29:57+01:30,20.5,21.0,-3.5,0.0,45.3,99.9,100.0,7.0,0,33,100,120\r\n"
        "2024-03-09T17:29:58+01:30,,,,,,,,,,,,\r\n"
        "2024-03-09T17:29:59+01:30,20.0,21.0,-3.5,0.0,45.3,99.9,100.0,7.0,0,34,100,120\r\n";
    EXPECT_EQ(csv.toStdString(), expected);

    // Only the range asked for.
    const QByteArray last = HistoryCsv(ring, ring.Range(4'999'000, 5'000'001), names, wallClock);
    EXPECT_TRUE(last.endsWith(
        "\r\n2024-03-09T17:29:59+01:30,20.0,21.0,-3.5,0.0,45.3,99.9,100.0,7.0,0,34,100,120\r\n"));
    // One line end for the header and one for the single row; the bare line feed in the third name
    // does not match.
    EXPECT_EQ(last.count("\r\n"), 2);
}

struct TZoneCase {
    const char* name;
    const char* zone;
    int64_t wallMs;
    const char* expected;
};

class IsoTimes : public ::testing::TestWithParam<TZoneCase> {};

// The offset goes with every time, so the rows stay unambiguous across a change of daylight saving.
TEST_P(IsoTimes, LocalTimeWithItsOffset) {
    TTimeZone zone(GetParam().zone);
    EXPECT_EQ(IsoLocalTime(GetParam().wallMs).toStdString(), GetParam().expected);
}

// Written out as a rule, so the cases need no zone database: clocks go forward on the last Sunday
// of March at 02:00 and back on the last Sunday of October at 03:00.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// The last two cases are one second apart in real time, yet the local time jumps from 01:59:59 to
// 03:00:00 and the offset from +01:00 to +02:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsoTimes,
    ::testing::Values(
        TZoneCase{"Utc", "UTC0", 1'710'000'000'000, "2024-03-09T16:00:00+00:00"},
        TZoneCase{"West", "<-0330>3:30", 1'710'000'000'000, "2024-03-09T12:30:00-03:30"},
        TZoneCase{"LastSecondOfWinterTime", CentralEurope, 1'711'846'799'000, "2024-03-31T01:59:59+01:00"},
        TZoneCase{"FirstSecondOfSummerTime", CentralEurope, 1'711'846'800'000, "2024-03-31T03:00:00+02:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The marker keeps a file that can't be opened distinct from an empty one.
QByteArray ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(WriteWholeFile, WritesExactlyTheBytesAndNothingElse) {
    TTempDir dir;
    const QByteArray bytes("Time,CPU\r\n2024-03-09T17:29:57+01:30,20.5\r\n");
    EXPECT_TRUE(WriteWholeFile(QString::fromStdString(dir.Path("out.csv")), bytes).isEmpty());
    EXPECT_EQ(ReadAll(dir.Path("out.csv")), bytes);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"out.csv"});
}

TEST(WriteWholeFile, MissingFolderIsReportedAndCreatesNothing) {
    TTempDir dir;
    const QString failure = WriteWholeFile(QString::fromStdString(dir.Path("gone/out.csv")), "a,b\r\n");
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(dir.Names().empty());
}

// A disk that fills up half way: the write fails beyond 1 KiB, as it does on a full disk. The
// failure is reported; the old file keeps every byte and no partial or temporary file is left.
TEST(WriteWholeFile, FullDiskLeavesNoPartialFileAndTheOldOneIntact) {
    TTempDir dir;
    const std::string target = dir.Path("out.csv");
    const QByteArray old("the previous export\r\n");
    ASSERT_TRUE(WriteWholeFile(QString::fromStdString(target), old).isEmpty());

    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without privileges.
    const rlimit small{1024, previous.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString failure = WriteWholeFile(QString::fromStdString(target), QByteArray(200'000, 'x'));
    // The limit holds for the whole process, so it is lifted before the checks below, and before
    // the signal gets its old handling back.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"out.csv"});
}

TEST(WriteWholeFile, ReadOnlyFolderIsReported) {
    TTempDir dir;
    const std::string folder = dir.Path("locked");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    // Read and search rights remain, so the folder can still be listed afterwards, but no entry
    // can be created in it.
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root is not bound by the permission bits, so the write would succeed and there would be no
    // failure to test.
    if (access(folder.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user may write into a read-only folder (root)";
    }
    const QString failure = WriteWholeFile(QString::fromStdString(folder + "/out.csv"), "a\r\n");
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).isEmpty());
}

} // namespace
} // namespace kovarin::historytest
