// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's encoding: a file the Windows program wrote in its code page reads with its
// letters, and a save keeps its bytes, and its encoding, where the user changed nothing.

#include "settings/ProgramSettings.h"
#include "settings/TextEncoding.h"

#include "FileBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace kovarin {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

// glibc's own Windows-1252 converter, against which the program's table is checked. Empty when
// iconv refuses the byte (the five undefined ones).
std::string IconvWindows1252ToUtf8(unsigned char byte) {
    iconv_t converter = ::iconv_open("UTF-8", "WINDOWS-1252");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no WINDOWS-1252");
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t done = ::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(converter);
    return done == static_cast<std::size_t>(-1) ? std::string() : std::string(out, outPtr);
}

TEST(Windows1252, EveryByteMapsAsGlibcMapsItAndTheUndefinedOnesToTheReplacementCharacter) {
    const std::string undefined = "\x81\x8D\x8F\x90\x9D";
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        const std::string one(1, static_cast<char>(byte));
        SCOPED_TRACE("byte " + std::to_string(value));
        if (undefined.find(static_cast<char>(byte)) != std::string::npos) {
            EXPECT_EQ(Windows1252ToUtf8(one), "\xEF\xBF\xBD");
            continue;
        }
        const std::string utf8 = IconvWindows1252ToUtf8(byte);
        ASSERT_FALSE(utf8.empty());
        EXPECT_EQ(Windows1252ToUtf8(one), utf8);
        EXPECT_EQ(Utf8ToWindows1252(utf8), one);
    }
    EXPECT_EQ(Utf8ToWindows1252("\xEF\xBF\xBD"), std::nullopt) << "U+FFFD has no byte";
    EXPECT_EQ(Utf8ToWindows1252("\xCE\xA9"), std::nullopt) << "Greek Omega has no byte";
}

TEST(Utf8, MalformedSequencesAreNotUtf8) {
    const std::pair<const char*, bool> table[] = {
        {"", true},
        {"plain ASCII", true},
        {"L\xC3\xBC"
         "fter",
         true},
        {"\xEF\xBB\xBF[Channels]", true},
        {"\xF0\x9F\x8C\x80", true}, // U+1F300, four bytes
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF, the last code point
        {"L\xFC"
         "fter",
         false},                     // Windows-1252
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong '/'
        {"\xE0\x80\xAF", false},     // overlong, three bytes
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xBF", false},             // a continuation byte alone
        {"\xFE\xFF", false},
    };
    for (const auto& [bytes, valid] : table)
        EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
}

// A settings file from the Windows program or from this one, with the channel names it holds and
// the bytes a rename of channel 2 gives.
struct TEncodingCase {
    const char* name;
    std::string file;         // with {2} where channel 2's name goes
    std::string channel2;     // its name in the file, as bytes
    TTextEncoding encoding;   // what the file is read as
    std::string firstName;    // channel 1's name as read (UTF-8)
    std::string secondName;   // channel 2's name as read (UTF-8)
    std::string renamedBytes; // "Gebläse" as the rename writes it into this file
    friend void PrintTo(const TEncodingCase& c, std::ostream* out) { *out << c.name; }
};

std::string WithChannel2(const TEncodingCase& c, const std::string& bytes) {
    std::string text = c.file;
    text.replace(text.find("{2}"), 3, bytes);
    return text;
}

const std::string Lines = "[Channels]\r\n"
                          "Fan description 1={2}\r\n"
                          "Mode for channel 0=1\r\n"
                          "Unknown key of the Windows program=\xA7 5\r\n";

const TEncodingCase EncodingCases[] = {
    {"Windows1252",
     "[Channels]\r\nFan description 0=L\xFC"
     "fter\r\n" +
         Lines.substr(12),
     "Geh\xE4use", TTextEncoding::Windows1252,
     "L\xC3\xBC"
     "fter",
     "Geh\xC3\xA4use", "Gebl\xE4se"},
    {"Utf8",
     "[Channels]\nFan description 0=L\xC3\xBC"
     "fter\nFan description 1={2}\n",
     "Geh\xC3\xA4use", TTextEncoding::Utf8,
     "L\xC3\xBC"
     "fter",
     "Geh\xC3\xA4use", "Gebl\xC3\xA4se"},
    {"Utf8WithByteOrderMark",
     "\xEF\xBB\xBF[Channels]\nFan description 0=L\xC3\xBC"
     "fter\nFan description 1={2}\n",
     "Geh\xC3\xA4use", TTextEncoding::Utf8,
     "L\xC3\xBC"
     "fter",
     "Geh\xC3\xA4use", "Gebl\xC3\xA4se"},
    // Bytes that neither encoding defines: 0x81 and 0x9D are undefined in Windows-1252 too.
    {"InvalidInBoth",
     "[Channels]\r\nFan description 0=\x81"
     "Fan\x9D\r\n" +
         Lines.substr(12),
     "\x80 5", TTextEncoding::Windows1252,
     "\xEF\xBF\xBD"
     "Fan\xEF\xBF\xBD",
     "\xE2\x82\xAC 5", "Gebl\xE4se"},
    // A byte-order mark, then a byte that is no UTF-8: the mark is no proof, and the file is the
    // code page's; the mark itself stays where it is.
    {"ByteOrderMarkThenWindows1252",
     "\xEF\xBB\xBF[Channels]\nFan description 0=L\xFC"
     "fter\nFan description 1={2}\n",
     "Geh\xE4use", TTextEncoding::Windows1252,
     "L\xC3\xBC"
     "fter",
     "Geh\xC3\xA4use", "Gebl\xE4se"},
};

