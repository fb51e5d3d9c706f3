// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include "FileBytes.h"
#include "PermissionOverrides.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <ostream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kovarin {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

using namespace std::string_literals;

// A file as the Windows program leaves it, edited by hand: byte-order mark, CRLF, blanks around
// names and '=', a comment, a blank line, an unknown key, a line without '='.
const std::string WindowsFile = "\xEF\xBB\xBF[Channels]\r\n"
                                "; written by hand\r\n"
                                "  Fan description 0  =  CPU fan  \r\n"
                                "Mode for channel 0=2\r\n"
                                "Unknown key=keep me\r\n"
                                "\r\n"
                                "[ Sensors ]\r\n"
                                "Sensor description 0\t=\tCase\r\n"
                                "no equals sign here\r\n"
                                "\r\n"
                                "[General]\r\n"
                                "Load hidden = 0\r\n";

// Gives each test its own directory and a TIniFile on a path where no file exists yet. A test lays
// down exact bytes with WriteBytes, works through ini and compares the whole file with ReadBytes,
// so a change to any other byte shows as well. The members are initialized in this order because
// path needs dir and ini needs path.
class IniFileTest : public ::testing::Test {
protected:
    TTempDir dir;
    std::string path = dir.Path("prog.INI");
    TIniFile ini{path};
};

TEST_F(IniFileTest, ReadsAWindowsFile) {
    WriteBytes(path, WindowsFile);
    EXPECT_EQ(ini.ReadString("Channels", "Fan description 0", "x"), "CPU fan");
    EXPECT_EQ(ini.ReadInteger("Channels", "Mode for channel 0", 1), 2);
    EXPECT_EQ(ini.ReadString("Channels", "Unknown key", "x"), "keep me");
    EXPECT_EQ(ini.ReadString("Sensors", "Sensor description 0", "x"), "Case");
    EXPECT_FALSE(ini.ReadBool("General", "Load hidden", true));
    // A line that starts with ';' is a comment and cannot be reached as a key, even when asked for
    // by its full text.
    EXPECT_EQ(ini.ReadString("Channels", "; written by hand", "default"), "default");
}

TEST_F(IniFileTest, WritingOneKeyOfAWindowsFileChangesOnlyItsValue) {
    WriteBytes(path, WindowsFile);
    ini.WriteString("Channels", "Fan description 0", "GPU");
    std::string expected = WindowsFile;
    // The 7 is the length of "CPU fan". The blanks on both sides of the value and the CRLF are
    // outside the replaced part and must survive.
    expected.replace(expected.find("CPU fan"), 7, "GPU");
    EXPECT_EQ(ReadBytes(path), expected);

    // The names are found in another case, but the file keeps its own spelling of section and key.
    ini.WriteInteger("general", "LOAD HIDDEN", 1);
    expected.replace(expected.find("Load hidden = 0"), 15, "Load hidden = 1");
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(IniFileTest, AddedLinesOfACrlfFileUseCrlf) {
    WriteBytes(path, WindowsFile);
    ini.WriteString("Sensors", "Sensor description 1", "Water");
    ini.WriteInteger("Effects on channel 0", "randomness", 30);
    std::string expected = WindowsFile;
    // A new key goes after the last line of its section that has a key. The line without '=' does
    // not count as one, so the new line lands before it and not at the section's end.
    const std::string after = "Sensor description 0\t=\tCase\r\n";
    expected.insert(expected.find(after) + after.size(), "Sensor description 1=Water\r\n");
    expected += "[Effects on channel 0]\r\nrandomness=30\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(IniFileTest, ByteOrderMarkBeforeTheFirstSectionIsTolerated) {
    WriteBytes(path, "\xEF\xBB\xBF[General]\nLoad hidden=1\n");
    EXPECT_TRUE(ini.ReadBool("General", "Load hidden", false));
    // With only the mark in the file, the new section goes after it, and since there is no line
    // end to copy, a plain LF is used.
    WriteBytes(path, "\xEF\xBB\xBF");
    ini.WriteBool("General", "Load hidden", true);
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF[General]\nLoad hidden=1\n");
}

TEST_F(IniFileTest, NamesMatchWithoutRegardToCaseAndBlanks) {
    WriteBytes(path, "[cHaNnElS]\nFAN DESCRIPTION 0=a\n");
    EXPECT_EQ(ini.ReadString("Channels", "fan description 0", "x"), "a");
    EXPECT_EQ(ini.ReadString("CHANNELS", "Fan Description 0", "x"), "a");
    EXPECT_EQ(ini.ReadString(" Channels ", " Fan description 0 ", "x"), "a");
    // Blanks are ignored only at the ends of a name. Inside it they count, so "description0" is
    // another key than "description 0".
    EXPECT_EQ(ini.ReadString("Channels", "Fan description0", "x"), "x");
    ini.WriteString("channels", "fan description 0", "b");
    EXPECT_EQ(ReadBytes(path), "[cHaNnElS]\nFAN DESCRIPTION 0=b\n");
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(ini.ReadString("Channels", "Fan description 0", "Channel 1"), "Channel 1");
    EXPECT_EQ(ini.ReadInteger("Channels", "Mode for channel 0", 1), 1);
    EXPECT_TRUE(ini.ReadBool("General", "Load hidden", true));
    WriteBytes(path, "[Channels]\nFan description 0=a\n");
    EXPECT_EQ(ini.ReadString("Sensors", "Fan description 0", "d"), "d");
    EXPECT_EQ(ini.ReadString("Channels", "Fan description 1", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Nothing", "Mode", -5), -5);
}

// A key above the first header belongs to no section, and the search in [A] must stop at [B]
// instead of running on to the key there.
TEST_F(IniFileTest, KeysOutsideTheirSectionAreNotSeen) {
    WriteBytes(path, "key=before\n[A]\nother=1\n[B]\nkey=b\n");
    EXPECT_EQ(ini.ReadString("A", "key", "d"), "d");
    EXPECT_EQ(ini.ReadString("B", "key", "d"), "b");
}

// Reading and writing must pick the same one of two duplicates. If the write went to the second,
// the value just saved would not be read back.
TEST_F(IniFileTest, FirstDuplicateKeyWinsForReadingAndWriting) {
    WriteBytes(path, "[S]\nk=first\nK = second\n");
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "first");
    ini.WriteString("S", "k", "new");
    EXPECT_EQ(ReadBytes(path), "[S]\nk=new\nK = second\n");
}

// The second [s] is never merged into the first. Its b=3 stays unseen, so writing b adds a new
// line to the first section and leaves the later one alone.
TEST_F(IniFileTest, OnlyTheFirstSectionOfANameCounts) {
    WriteBytes(path, "[S]\na=1\n[T]\n[s]\na=2\nb=3\n");
    EXPECT_EQ(ini.ReadString("S", "a", "d"), "1");
    EXPECT_EQ(ini.ReadString("S", "b", "d"), "d");
    ini.WriteString("S", "b", "4");
    EXPECT_EQ(ReadBytes(path), "[S]\na=1\nb=4\n[T]\n[s]\na=2\nb=3\n");
}

TEST_F(IniFileTest, ReadStringGivesTheTextAfterTheFirstEqualsSignTrimmed) {
    WriteBytes(path, "[S]\na= x = y \t\nb=\nc=   \nd=\"quoted\"\n");
    EXPECT_EQ(ini.ReadString("S", "a", "d"), "x = y");
    // A key that is present with nothing after '=' gives an empty string; the default is for keys
    // that are missing.
    EXPECT_EQ(ini.ReadString("S", "b", "d"), "");
    EXPECT_EQ(ini.ReadString("S", "c", "d"), "");
    EXPECT_EQ(ini.ReadString("S", "d", "d"), "\"quoted\"");
}

TEST_F(IniFileTest, ReadStringIsCutAt2047Characters) {
    // 2050 characters, three more than are returned: "bcd" must be dropped. The second key has
    // exactly 2047 and must come back whole.
    const std::string longValue = std::string(2047, 'a') + "bcd";
    WriteBytes(path, "[S]\nk=" + longValue + "\r\nexact=" + std::string(2047, 'z') + "\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), std::string(2047, 'a'));
    EXPECT_EQ(ini.ReadString("S", "exact", ""), std::string(2047, 'z'));
}

// The text is put into the file unchanged after "k=", so blanks in it test the trimming too.
struct TIntegerCase {
    const char* text;
    int expected;
};

class ReadIntegerTest : public IniFileTest, public ::testing::WithParamInterface<TIntegerCase> {};

// No row expects this number as a parsed value, so getting it back can only mean that the text was
// rejected.
constexpr int Default = -12345;

TEST_P(ReadIntegerTest, ParsesOrGivesTheDefault) {
    WriteBytes(path, "[S]\nk=" + std::string(GetParam().text) + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", Default), GetParam().expected)
        << "text: \"" << GetParam().text << '"';
}

// The whole text must be a number: "12abc" and "1.5" give the default, not 12 or 1. Hexadecimal
// needs 0x or $, so "1E" is rejected, while "007" is plain decimal 7. Values outside int are
// rejected and not wrapped: "0x80000000" is 2147483648, one too many. The lowest int is written as
// -2147483647 - 1 because 2147483648 is no int literal.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadIntegerTest,
    ::testing::Values(TIntegerCase{"42", 42}, TIntegerCase{"0", 0}, TIntegerCase{"007", 7},
                      TIntegerCase{"-7", -7}, TIntegerCase{"+7", 7}, TIntegerCase{"  5  ", 5},
                      TIntegerCase{"0x1E", 30}, TIntegerCase{"0X1e", 30}, TIntegerCase{"$1e", 30},
                      TIntegerCase{"$1E", 30}, TIntegerCase{"-0x10", -16}, TIntegerCase{"-$10", -16},
                      TIntegerCase{"0x7FFFFFFF", 2147483647}, TIntegerCase{"2147483647", 2147483647},
                      TIntegerCase{"-2147483648", -2147483647 - 1}, TIntegerCase{"2147483648", Default},
                      TIntegerCase{"-2147483649", Default}, TIntegerCase{"0x80000000", Default},
                      TIntegerCase{"99999999999999999999999999", Default}, TIntegerCase{"abc", Default},
                      TIntegerCase{"", Default}, TIntegerCase{"12abc", Default}, TIntegerCase{"1 2", Default},
                      TIntegerCase{"1e3", Default}, TIntegerCase{"1.5", Default}, TIntegerCase{"0x", Default},
                      TIntegerCase{"$", Default}, TIntegerCase{"-", Default}, TIntegerCase{"+-1", Default},
                      TIntegerCase{"- 1", Default}, TIntegerCase{"0x1G", Default},
                      TIntegerCase{"1E", Default}, TIntegerCase{"x1E", Default}));

// Overflow must be judged by the value and not by the number of digits: these 2002 digits are
// still 12.
TEST_F(IniFileTest, ReadIntegerAcceptsManyLeadingZeros) {
    WriteBytes(path, "[S]\nk=" + std::string(2000, '0') + "12\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", Default), 12);
}

// A value that is not an integer, such as "yes" or nothing at all, gives the default. That is why
// "letters" is read with both defaults: the answer must follow the default each time.
TEST_F(IniFileTest, ReadBoolIsNonZero) {
    WriteBytes(path, "[S]\ntwo=2\nzero=0\none=1\nminus=-1\nletters=yes\nempty=\n");
    EXPECT_TRUE(ini.ReadBool("S", "two", false));
    EXPECT_TRUE(ini.ReadBool("S", "one", false));
    EXPECT_TRUE(ini.ReadBool("S", "minus", false));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    EXPECT_TRUE(ini.ReadBool("S", "letters", true));
    EXPECT_FALSE(ini.ReadBool("S", "letters", false));
    EXPECT_TRUE(ini.ReadBool("S", "empty", true));
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));
}

TEST_F(IniFileTest, WritesCreateAMissingFile) {
    ini.WriteInteger("Channels", "Mode for channel 0", -2);
    EXPECT_EQ(ReadBytes(path), "[Channels]\nMode for channel 0=-2\n");
    ini.WriteBool("General", "Load hidden", false);
    ini.WriteString("Channels", "Fan description 0", "  Pump  ");
    // The description joins the existing [Channels] section although [General] was added after it.
    // The blanks are written as given but trimmed on reading, so such a value does not come back
    // the same.
    EXPECT_EQ(ReadBytes(path), "[Channels]\nMode for channel 0=-2\nFan description 0=  Pump  \n"
                               "[General]\nLoad hidden=0\n");
    EXPECT_EQ(ini.ReadString("Channels", "Fan description 0", ""), "Pump");
}

TEST_F(IniFileTest, NewFileGetsTheUsualPermissions) {
    // The umask decides a new file's bits and belongs to the whole process, so it is fixed for
    // this one write and put back at once. With 022, the usual 0666 becomes 0644.
    const mode_t mask = ::umask(022);
    ini.WriteBool("General", "Load hidden", true);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// One write into a file as it was (none at all when `before` is null), and the whole file after.
struct TWriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
    // Lets the test framework print a failing case by its name instead of by its pointers.
    friend void PrintTo(const TWriteCase& c, std::ostream* out) { *out << c.name; }
};

class IniFileWriteTest : public IniFileTest, public ::testing::WithParamInterface<TWriteCase> {};

TEST_P(IniFileWriteTest, ChangesTheFileAsExpected) {
    const TWriteCase& c = GetParam();
    // Null leaves the path without a file, which is a different start from an existing file that
    // is empty.
    if (c.before != nullptr) {
        WriteBytes(path, c.before);
    }
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ReadBytes(path), c.after);
}

// The first row shows that comments and blank lines after the last key stay below the new key. In
// the last row the value is cut at its first line end: without that, "one\r\n[B]\nk=two" would
// bring a section and a second key into the file.
INSTANTIATE_TEST_SUITE_P(
    Table, IniFileWriteTest,
    ::testing::Values(
        TWriteCase{"KeyAfterTheLastKeyOfItsSection", "[A]\nx=1\n; note\n\n[B]\ny=2\n", "A", "z", "3",
                   "[A]\nx=1\nz=3\n; note\n\n[B]\ny=2\n"},
        TWriteCase{"KeyRightAfterTheHeaderOfAnEmptySection", "[A]\n\n; nothing yet\n[B]\n", "A", "k", "v",
                   "[A]\nk=v\n\n; nothing yet\n[B]\n"},
        TWriteCase{"SectionAtTheEnd", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        // A last line without its line end is completed first, in the file's own line ends.
        TWriteCase{"CompletesALastCrlfLine", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        TWriteCase{"CompletesALastLineBeforeANewSection", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
        TWriteCase{"CompletesALastHeaderLine", "[A]", "A", "y", "2", "[A]\ny=2\n"},
        // Appending must complete the CRLF rather than leave "E\r\r\n", which would read as "E\r".
        TWriteCase{"CompletesALastLineEndingInALoneCr", "[a]\nk=v\nE\r", "S", "key", "1",
                   "[a]\nk=v\nE\r\n[S]\nkey=1\n"},
        TWriteCase{"AValueCannotAddLines", nullptr, "A", "k", "one\r\n[B]\nk=two", "[A]\nk=one\n"}),
    [](const ::testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.name); });

// Only the characters between the blanks are replaced. With the value empty, the two blanks before
// and the two after it meet, and all four then count as leading blanks. "back" therefore goes
// after them and no blank is left behind it.
TEST_F(IniFileTest, ReplacingKeepsTheBlanksAroundTheValue) {
    WriteBytes(path, "[A]\r\n  k  =  old  \r\n");
    ini.WriteString("A", "K", "new value");
    EXPECT_EQ(ReadBytes(path), "[A]\r\n  k  =  new value  \r\n");
    ini.WriteString("A", "K", "");
    EXPECT_EQ(ReadBytes(path), "[A]\r\n  k  =    \r\n");
    ini.WriteString("A", "K", "back");
    EXPECT_EQ(ReadBytes(path), "[A]\r\n  k  =    back\r\n");
}

TEST_F(IniFileTest, NothingIsCachedBetweenCalls) {
    WriteBytes(path, "[A]\nk=1\n");
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    // The file is changed behind the object's back. The next read must see k=2, and the next write
    // must keep j=0, which it would lose if it worked from an earlier copy of the text.
    WriteBytes(path, "[A]\nk=2\nj=0\n");
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 2);
    ini.WriteInteger("A", "k", 3);
    EXPECT_EQ(ReadBytes(path), "[A]\nk=3\nj=0\n");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 0);
}

TEST_F(IniFileTest, WriteKeepsThePermissionBits) {
    WriteBytes(path, "[A]\nk=1\n");
    // A write puts a new file in place of the old one, so the mode has to be carried over on
    // purpose; 0640 differs from the 0644 that a new file gets under the common umask of 022.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ini.WriteInteger("A", "k", 2);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(path), "[A]\nk=2\n");
}

TEST_F(IniFileTest, ARelativePathWorks) {
    const std::string cwd = std::filesystem::current_path().string();
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked. The object is made, written and read while the test's directory is current.
    std::filesystem::current_path(dir.Dir());
    TIniFile relative("relative.INI");
    relative.WriteInteger("A", "k", 5);
    const int value = relative.ReadInteger("A", "k", 0);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(ReadBytes(dir.Path("relative.INI")), "[A]\nk=5\n");
}

// ---- Bad input ----

TEST_F(IniFileTest, BinaryJunkIsKeptAndDoesNotDisturbReading) {
    // The s suffix makes a std::string of the full length. As a plain literal, the text would end
    // at its first NUL byte.
    std::string junk = "\x00\x01\xFF\xFE garbage \x00=\x00\n"s;
    junk += "[unclosed section\n";
    junk += "[A]\n";
    junk += "\x00\x00\x00\n"s;
    // Without its closing bracket this is no header, so the keys below still belong to [A].
    junk += "[still A because unclosed\n";
    junk += "line without equals\n";
    junk += "k=\x01value\x00tail\n"s;
    // The NUL after the digit is part of the value, so the text is not a number and ReadInteger
    // gives its default, 9.
    junk += "n=1\x00\n"s;
    junk += std::string(1 << 19, '\xAB') + "\n";
    junk += "m=7\n";
    WriteBytes(path, junk);

    EXPECT_EQ(ini.ReadString("A", "k", "d"), "\x01value\x00tail"s);
    EXPECT_EQ(ini.ReadInteger("A", "n", 9), 9);
    EXPECT_EQ(ini.ReadInteger("A", "m", 9), 7);
    EXPECT_EQ(ini.ReadString("unclosed section", "k", "d"), "d");

    ini.WriteInteger("A", "m", 8);
    std::string expected = junk;
    // The text ends in "7\n", so the second last byte is the digit of m. Everything before it, NUL
    // bytes and the half-megabyte line included, must stay the same.
    expected.replace(expected.size() - 2, 1, "8");
    EXPECT_EQ(ReadBytes(path), expected);

    ini.WriteInteger("A", "new", 1);
    expected.append("new=1\n");
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(IniFileTest, ALineOfHalfAMegabyteWithoutLineEndIsHarmless) {
    // 1 << 19 is 524288 characters in one value. Reading returns the first 2047 of them, and the
    // write must first end the line before it can add j.
    const std::string line = "[A]\nk=" + std::string(1 << 19, 'x');
    WriteBytes(path, line);
    EXPECT_EQ(ini.ReadString("A", "k", "").size(), 2047u);
    EXPECT_EQ(ini.ReadInteger("A", "k", 4), 4);
    ini.WriteInteger("A", "j", 1);
    EXPECT_EQ(ReadBytes(path), line + "\nj=1\n");
}

// Many lines up to the size limit: the last key is still found.
TEST_F(IniFileTest, AFileOfManyLinesIsReadToTheEnd) {
    std::string text = "[Filler]\n";
    int lines = 0;
    const std::string last = "[Last]\nk=42\n";
    // Reserves 40 bytes for the next line. The fixed parts take 26 of them, which leaves more than
    // enough for the number, so text and last section together cannot pass the limit.
    while (text.size() + 40 + last.size() <= MaxSettingsFileSize) {
        text += "key " + std::to_string(lines++) + "=some value of a line\n";
    }
    text += last;
    ASSERT_LE(text.size(), MaxSettingsFileSize);
    WriteBytes(path, text);
    EXPECT_EQ(ini.ReadInteger("Last", "k", 0), 42);
    // The counter was raised after its last use, so the last filler key has the number lines - 1.
    EXPECT_EQ(ini.ReadString("Filler", "key " + std::to_string(lines - 1), ""), "some value of a line");
    EXPECT_FALSE(ini.Refused());
}

// Exactly the limit is read; a write that would take the file past it is refused, since the next
// start would refuse the file; one byte more is refused at reading.
TEST_F(IniFileTest, TheSizeLimitIsOneMebibyte) {
    std::string text = "[A]\nk=7\n;";
    // Fills the comment line until the file has exactly the limit. The fill is in a comment so
    // that it adds no keys.
    text += std::string(MaxSettingsFileSize - text.size(), 'c');
    WriteBytes(path, text);
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 7);
    // "12345" is four characters longer than "7", so the result would be four bytes over the
    // limit. The refused write must leave the file as it was, and ini stays usable.
    EXPECT_THROW(ini.WriteInteger("A", "k", 12345), TSettingsWriteError);
    EXPECT_EQ(ReadBytes(path), text);
    ini.WriteInteger("A", "k", 8); // same length
    text.replace(text.find("k=7"), 3, "k=8");
    EXPECT_EQ(ReadBytes(path), text);
    EXPECT_FALSE(ini.Refused());

    // The one extra byte makes the next read refuse the file: the default comes back although k=8
    // is still in the text.
    WriteBytes(path, text + "c");
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 0);
    EXPECT_TRUE(ini.Refused());
}

TEST_F(IniFileTest, ADirectoryInPlaceOfTheFileGivesDefaultsAndIsNeverWritten) {
    std::filesystem::create_directory(path);
    // A write that meets it first is refused with the usual error.
    EXPECT_THROW(TIniFile(path).WriteInteger("A", "k", 1), TSettingsWriteError);
    // A read that meets it first refuses the file for good: later writes do nothing.
    EXPECT_EQ(ini.ReadInteger("A", "k", 3), 3);
    EXPECT_TRUE(ini.Refused());
    EXPECT_NO_THROW(ini.WriteInteger("A", "k", 1));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
    // Neither the refused write nor the ignored one may leave a temporary file beside the
    // directory.
    EXPECT_EQ(dir.Names(), std::set<std::string>{"prog.INI"});
}

// Random files built from the characters that matter to the format: no crash, and a value just
// written reads back.
TEST_F(IniFileTest, RandomContentNeverBreaksReadingOrWriting) {
    // CR and LF appear twice, so the random files have more lines. The s suffix keeps the NUL at
    // the end in the set.
    const std::string alphabet = "[]=; \t\r\n\r\nSsKk0x$-\xEF\xBB\xBF\x00"s;
    // The seed is fixed, so each run builds the same files and a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        WriteBytes(path, text);
        (void)ini.ReadString("s", "k", "");
        (void)ini.ReadInteger("S", "K", 0);
        const std::string value = "v" + std::to_string(round);
        // The random text may hold a [S] or [s] section with a k, or neither, so this write
        // replaces a value in some rounds and adds lines in others. It must read back in either
        // case.
        ini.WriteString("S", "k", value);
        ASSERT_EQ(ini.ReadString("s", "K", ""), value) << "round " << round;
        // "Other" cannot be spelled from the alphabet, so this always appends a section. Adding it
        // must not change what is read from [S], even when the last line was left without an end.
        ini.WriteString("Other", "k", value);
        ASSERT_EQ(ini.ReadString("s", "K", ""), value) << "round " << round;
    }
}

// ---- Refused writes ----

class RefusedWriteTest : public IniFileTest {
protected:
    const std::string oldText = "[Channels]\r\nFan description 0=CPU\r\n";

    // Runs after the members are built, so each test of this group starts with an existing file,
    // and ini has not read it yet.
    void SetUp() override { WriteBytes(path, oldText); }

    // The write throws the exact message, the old file is intact and nothing else is left behind.
    void ExpectRefused(const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "the write was not refused";
        } catch (const TSettingsWriteError& error) {
            EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
        }
        EXPECT_EQ(ReadBytes(path), oldText);
        // Compares all names in the directory, so a temporary file left behind would fail the test
        // even though the settings file is intact.
        EXPECT_EQ(dir.Names(), std::set<std::string>{"prog.INI"});
    }
};

TEST_F(RefusedWriteTest, ErrorTextNamesTheFullPath) {
    EXPECT_STREQ(TSettingsWriteError("/opt/k/prog.INI").what(), "Unable to write to /opt/k/prog.INI");
}

TEST_F(RefusedWriteTest, ReadOnlyDirectory) {
    test::TWithoutPermissionOverrides asUser;
    // Root may write despite the permission bits, and then nothing would be refused. The test
    // therefore goes on only if that privilege is really gone.
    ASSERT_TRUE(asUser.Holds());
    ASSERT_EQ(::chmod(dir.Dir().c_str(), 0555), 0);
    // Once for a key that is there and once for a new section, so both kinds of edit are refused.
    ExpectRefused([&] { ini.WriteString("Channels", "Fan description 0", "GPU"); });
    ExpectRefused([&] { ini.WriteString("New", "key", "1"); });
    // The entries of a directory can only be removed while it is writable, so the bit is given
    // back before the test ends.
    ASSERT_EQ(::chmod(dir.Dir().c_str(), 0755), 0);
}

TEST_F(RefusedWriteTest, ReadOnlyDirectoryWithoutAFile) {
    test::TWithoutPermissionOverrides asUser;
    ASSERT_TRUE(asUser.Holds());
    // SetUp has made the file, so it is removed while the directory is still writable. With no old
    // text to compare, the test checks for the exception alone and not through ExpectRefused.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::chmod(dir.Dir().c_str(), 0555), 0);
    EXPECT_THROW(ini.WriteInteger("A", "k", 1), TSettingsWriteError);
    ASSERT_EQ(::chmod(dir.Dir().c_str(), 0755), 0);
    EXPECT_TRUE(dir.Names().empty());
}

// A file without any write permission bit is refused by everybody, root included (the program
// checks the bits as well as access(W_OK)), so this test runs as root too.
TEST_F(RefusedWriteTest, ReadOnlyFileInAWritableDirectory) {
    // The directory stays writable, so a new file could be renamed over this one without trouble.
    // Only a check of the file itself keeps a file that the user made read-only from being
    // replaced.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ExpectRefused([&] { ini.WriteString("Channels", "Fan description 0", "GPU"); });
    ExpectRefused([&] { ini.WriteBool("General", "Load hidden", true); });
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// The access check on its own: write bits for others, none for us, the owner.
TEST_F(RefusedWriteTest, FileNotWritableByUs) {
    test::TWithoutPermissionOverrides asUser;
    ASSERT_TRUE(asUser.Holds());
    // In 0466 the owner may only read, while group and others may write. A look for any write bit
    // would let this file pass; the kernel applies the owner's bits to the owner, so access()
    // refuses it.
    ASSERT_EQ(::chmod(path.c_str(), 0466), 0);
    ExpectRefused([&] { ini.WriteString("Channels", "Fan description 0", "GPU"); });
}

TEST_F(RefusedWriteTest, AMissingDirectory) {
    TIniFile nowhere(dir.Path("no/such/dir.INI"));
    // ExpectRefused compares the message with the fixture's path, so this file at another path
    // needs its own check.
    try {
        nowhere.WriteInteger("A", "k", 1);
        ADD_FAILURE() << "the write was not refused";
    } catch (const TSettingsWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + dir.Path("no/such/dir.INI"));
    }
    // The missing directories must not have been created on the way to the error.
    EXPECT_EQ(dir.Names(), std::set<std::string>{"prog.INI"});
}

struct TInjectedCase {
    const char* name;
    TWriteStep step;
    // The errno value that the hook returns for the chosen step; 0 lets a step go on.
    int error;
};

class InjectedRefusalTest : public RefusedWriteTest, public ::testing::WithParamInterface<TInjectedCase> {};

TEST_P(InjectedRefusalTest, LeavesTheOldFileIntactAndNoTemporaryFile) {
    std::vector<TWriteStep> steps;
    // The hook is asked before each step. Recording the steps shows below that the write stopped
    // at the failing one and asked for none after it.
    ini.SetWriteFault([&](TWriteStep step) {
        steps.push_back(step);
        return step == GetParam().step ? GetParam().error : 0;
    });
    ExpectRefused([&] { ini.WriteString("Channels", "Fan description 0", "GPU"); });
    ExpectRefused([&] { ini.WriteString("Sensors", "Sensor description 0", "Case"); });
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), GetParam().step);

    // A refused write does not block the object: once the fault is gone, the same ini saves
    // normally. This differs from a refusal at reading, after which writes do nothing.
    ini.SetWriteFault({});
    ini.WriteString("Channels", "Fan description 0", "GPU");
    EXPECT_EQ(ReadBytes(path), "[Channels]\r\nFan description 0=GPU\r\n");
}

// SyncDirectory is left out because it comes after the rename, when the save already stands.
INSTANTIATE_TEST_SUITE_P(
    Steps, InjectedRefusalTest,
    ::testing::Values(TInjectedCase{"InjectedReadOnlyFile", TWriteStep::CheckAccess, EACCES},
                      TInjectedCase{"InjectedReadOnlyDirectory", TWriteStep::CreateTemp, EACCES},
                      TInjectedCase{"InjectedFullDisk", TWriteStep::WriteTemp, ENOSPC},
                      TInjectedCase{"InjectedSyncFailure", TWriteStep::SyncTemp, EIO},
                      TInjectedCase{"InjectedRenameFailure", TWriteStep::Rename, EXDEV}),
    [](const ::testing::TestParamInfo<TInjectedCase>& info) { return std::string(info.param.name); });

// The text is synced before the rename, so the settings file's name is not moved onto text that
// may still be missing from the disk. The directory is synced last because the rename is what that
// sync makes lasting.
TEST_F(RefusedWriteTest, TheStepsOfAWriteComeInOrder) {
    std::vector<TWriteStep> steps;
    ini.SetWriteFault([&](TWriteStep step) {
        steps.push_back(step);
        return 0;
    });
    ini.WriteInteger("A", "k", 1);
    EXPECT_EQ(steps,
              (std::vector<TWriteStep>{TWriteStep::CheckAccess, TWriteStep::CreateTemp, TWriteStep::WriteTemp,
                                       TWriteStep::SyncTemp, TWriteStep::Rename, TWriteStep::SyncDirectory}));
}

// The directory's sync comes after the rename: the new text is in place and every reader sees it,
// so the save is a success; that it may not survive a crash is told on stderr.
TEST_F(RefusedWriteTest, DirectorySyncFailureAfterTheRenameIsToldButTheSaveStands) {
    ini.SetWriteFault([](TWriteStep step) { return step == TWriteStep::SyncDirectory ? EIO : 0; });
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(ini.WriteString("Channels", "Fan description 0", "GPU"));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told,
              "Saved " + path + ", but its folder could not be synced to disk: " + std::strerror(EIO) + "\n");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"prog.INI"});
    EXPECT_EQ(ReadBytes(path), "[Channels]\r\nFan description 0=GPU\r\n");
    // Reads through the same object as well: the failed sync must not have marked the file as
    // refused.
    EXPECT_EQ(ini.ReadString("Channels", "Fan description 0", ""), "GPU");
}

// A user saves a settings file that another user owns, through a group they share (mode 0660). The
// user cannot give the new file to its owner, but keeps its group, so the owner can still read it.
// Run in a child process that takes a supplementary group and gives up changing owners, as an
// ordinary member of the group would be.
TEST_F(IniFileTest, ASharedFileKeepsItsGroupWhenItsOwnerCannotBeKept) {
    constexpr uid_t OtherOwner = 4243;
    constexpr gid_t SharedGroup = 4242;
    WriteBytes(path, "[General]\r\nLoad hidden=0\r\n");
    ASSERT_EQ(::chown(path.c_str(), OtherOwner, SharedGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);

    // The child can only report through its exit status, since a failed check inside it would not
    // reach the parent's test result. Separate codes keep a missing privilege apart from a refused
    // save.
    enum : int { Saved = 0, NoSetup = 10, Refused = 11 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Every way out of the child is _exit, which runs no destructors. Otherwise the child would
    // destroy its copy of the fixture, directory included, and go on running the remaining tests.
    if (child == 0) {
        const gid_t groups[] = {SharedGroup};
        // Dropping CAP_CHOWN does not stop setgroups, which needs a different capability. After
        // both calls the child may write the file through its group but can no longer give a file
        // to another owner.
        test::TWithoutCapabilities chown({CAP_CHOWN});
        if (::setgroups(1, groups) != 0 || !chown.Holds())
            ::_exit(NoSetup);
        try {
            TIniFile(path).WriteBool("General", "Load hidden", true);
        } catch (const TSettingsWriteError&) {
            ::_exit(Refused);
        }
        ::_exit(Saved);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == NoSetup)
        GTEST_SKIP() << "cannot take a supplementary group or drop CAP_CHOWN here";
    ASSERT_EQ(WEXITSTATUS(status), Saved);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(ReadBytes(path), "[General]\r\nLoad hidden=1\r\n");
    // The new file belongs to whoever wrote it. Group and mode are what still let the former owner
    // in.
    EXPECT_EQ(st.st_uid, ::geteuid()) << "the owner cannot be given away";
    EXPECT_EQ(st.st_gid, SharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A real refusal in the middle of writing the data, without mounting anything: the file-size
// limit makes write() fail with EFBIG after a part of the text, as a full disk would with ENOSPC.
TEST_F(RefusedWriteTest, RealShortWriteFromTheFileSizeLimit) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process. When it is ignored, write() returns an error that the
    // code can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The new text
    // is over 500 bytes, so about 100 fit before the write fails.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only noted here and checked after the limit is restored, because the limit
    // holds for every file the process writes, test output included.
    bool refused = false;
    try {
        ini.WriteString("Channels", "Fan description 0", std::string(500, 'x'));
    } catch (const TSettingsWriteError&) {
        refused = true;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(refused);
    EXPECT_EQ(ReadBytes(path), oldText);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"prog.INI"});
}

// ---- Batches ----

TEST_F(RefusedWriteTest, ABatchIsOneReplacementOfTheFile) {
    std::vector<TWriteStep> steps;
    ini.SetWriteFault([&](TWriteStep step) {
        steps.push_back(step);
        return 0;
    });
    TIniBatch batch;
    batch.SetString("Channels", "Fan description 0", "GPU");
    batch.SetInteger("Channels", "Mode for channel 0", 2);
    batch.SetBool("General", "Load hidden", true);
    batch.SetInteger("channels", "MODE FOR CHANNEL 0", 1); // a later edit of the same key wins
    ini.Apply(batch);
    // Four edits, but only one rename: a reader sees the file with none of them or with all of
    // them.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), TWriteStep::Rename), 1);
    // The later edit gives mode 1 in place of 2. It adds no second line, and the key keeps the
    // spelling of the first edit.
    EXPECT_EQ(ReadBytes(path), "[Channels]\r\nFan description 0=GPU\r\nMode for channel 0=1\r\n"
                               "[General]\r\nLoad hidden=1\r\n");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"prog.INI"});
}

// Whichever step fails, none of the batch's keys reaches the file.
TEST_F(RefusedWriteTest, ABatchIsAllOrNothing) {
    // These are the steps up to the rename. The directory's sync is not among them because the
    // batch is already in place by then.
    for (const TWriteStep failing : {TWriteStep::CheckAccess, TWriteStep::CreateTemp, TWriteStep::WriteTemp,
                                     TWriteStep::SyncTemp, TWriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(failing));
        ini.SetWriteFault([failing](TWriteStep step) { return step == failing ? EIO : 0; });
        TIniBatch batch;
        // n / 8 spreads the 32 keys over four new sections, channels 0 to 3 with eight keys each,
        // so a partly applied batch would show clearly.
        for (int n = 0; n < 32; ++n)
            batch.SetInteger("Effects on channel " + std::to_string(n / 8), "key " + std::to_string(n), n);
        ExpectRefused([&] { ini.Apply(batch); });
    }
}

TEST_F(IniFileTest, AnEmptyBatchStillWritesTheFileAsItIs) {
    WriteBytes(path, "[A]\r\nk=1");
    ini.Apply(TIniBatch{});
    // With no edit to place, the last line is not completed either: "k=1" stays without its line
    // end.
    EXPECT_EQ(ReadBytes(path), "[A]\r\nk=1");
}

// ---- The temporary file ----

TEST_F(IniFileTest, TheTemporaryFileHasOneFixedHiddenName) {
    // The temporary file sits beside the settings file, and a relative name gets "./" for its
    // directory. A rename only works within one file system, which the shared directory provides.
    EXPECT_EQ(TemporaryPathFor("/a/b/kovarin-controller.INI"), "/a/b/.kovarin-controller.INI.tmp");
    EXPECT_EQ(TemporaryPathFor("relative.INI"), "./.relative.INI.tmp");

    // Takes the names just before each rename, the one moment when the finished temporary file
    // exists. At the first write there is no settings file yet; at the second, old and new lie
    // side by side.
    std::vector<std::set<std::string>> seen;
    ini.SetWriteFault([&](TWriteStep step) {
        if (step == TWriteStep::Rename)
            seen.push_back(dir.Names());
        return 0;
    });
    ini.WriteInteger("A", "k", 1);
    ini.WriteInteger("A", "k", 2);
    EXPECT_EQ(seen, (std::vector<std::set<std::string>>{{".prog.INI.tmp"}, {".prog.INI.tmp", "prog.INI"}}));
    EXPECT_EQ(dir.Names(), std::set<std::string>{"prog.INI"});
}

// What a killed write leaves behind is removed by the next one, whatever it is; the new text is
// never written through it.
TEST_F(IniFileTest, AStaleTemporaryFileIsRemovedBeforeTheNextWrite) {
    const std::string temp = dir.Path(".prog.INI.tmp");
    const std::string outside = dir.Path("outside");
    struct TStale {
        const char* name;
        std::function<void()> make;
    };
    // Each leftover would upset a write that simply opened the old name: the read-only file could
    // not be opened by an ordinary user, and through the link the text would land in the file it
    // points to.
    const TStale stale[] = {
        {"half-written file", [&] { WriteBytes(temp, "[A]\nk=hal"); }},
        {"read-only file",
         [&] {
             WriteBytes(temp, "x");
             ASSERT_EQ(::chmod(temp.c_str(), 0444), 0);
         }},
        {"link to another file",
         [&] {
             WriteBytes(outside, "keep");
             ASSERT_EQ(::symlink(outside.c_str(), temp.c_str()), 0);
         }},
    };
    for (const TStale& leftover : stale) {
        SCOPED_TRACE(leftover.name);
        WriteBytes(path, "[A]\nk=1\n");
        leftover.make();
        ini.WriteInteger("A", "k", 2);
        EXPECT_EQ(ReadBytes(path), "[A]\nk=2\n");
        // symlink_status looks at the name itself. An ordinary exists() follows links and would
        // miss one whose target is gone.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
        std::filesystem::remove(outside);
    }
    EXPECT_EQ(dir.Names(), std::set<std::string>{"prog.INI"});
}

TEST_F(IniFileTest, ADirectoryInTheTemporaryFilesPlaceRefusesTheWrite) {
    WriteBytes(path, "[A]\nk=1\n");
    // A directory cannot be unlinked like a stale file, so the name stays taken and the write has
    // to give up before it touches the settings.
    std::filesystem::create_directory(dir.Path(".prog.INI.tmp"));
    EXPECT_THROW(ini.WriteInteger("A", "k", 2), TSettingsWriteError);
    EXPECT_EQ(ReadBytes(path), "[A]\nk=1\n");
}

// ---- Symbolic links ----

struct TLinkCase {
    const char* name;
    // Links to make, as name and content; "{dir}" in a content stands for the test's directory.
    std::vector<std::pair<std::string, std::string>> links;
    friend void PrintTo(const TLinkCase& c, std::ostream* out) { *out << c.name; }
};

// Adds links to the fixture's directory so that path is itself a link; ini was built on that path
// before the link existed.
class SymlinkTest : public IniFileTest, public ::testing::WithParamInterface<TLinkCase> {};

// The link itself is never touched; the file it finally names is replaced, in its own directory,
// and its temporary file goes there too.
TEST_P(SymlinkTest, WritesGoToTheFinalTarget) {
    std::filesystem::create_directories(dir.Dir() / "dotfiles" / "kovarin");
    const std::string target = dir.Path("dotfiles/kovarin/settings.INI");
    WriteBytes(target, "[A]\nk=1\n");
    // The pair is copied on purpose: the parameter is const, and the placeholder is replaced in
    // the copy.
    for (auto [name, content] : GetParam().links) {
        if (content.starts_with("{dir}"))
            content.replace(0, 5, dir.Dir().string());
        ASSERT_EQ(::symlink(content.c_str(), dir.Path(name).c_str()), 0) << name;
    }
    std::vector<std::string> temps;
    ini.SetWriteFault([&](TWriteStep step) {
        // The temporary file is gone after the rename, so its place can only be seen at this step.
        // The search covers the whole tree, so a file in the link's own directory would be found
        // too.
        if (step == TWriteStep::Rename) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Dir()))
                if (entry.path().filename().string().ends_with(".tmp"))
                    temps.push_back(std::filesystem::relative(entry.path(), dir.Dir()).string());
        }
        return 0;
    });

    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    ini.WriteInteger("A", "k", 2);
    // A rename onto path would have replaced the link by a plain file and left the target with its
    // old text.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadBytes(target), "[A]\nk=2\n");
    EXPECT_EQ(temps, std::vector<std::string>{"dotfiles/kovarin/.settings.INI.tmp"});
}

// A relative link counts from the directory that holds it. In "Chain", prog.INI leads to
// dotfiles/middle, whose "kovarin/settings.INI" is looked up in dotfiles and not in the directory
// of prog.INI.
INSTANTIATE_TEST_SUITE_P(
    Links, SymlinkTest,
    ::testing::Values(
        TLinkCase{"Relative", {{"prog.INI", "dotfiles/kovarin/settings.INI"}}},
        TLinkCase{"Absolute", {{"prog.INI", "{dir}/dotfiles/kovarin/settings.INI"}}},
        TLinkCase{"Chain", {{"dotfiles/middle", "kovarin/settings.INI"}, {"prog.INI", "dotfiles/middle"}}}),
    [](const ::testing::TestParamInfo<TLinkCase>& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, ALinkToAFileNotYetThereCreatesThatFile) {
    // The link points to nothing yet. Reading treats this like a missing file and gives the
    // default without a refusal, so the write that follows can create the target.
    ASSERT_EQ(::symlink("elsewhere.INI", path.c_str()), 0);
    EXPECT_EQ(ini.ReadInteger("A", "k", 5), 5);
    EXPECT_FALSE(ini.Refused());
    ini.WriteInteger("A", "k", 6);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadBytes(dir.Path("elsewhere.INI")), "[A]\nk=6\n");
}

TEST_F(IniFileTest, ALinkLoopIsRefused) {
    // The two links name each other, so following them never reaches a file. Unlike a link to a
    // missing file, this counts as unreadable.
    ASSERT_EQ(::symlink("b.INI", path.c_str()), 0);
    ASSERT_EQ(::symlink("prog.INI", dir.Path("b.INI").c_str()), 0);
    // A separate object does the writing, so ini still meets the loop first by reading and records
    // its own refusal.
    EXPECT_THROW(TIniFile(path).WriteInteger("A", "k", 1), TSettingsWriteError);
    EXPECT_EQ(ini.ReadInteger("A", "k", 5), 5);
    EXPECT_NE(ini.Refusal().find("cannot be read"), std::string::npos) << ini.Refusal();
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"prog.INI", "b.INI"}));
}

// ---- Missing directories ----

TEST_F(IniFileTest, MissingDirectoriesAreCreatedOnlyWhenAsked) {
    const std::string deep = dir.Path("config/kovarin-controller/kovarin-controller.INI");
    EXPECT_THROW(TIniFile(deep).WriteInteger("A", "k", 1), TSettingsWriteError);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("config")));

    // The second argument allows missing directories to be made. They are made at the first write,
    // so a program that only reads leaves no trace on the disk.
    TIniFile created(deep, true);
    EXPECT_EQ(created.ReadInteger("A", "k", 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("config"))) << "a read creates nothing";
    created.WriteInteger("A", "k", 1);
    EXPECT_EQ(ReadBytes(deep), "[A]\nk=1\n");
    // Both new levels are checked, not only the last one: each must be open to its owner alone.
    for (const char* made : {"config", "config/kovarin-controller"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.Path(made).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
}

} // namespace
} // namespace kovarin