class SettingsEncodingTest : public ::testing::TestWithParam<TEncodingCase> {
protected:
    TTempDir dir;
    std::string path = dir.Path("kovarin-controller.INI");
    TIniFile ini{path};
    TDeviceState state;

    void Load() { LoadSettings(state, ini); }
    std::string ChannelName(int index) { return state.Snapshot().channels[index].name.Str(); }
    void Rename(int index, const std::string& name) {
        TDeviceState::TLocked(state)->channels[index].name.Set(name);
    }
};

TEST_P(SettingsEncodingTest, NamesReadWithTheirLetters) {
    const TEncodingCase& c = GetParam();
    WriteBytes(path, WithChannel2(c, c.channel2));
    EXPECT_EQ(ini.Snapshot().Encoding(), c.encoding);
    Load();
    EXPECT_EQ(ChannelName(0), c.firstName);
    EXPECT_EQ(ChannelName(1), c.secondName);
}

TEST_P(SettingsEncodingTest, ASaveWithoutChangesKeepsEveryByte) {
    const TEncodingCase& c = GetParam();
    const std::string original = WithChannel2(c, c.channel2);
    WriteBytes(path, original);
    Load();
    SaveFanDescriptions(state, ini);
    // The fan names' keys are all written; channels 3 and 4 had none, and theirs come at the end.
    EXPECT_EQ(ReadBytes(path).substr(0, original.size()), original);
}

TEST_P(SettingsEncodingTest, ARenameWritesTheNewNameInTheFilesOwnEncoding) {
    const TEncodingCase& c = GetParam();
    WriteBytes(path, WithChannel2(c, c.channel2));
    Load();
    SaveFanDescriptions(state, ini);
    const std::string saved = ReadBytes(path);

    Rename(1, "Gebl\xC3\xA4se");
    SaveFanDescriptions(state, ini);
    std::string expected = saved;
    expected.replace(expected.find(c.channel2), c.channel2.size(), c.renamedBytes);
    EXPECT_EQ(ReadBytes(path), expected) << "only the renamed value differs";

    TDeviceState reread;
    LoadSettings(reread, TIniFile(path));
    EXPECT_EQ(reread.Snapshot().channels[0].name.Str(), c.firstName);
    EXPECT_EQ(reread.Snapshot().channels[1].name.Str(), "Gebl\xC3\xA4se");
}

// A name the code page cannot hold: the file becomes UTF-8 as a whole, so that it stays in one
// encoding and every character, the new one and the old ones, reads back as before.
TEST_P(SettingsEncodingTest, ANameBeyondTheCodePageMakesTheWholeFileUtf8) {
    const TEncodingCase& c = GetParam();
    const std::string original = WithChannel2(c, c.channel2);
    WriteBytes(path, original);
    Load();
    const std::string unknownBefore = ini.ReadString("Channels", "Unknown key of the Windows program", "");

    Rename(1, "\xCE\xA9 fan");
    SaveFanDescriptions(state, ini);
    const std::string written = ReadBytes(path);
    EXPECT_TRUE(IsValidUtf8(written));
    EXPECT_EQ(written.starts_with("\xEF\xBB\xBF"), original.starts_with("\xEF\xBB\xBF"))
        << "a byte-order mark is neither added nor lost";

    TDeviceState reread;
    LoadSettings(reread, TIniFile(path));
    EXPECT_EQ(reread.Snapshot().channels[0].name.Str(), c.firstName);
    EXPECT_EQ(reread.Snapshot().channels[1].name.Str(), "\xCE\xA9 fan");
    EXPECT_EQ(TIniFile(path).ReadString("Channels", "Unknown key of the Windows program", ""), unknownBefore);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsEncodingTest, ::testing::ValuesIn(EncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin
