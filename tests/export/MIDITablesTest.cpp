// Playable words, metronome marks, texts of stave objects, and the instrument file
// "General MIDI.txt" with the translation of instrument names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDITables.h"
#include "dialogs/InstrumentCatalogue.h"
#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"
#include "host/resources/HostResources.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"
#include "support/InstrumentTablesGuard.h"

namespace fs = std::filesystem;

namespace {

// The path is built from KANTELO_SOURCE_DIR, a macro given by the build, so the tests find the
// committed files whatever the working directory is.
const fs::path kResources = fs::path(KANTELO_SOURCE_DIR) / "Resources";

// Uses the committed resources and instrument tables.
class CommittedResources : public testing::Test {
 protected:
  // The resources folder is set before the tables are loaded. A failed ASSERT in SetUp makes
  // googletest skip the test body, so no test goes on with tables that did not load, while
  // TearDown still runs and sets the folder back to an empty path.
  void SetUp() override {
    host::SetResourcesFolder(kResources);
    ASSERT_TRUE(LoadInstrumentTables());
  }
  // googletest calls this before it destroys the fixture, so the document and the folder are reset
  // while tables_ still exists.
  void TearDown() override {
    g_Document.clear();
    host::SetResourcesFolder({});
  }
  // The loaded tables go again when the test ends.
  testenv::InstrumentTablesGuard tables_;
};

// found is the expected return value of interpretMusicText, and code and value are what its two
// outputs must hold. When found is 0 the test does not compare the outputs, so the zeros in those
// rows are fillers.
struct TextCase {
  const char16_t* text;
  int found;
  int code;
  int value;
};

// Row order is part of the behaviour, because a text can fit more than one row. "tre corde" fits
// the prefix row 84 (-15) as well as the words row 125 (15), and the earlier row decides. A row
// inserted in the table shifts the numbers listed here.
TEST(PlayableTextTest, TableRowsInOrder) {
  // The first and last rows and those whose order decides a match.
  struct Row {
    int row;
    const char16_t* text;
    uint8_t match;
    int code;
    int value;
  };
  const Row rows[] = {
      {1, u"Adagio", kMatchWords, 5, 60},       {58, u"ppp", kMatchPrefix, 1, 34},
      {60, u"p", kMatchWords, 1, 48},           {74, u"decres", kMatchPrefix, 2, -10},
      {75, u"cres", kMatchPrefix, 2, 10},       {84, u"tre cord", kMatchPrefix, 2, -15},
      {90, u"Alto Sax", kMatchPrefix, 7, 65},   {118, u"Sax", kMatchPrefix, 7, 66},
      {125, u"tre corde", kMatchWords, 2, 15},  {127, u"Xyl", kMatchPrefix, 7, 13},
  };
  for (const Row& r : rows) {
    // Rows are numbered from 1 and the array from 0, so row 1 is playableText[0] and row 127 is
    // playableText[126].
    const PlayableTextRow& row = playableText[r.row - 1];
    EXPECT_EQ(std::u16string(row.text), std::u16string(r.text)) << r.row;
    EXPECT_EQ(row.match, r.match) << r.row;
    EXPECT_EQ(row.code, r.code) << r.row;
    EXPECT_EQ(row.value, r.value) << r.row;
  }
  // These bounds hold for the whole table: codes stay within 1 to 8, and a text is strictly
  // shorter than kPlayableTextUnits, which leaves room for its terminating zero in a buffer of
  // that many units.
  for (const PlayableTextRow& row : playableText) {
    EXPECT_GE(row.code, 1);
    EXPECT_LE(row.code, 8);
    EXPECT_LT(std::char_traits<char16_t>::length(row.text), size_t(kPlayableTextUnits));
  }
}

// A words row needs whole words, a prefix row just the beginning of one. So "Moderately" is caught
// by the prefix "Moderate", while "Allegretto" does not fall to the row for "Allegro". When two
// words could match, as in "f, p", one result comes back: 77, which belongs to f, and not the 48
// of p.
TEST(PlayableTextTest, InterpretMusicText) {
  const TextCase cases[] = {
      {u"cresc.", 1, 2, 10},           // prefix "cres"
      {u"dim.", 1, 2, -10},            // prefix "dim"
      {u"decresc.", 1, 2, -10},        // "decres" comes before "cres"
      {u"p", 1, 1, 48},                // a lone p
      {u"subito p", 1, 1, 48},         // the second word
      {u"Più mosso", 1, 6, 110},       // two words
      {u"Piu mosso", 1, 6, 110},
      {u"tre corde", 1, 2, -15},       // the prefix row comes before the words row
      {u"Allegro", 1, 5, 120},
      {u"ALLEGRO ma non troppo", 1, 5, 120},
      {u"Allegretto", 1, 5, 100},      // words, not a prefix of Allegro
      {u"Slowly", 1, 5, 60},
      {u"Moderately", 1, 5, 100},      // prefix "Moderate"
      {u"Meno mosso", 1, 6, 90},
      {u"Notes inégales", 1, 8, 4},
      {u"Mässig", 1, 5, 100},
      {u"fff", 1, 1, 100},
      {u"ff", 1, 1, 89},
      {u"f, p", 1, 1, 77},             // punctuation is left out of the words
      {u"mf espressivo", 1, 1, 66},
      {u"sfz", 1, 3, 15},
      {u"pizz.", 1, 7, 45},
      {u"arco", 1, 7, -1},
      {u"(legato)", 1, 4, 100},
      {u"Sostenuto", 0, 0, 0},         // "tenuto" inside a word is no word start
      {u"a tempo", 0, 0, 0},
      {u"rit.", 0, 0, 0},
      {u"123 - ?", 0, 0, 0},
      {u"", 0, 0, 0},
  };
  for (const TextCase& c : cases) {
    int code = 0, value = 0;
    // The failure message shows the first character alone. For the empty text that is the
    // terminating zero, which still lies inside the array, so the range of one unit is valid there
    // too.
    EXPECT_EQ(interpretMusicText(c.text, &code, &value), c.found) << std::string(c.text, c.text + 1);
    if (c.found) {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(value, c.value);
    }
  }
  // A null text counts as not found, and both outputs may be null whether or not a match is found.
  EXPECT_EQ(interpretMusicText(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(interpretMusicText(u"cresc.", nullptr, nullptr), 1);
}

// Control codes are 0 to 31 and 127 to 159. The checks sit on both sides of each boundary: 31 and
// 32, 126 and 127, 159 and 160.
TEST(PlayableTextTest, ControlCodes) {
  EXPECT_TRUE(IsControlCode(0));
  EXPECT_TRUE(IsControlCode(31));
  EXPECT_FALSE(IsControlCode(32));
  EXPECT_FALSE(IsControlCode(126));
  EXPECT_TRUE(IsControlCode(127));
  EXPECT_TRUE(IsControlCode(159));
  EXPECT_FALSE(IsControlCode(160));
}

// ---- metronome marks ----

class TempoTest : public CommittedResources {};

// Each text is read twice, because the third argument changes what value means. Without a unit the
// number is converted to crotchets per minute: a dotted crotchet at 60 gives 60 x 1.5 = 90, a
// dotted semibreve at 20 gives 20 x 6 = 120. With a unit the number comes back as written,
// together with the note value it counts.
TEST_F(TempoTest, RetrieveTempo) {
  struct Case {
    const char16_t* text;
    int beats;  // crotchets per minute, 0 when no mark is read
    int number;
    TempoUnit unit;
  };
  // The semiquaver has no unit of its own in these results: its number is taken as crotchets. Of
  // the range 132-144 the second number is used, and a mark without a note sign, such as "M.M.
  // 10", also counts crotchets.
  const Case cases[] = {
      {u"<crotchet><dot> = 60", 90, 60, kTempoDottedCrotchet},
      {u"<CROTCHET><Dot>=60", 90, 60, kTempoDottedCrotchet},
      {u"<crotchet> = 120", 120, 120, kTempoCrotchet},
      {u"<minim> = 60", 120, 60, kTempoMinim},
      {u"<minim><dot> = 40", 120, 40, kTempoDottedMinim},
      {u"<semibreve><dot> = 20", 120, 20, kTempoDottedSemibreve},
      {u"<quaver> = 161", 81, 161, kTempoQuaver},  // 80.5 rounds up
      {u"<semiquaver> = 100", 100, 100, kTempoCrotchet},
      {u"Allegro (<crotchet> = 132-144)", 144, 144, kTempoCrotchet},
      {u"M.M. 10", 10, 10, kTempoCrotchet},
      {u"M.M. 999", 999, 999, kTempoCrotchet},
  };
  for (const Case& c : cases) {
    // The start value of -1 is no possible tempo, so an output that was not written would show.
    int value = -1;
    EXPECT_EQ(retrieveTempo(c.text, &value, nullptr), 1);
    EXPECT_EQ(value, c.beats);
    TempoUnit unit = kTempoMinim;
    value = -1;
    EXPECT_EQ(retrieveTempo(c.text, &value, &unit), 1);
    EXPECT_EQ(value, c.number);
    EXPECT_EQ(unit, c.unit);
  }
  // 9 and 1000 lie just outside the accepted numbers, whose ends 10 and 999 are in the table
  // above. An unreadable text still writes its output: value becomes 0 and does not keep the -1.
  for (const char16_t* unreadable : {u"<crotchet> = 9", u"<crotchet> = 1000", u"Allegro", u""}) {
    int value = -1;
    EXPECT_EQ(retrieveTempo(unreadable, &value, nullptr), 0);
    EXPECT_EQ(value, 0);
  }
}

// The names of signs 1 to 7 come from the message resources, and the stave texts spell note signs
// out with them, as in "<crotchet><dot>". ASSERT stops the test when a message cannot be had, so
// front() is not called on a string that was left empty.
TEST_F(TempoTest, NoteSignNamesBeginWithAngleBracket) {
  for (int sign = 1; sign <= 7; ++sign) {
    std::string text;
    ASSERT_TRUE(host::MessageText(kMsgNoteSignBase + sign, text)) << sign;
    EXPECT_EQ(text.front(), '<');
  }
}

// ---- texts of stave objects ----

std::basic_string<uint8_t> textObject(int subtype, const std::u16string& text, uint8_t version) {
  // The tests read back the text alone, so these four bytes can be any values.
  const uint8_t prefix[4] = {0x11, 0x22, 0x33, 0x44};
  std::basic_string<uint8_t> object;
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  EXPECT_TRUE(buildTextObject(subtype, prefix, text, version, object));
  return object;
}

// CommittedResources brings the googletest fixture and WithParamInterface adds GetParam(), here
// the score version, so each TEST_P body runs once per version listed in INSTANTIATE_TEST_SUITE_P.
class ObjectTextTest : public CommittedResources, public testing::WithParamInterface<uint8_t> {};

TEST_P(ObjectTextTest, RelativeTextSpellsOutNoteSigns) {
  // The reading functions take no version argument, so the global version must agree with the one
  // the object is built for.
  CurrentScoreVersion = GetParam();
  // A dotted crotchet (signs 4 and 7), a bold switch (control code 0x13) and the number.
  const auto object = textObject(kTextTempo, u"\x04\x07 = \x13" u"60", GetParam());
  char16_t buffer[128];
  // The count leaves out the terminating zero and the dropped control code: 10 for "<crotchet>", 5
  // for "<dot>", 3 for " = " and 2 for "60" make 20.
  EXPECT_EQ(getTextRelative(object.data(), buffer, 128), 20);
  EXPECT_EQ(std::u16string(buffer), u"<crotchet><dot> = 60");
  int value = 0;
  EXPECT_EQ(retrieveTempo(buffer, &value, nullptr), 1);
  EXPECT_EQ(value, 90);

  // Subtype 12 has one offset byte more.
  const auto extra = textObject(kTextExtraByte, u"rit.", GetParam());
  EXPECT_EQ(getTextRelative(extra.data(), buffer, 128), 4);
  EXPECT_EQ(std::u16string(buffer), u"rit.");

  // A short buffer takes what fits; an object of another kind gives no text.
  EXPECT_EQ(getTextRelative(object.data(), buffer, 6), 5);
  // The size includes the terminating zero, so 6 units hold 5 characters, and the cut may fall in
  // the middle of a spelled-out sign.
  EXPECT_EQ(std::u16string(buffer), u"<crot");
  const auto title = textObject(kTextTitle, u"Sonata", GetParam());
  EXPECT_EQ(getTextRelative(title.data(), buffer, 128), 0);
  // The buffer still held "<crot" or "rit." from earlier calls. A refused object must leave an
  // empty string there and not old text.
  EXPECT_EQ(buffer[0], 0);
}

TEST_P(ObjectTextTest, AbsoluteTextKeepsNoteSignsOut) {
  CurrentScoreVersion = GetParam();
  const auto object = textObject(kTextTitle, u"Sonata\x05 in\x13 G", GetParam());
  char16_t buffer[64];
  // The note sign 5 and the control code 0x13 both vanish, which leaves the 11 characters of
  // "Sonata in G". getTextRelative would have spelled the note sign out.
  EXPECT_EQ(getTextAbsolute(object.data(), buffer, 64), 11);
  EXPECT_EQ(std::u16string(buffer), u"Sonata in G");
  const auto relative = textObject(kTextExpression, u"dolce", GetParam());
  EXPECT_EQ(getTextAbsolute(relative.data(), buffer, 64), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, ObjectTextTest, testing::Values(uint8_t(2), uint8_t(5)));

// ---- General MIDI.txt ----

class GeneralMIDITest : public CommittedResources {};

// Programs are numbered from 1, and the transposition comes from the options of the matching line.
// German and Italian names reach the same lines as the English ones: "Kontrabass" and
// "Contrabbasso" both give program 44 and -12.
TEST_F(GeneralMIDITest, ProgramsOfNames) {
  struct Case {
    const char16_t* name;
    int program;
    int transposition;
  };
  const Case cases[] = {
      {u"Piano", 1, 0},
      {u"Violin I", 41, 0},        // the English table name within the stave name
      {u"Vln. 2", 41, 0},          // no table name: the longest name of the file at a word start
      {u"Violoncello", 43, 0},
      {u"Alto Saxophone", 66, -9},  // "Alto Sax" wins over the shorter "Saxophon"
      {u"Saxophone", 67, -14},
      {u"Horn in F", 61, -7},
      {u"Rhodes", 5, 0},
      {u"Kazoo", 1, 0},            // nothing found: the default program
      {u"", 1, 0},
      // German names
      {u"Klavier", 1, 0},
      {u"Flöte 1", 74, 0},
      {u"Kontrabass", 44, -12},
      {u"Altsaxophon", 66, -9},
      {u"Posaune 2", 58, 0},
      {u"Pauken", 48, 0},
      {u"Englischhorn", 70, -7},
      // Italian names
      {u"Pianoforte", 1, 0},
      {u"Tromba in Sib", 57, 0},
      {u"Corno inglese", 70, -7},  // longer than Corno
      {u"Corno I", 61, -7},
      {u"Fagotto", 71, 0},
      {u"Contrabbasso", 44, -12},
      {u"Chitarra", 25, -12},
  };
  for (const Case& c : cases) {
    // 99 is not expected by any row, so a row that expects 0 proves the output was written.
    int transposition = 99;
    EXPECT_EQ(getMIDIProgram(c.name, &transposition, -1, nullptr, nullptr, nullptr), c.program)
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_EQ(transposition, c.transposition);
  }
  // Every output may be left out.
  EXPECT_EQ(getMIDIProgram(u"Oboe", nullptr, -1, nullptr, nullptr, nullptr), 69);
}

// The same clefs and voices objects serve three calls in a row, so a value left over from an
// earlier call would be noticed: count goes from 1 to 2 to 0, and POLY_MANY has to fall back to
// POLY_NONE.
TEST_F(GeneralMIDITest, ClefsAndVoices) {
  ClefsForInstrument clefs{};
  MultiVoiceFrequency voices = POLY_NONE;
  EXPECT_EQ(getMIDIProgram(u"Klavier", nullptr, -1, nullptr, &clefs, &voices), 1);
  // The count is asserted before the arrays are read, since entries from count onwards carry no
  // meaning.
  ASSERT_EQ(clefs.count, 1);
  EXPECT_EQ(clefs.clef[0], kClefCodeTrebleAndBass);
  EXPECT_EQ(voices, POLY_MANY);

  EXPECT_EQ(getMIDIProgram(u"Tenore", nullptr, -1, nullptr, &clefs, &voices), 53);
  ASSERT_EQ(clefs.count, 2);
  EXPECT_EQ(clefs.clef[0], kClefCodeTreble);
  EXPECT_EQ(clefs.octave[0], kOctave8After);
  EXPECT_EQ(clefs.clef[1], kClefCodeBass);
  EXPECT_EQ(clefs.octave[1], kOctaveNone);
  EXPECT_EQ(voices, POLY_NONE);

  // A name with no line clears what an earlier call left.
  EXPECT_EQ(getMIDIProgram(u"Kazoo", nullptr, -1, nullptr, &clefs, &voices), 1);
  EXPECT_EQ(clefs.count, 0);
}

// The result for a kit is 1000 plus the number of stave lines, and the same name can lead to
// different kits. The map has one entry per stave step: F4 is 13, so C5, four steps up, is 17 and
// G5 is 21.
TEST_F(GeneralMIDITest, PercussionKitsFollowTheStaveLines) {
  uint8_t map[kPercussionMapBytes];
  // getMIDIProgram receives just the stave number 2 and looks the line count up itself, so it has
  // to be set before the call.
  StaveNumLines[2] = 5;
  EXPECT_EQ(getMIDIProgram(u"Drum Kit", nullptr, 2, map, nullptr, nullptr), 1005);
  EXPECT_EQ(map[13], 36);  // F4: bass drum
  EXPECT_EQ(map[17], 38);  // C5: snare
  EXPECT_EQ(map[21], 42);  // G5: closed hi-hat
  // A position the kit line does not mention keeps the patch of defaultPercussionPatch.
  EXPECT_EQ(map[1], defaultPercussionPatch[1]);
  EXPECT_EQ(getMIDIProgram(u"Schlagzeug", nullptr, 2, map, nullptr, nullptr), 1005);

  StaveNumLines[2] = 1;
  EXPECT_EQ(getMIDIProgram(u"Kleine Trommel", nullptr, 2, map, nullptr, nullptr), 1001);
  EXPECT_EQ(map[16], 38);  // the line: acoustic snare
  EXPECT_EQ(map[17], 37);  // above it: side stick
  EXPECT_EQ(getMIDIProgram(u"Triangolo", nullptr, 2, map, nullptr, nullptr), 1001);
  EXPECT_EQ(map[16], 81);

  StaveNumLines[2] = 3;
  EXPECT_EQ(getMIDIProgram(u"Tom-toms", nullptr, 2, map, nullptr, nullptr), 1003);
  // A kit name with no line for this many lines gives the default program and map.
  StaveNumLines[2] = 4;
  EXPECT_EQ(getMIDIProgram(u"Drum Kit", nullptr, 2, map, nullptr, nullptr), 1);
  EXPECT_EQ(0, std::memcmp(map, defaultPercussionPatch, kPercussionMapBytes));
}

// The default depends on the stave: 26 for tablature of six lines, 33 for four lines, and 1 for a
// stave that is no tablature. The indices -1 and kChannelSlots give 1 as well. A name that is not
// found ends at the same default, so "Kazoo" on stave 3 gives 26.
TEST_F(GeneralMIDITest, DefaultProgramOfTablature) {
  EXPECT_EQ(defaultMIDIProgram(-1), 1);
  EXPECT_EQ(defaultMIDIProgram(3), 1);
  TabStave[3] = true;
  StaveNumLines[3] = 6;
  EXPECT_EQ(defaultMIDIProgram(3), 26);
  EXPECT_EQ(getMIDIProgram(u"Kazoo", nullptr, 3, nullptr, nullptr, nullptr), 26);
  StaveNumLines[3] = 4;
  EXPECT_EQ(defaultMIDIProgram(3), 33);
  EXPECT_EQ(defaultMIDIProgram(kChannelSlots), 1);
}

TEST_F(GeneralMIDITest, ProgramNames) {
  EXPECT_EQ(std::u16string(getMIDIString(1)), u"Acoustic Grand Piano");
  EXPECT_EQ(std::u16string(getMIDIString(41)), u"Violin");
  EXPECT_EQ(std::u16string(getMIDIString(128)), u"Gunshot");
  // This compares addresses: the name is returned in the shared buffer instString, so a later call
  // can overwrite it. The other checks copy the text into a string at once.
  EXPECT_EQ(getMIDIString(5), instString);
  for (int program : {0, 129, -3, 1005}) EXPECT_EQ(std::u16string(getMIDIString(program)), u"Unknown");
}

TEST_F(GeneralMIDITest, EveryProgramHasAName) {
  for (int program = 1; program <= 128; ++program) {
    EXPECT_NE(std::u16string(getMIDIString(program)), u"Unknown") << program;
  }
}

// Every line of the committed file against the line syntax: a comment, an empty line, or a
// number followed by quoted names, each with its options (program lines) or kit pairs (kit
// lines) and a ','; and every name found again by getMIDIProgram on its own line.
TEST_F(GeneralMIDITest, EveryLineFollowsTheLineSyntax) {
  // Binary mode keeps CR and LF as they are in the file, because the loop below splits at either
  // of them itself.
  std::ifstream in(kResources / "General MIDI.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  std::vector<std::string> lines;
  size_t start = 0;
  // The index runs one past the last byte, so a last line without a line end is still collected.
  // Empty lines inside the file are kept too, which makes k + 1 the true line number in the
  // messages.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\r' || bytes[i] == '\n') {
      if (i < bytes.size() || i > start) lines.push_back(bytes.substr(start, i - start));
      // CR LF is one line end. In "a\r\nb" the CR at index 1 closes "a", the LF is stepped over,
      // and the next line starts at index 3.
      if (i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // The limit on the length keeps the later std::stoi calls far from overflow, as no number has
  // more than four digits.
  const auto isDigits = [](const std::string& t, size_t most) {
    return !t.empty() && t.size() <= most &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto upper = [](std::string t) {
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  // Accepts a clef name in any case with an 8 or 15 before it or after it, but not on both sides:
  // "8TREBLE" and "TREBLE8" pass, "15TREBLE8" does not.
  const auto isClef = [&](const std::string& option) {
    std::string t = upper(option);
    bool before = false;
    for (const char* octave : {"15", "8"}) {
      if (t.rfind(octave, 0) == 0) {
        t.erase(0, std::strlen(octave));
        before = true;
        break;
      }
    }
    // The longest name has to come first. "TREBLE" would also match the start of "TREBLE&BASS" and
    // then refuse the rest, "&BASS".
    for (const char* clef : {"TREBLE&BASS", "TREBLE", "BASS"}) {
      if (t.rfind(clef, 0) == 0) {
        const std::string after = t.substr(std::strlen(clef));
        return after.empty() || (!before && (after == "8" || after == "15"));
      }
    }
    return false;
  };

  std::set<int> programs;
  std::map<int, std::set<std::string>> namesOfNumber;  // lowered names per program or kit class
  std::vector<std::pair<std::string, int>> named;      // every name with its line's number
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    const std::string where = "line " + std::to_string(k + 1) + ": " + line;
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    // getMIDIString reads lines with a 1024-byte buffer.
    EXPECT_LT(line.size(), 1023u) << where;
    const size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << where;
    ASSERT_TRUE(isDigits(line.substr(0, space), 4)) << where;
    const int number = std::stoi(line.substr(0, space));
    const bool kit = number > kPercussionKitBase;
    ASSERT_TRUE((number >= 1 && number <= 128) || (kit && number <= kPercussionKitBase + 9)) << where;
    if (!kit) programs.insert(number);

    size_t at = space + 1;
    int names = 0;
    while (at < line.size()) {
      ASSERT_EQ(line[at], '"') << where;
      const size_t close = line.find('"', at + 1);
      ASSERT_NE(close, std::string::npos) << where;
      const std::string name = line.substr(at + 1, close - at - 1);
      ASSERT_FALSE(name.empty()) << where;
      for (char c : name) EXPECT_TRUE(static_cast<unsigned char>(c) >= ' ' && c != 0x7F) << where;
      // Program names share one set under key 0, so a name may stand on one program line at most.
      // Kit names are kept apart by their number, because one kit name can have a line for several
      // stave sizes.
      EXPECT_TRUE(namesOfNumber[kit ? number : 0].insert(upper(name)).second)
          << "name given twice: " << name;
      named.emplace_back(name, number);
      ++names;
      // The options (or kit pairs) up to the ','.
      const size_t comma = line.find(',', close);
      const std::string options = line.substr(close + 1, (comma == std::string::npos ? line.size() : comma) - close - 1);
      std::vector<std::string> parts;
      if (!options.empty()) {
        ASSERT_EQ(options[0], ':') << where;
        size_t from = 1;
        // Each pass cuts one part up to the next ':'. A ':' at the end leaves an empty part, which
        // the checks below refuse.
        for (;;) {
          const size_t next = options.find(':', from);
          parts.push_back(options.substr(from, next == std::string::npos ? std::string::npos : next - from));
          if (next == std::string::npos) break;
          from = next + 1;
        }
      }
      if (kit) {
        ASSERT_FALSE(parts.empty()) << where;
        ASSERT_EQ(parts.size() % 2, 0u) << where;
        std::set<int> positions;
        for (size_t i = 0; i < parts.size(); i += 2) {
          ASSERT_TRUE(isDigits(parts[i], 2) && isDigits(parts[i + 1], 3)) << where;
          const int p = std::stoi(parts[i]), n = std::stoi(parts[i + 1]);
          // A pair is a position and a note number. The parser stores them as index position - 48
          // and value note - 1, so 49 to 79 become entries 1 to 31 of the map.
          EXPECT_TRUE(p >= 49 && p <= 79 && n >= 2 && n <= 128) << where;
          EXPECT_TRUE(positions.insert(p).second) << where;
        }
      } else {
        int clefs = 0, transpositions = 0, classes = 0;
        for (const std::string& option : parts) {
          // Two digits at most: the parser ignores a longer number such as +123. For an empty
          // option, option[0] is the terminating zero of the std::string, so the option falls
          // through to isClef and fails there.
          if ((option[0] == '+' || option[0] == '-') && isDigits(option.substr(1), 2)) {
            ++transpositions;
          } else if (upper(option) == "POLY_NONE" || upper(option) == "POLY_SOME" || upper(option) == "POLY_MANY") {
            ++classes;
          } else {
            EXPECT_TRUE(isClef(option)) << where << " (" << option << ")";
            ++clefs;
          }
        }
        EXPECT_LE(clefs, kMaxInstrumentClefs) << where;
        EXPECT_LE(transpositions, 1) << where;
        EXPECT_LE(classes, 1) << where;
      }
      if (comma == std::string::npos) break;
      at = comma + 1;
      while (at < line.size() && line[at] == ' ') ++at;
    }
    EXPECT_GE(names, 1) << where;
  }
  // The numbers were checked to lie within 1 to 128, so 128 different ones mean that no program
  // lacks a line.
  EXPECT_EQ(programs.size(), 128u);

  // Each name leads back to its own line: kit names on a stave of that many lines, program names
  // on a stave no kit line is for. Names that begin with an instrument-table name are translated
  // to that English name first; those must lead to the line of their translation.
  for (const auto& [name, number] : named) {
    // Each byte becomes the character with the same number, as in ISO 8859-1.
    std::u16string wide;
    for (char c : name) wide.push_back(char16_t(static_cast<unsigned char>(c)));
    // Zero lines match no kit, since kits begin at kPercussionKitBase + 1.
    StaveNumLines[2] = number > kPercussionKitBase ? number - kPercussionKitBase : 0;
    char16_t translated[kStaveNameUnits] = {};
    std::copy(wide.begin(), wide.end(), translated);
    // The translation changes its buffer in place, which is why it gets a copy and wide keeps the
    // name for the lookup below.
    if (translateInstrumentToEnglish(translated, kStaveNameUnits)) continue;
    EXPECT_EQ(getMIDIProgram(wide.c_str(), nullptr, 2, nullptr, nullptr, nullptr), number) << name;
  }
}

// Without the file the outputs still get defined values: program 1, transposition 0 in place of
// the 5, and the default map in place of the zeros. No alert is shown. The test has no fixture, so
// it resets the folder itself.
TEST(GeneralMIDIMissingTest, DefaultsWithoutTheFile) {
  host::SetResourcesFolder(testenv::MakeTempFolder("no-gm"));
  testenv::AlertRecorder alerts;
  uint8_t map[kPercussionMapBytes] = {};
  int transposition = 5;
  EXPECT_EQ(getMIDIProgram(u"Violin", &transposition, -1, map, nullptr, nullptr), 1);
  EXPECT_EQ(transposition, 0);
  EXPECT_EQ(0, std::memcmp(map, defaultPercussionPatch, kPercussionMapBytes));
  EXPECT_EQ(std::u16string(getMIDIString(41)), u"Unknown");
  EXPECT_TRUE(alerts.Shown().empty());
  host::SetResourcesFolder({});
}

// A resources folder of our own: one instrument in the tables and a few lines.
TEST(GeneralMIDICustomTest, TranslatedNamesMatchWholeNamesOnly) {
  const fs::path folder = testenv::MakeTempFolder("custom-gm");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read. The lines end in CR LF, CR and LF by turns, and the last entry has a trailing ','.
  std::ofstream(folder / "General MIDI.txt", std::ios::binary)
      << "// test\r\n0 \"Viol\":BASS\r\n2 \"Vi\":BASS:POLY_MANY\r3 \"Vio\":TREBLE8\n"
         "7 \"Gamba\":+3:BASS,\n";
  host::SetResourcesFolder(folder);
  const InstrumentTables saved = g_InstrumentTables;
  // Builds a table of one entry: the name with its terminating zero, the abbreviation "X." with
  // its zero, then 1 and the group, and a 0 that ends the table.
  const auto entry = [](const char* name) {
    std::vector<uint8_t> bytes(name, name + std::strlen(name) + 1);
    bytes.insert(bytes.end(), {'X', '.', 0, 1, 1, 0});
    return bytes;
  };
  // The three tables run in step: an entry of the German or Italian table is translated to the
  // English entry at the same place.
  g_InstrumentTables.instrtext = entry("Violin");
  g_InstrumentTables.instrtextD = entry("Geige");
  g_InstrumentTables.instrtextI = entry("Viola da gamba");

  // Not in the tables: the longest name at a word start, with that line's options only.
  ClefsForInstrument clefs{};
  MultiVoiceFrequency voices = POLY_SOME;
  EXPECT_EQ(getMIDIProgram(u"Viol 1", nullptr, -1, nullptr, &clefs, &voices), 3);
  ASSERT_EQ(clefs.count, 1);
  EXPECT_EQ(clefs.clef[0], kClefCodeTreble);
  EXPECT_EQ(clefs.octave[0], kOctave8After);
  EXPECT_EQ(voices, POLY_NONE);
  // Translated to "Violin", which no line names whole: the default, although "Vio" begins it.
  EXPECT_EQ(getMIDIProgram(u"Geige", nullptr, -1, nullptr, &clefs, &voices), 1);
  EXPECT_EQ(clefs.count, 0);
  int transposition = 0;
  EXPECT_EQ(getMIDIProgram(u"Gamba", &transposition, -1, nullptr, nullptr, nullptr), 7);
  EXPECT_EQ(transposition, 3);
  EXPECT_EQ(std::u16string(getMIDIString(3)), u"Vio");
  // Program 1 is the default for unknown names, yet its name is unknown here because no line of
  // this file has the number 1.
  EXPECT_EQ(std::u16string(getMIDIString(1)), u"Unknown");

  g_InstrumentTables = saved;
  host::SetResourcesFolder({});
}

// Calls the option parser directly. The clefs keep the order of the line, and an option that is
// not understood is skipped without stopping the ones after it, as POLY_MANY in the third case
// shows.
TEST(GeneralMIDILineTest, Options) {
  struct Case {
    const char* line;
    int transposition;
    std::vector<std::pair<int, int>> clefs;  // clef, octave
    MultiVoiceFrequency voices;
  };
  const Case cases[] = {
      {"\"X\":+2:8TREBLE:bass15:Poly_Some:treble&bass:BASS", 2,
       {{kClefCodeTreble, kOctave8Before}, {kClefCodeBass, kOctave15After},
        {kClefCodeTrebleAndBass, kOctaveNone}, {kClefCodeBass, kOctaveNone}},
       POLY_SOME},
      {"\"X\":-14:TREBLE:TREBLE:BASS:BASS:TREBLE&BASS", -14,  // at most 4 clefs
       {{kClefCodeTreble, 0}, {kClefCodeTreble, 0}, {kClefCodeBass, 0}, {kClefCodeBass, 0}},
       POLY_NONE},
      {"\"X\":ALTO:+123:15TREBLE8:POLY_MANY, \"Y\":BASS", 0, {}, POLY_MANY},  // unknown options
      {"\"X\":-7", 0, {}, POLY_NONE},  // fewer than 4 characters after the name
      {"\"X\":BASS, \"Y\":TREBLE", 0, {{kClefCodeBass, 0}}, POLY_NONE},  // a ',' ends them
  };
  for (const Case& c : cases) {
    // Position 3 is the index just past the closing quote of "X".
    int position = 3, transposition = 0;
    ClefsForInstrument clefs{};
    MultiVoiceFrequency voices = POLY_NONE;
    getMIDITranspositionAndPatchInfo(1, c.line, &position, &transposition, nullptr, &clefs, &voices);
    EXPECT_EQ(transposition, c.transposition) << c.line;
    ASSERT_EQ(clefs.count, c.clefs.size()) << c.line;
    for (size_t i = 0; i < c.clefs.size(); ++i) {
      EXPECT_EQ(clefs.clef[i], c.clefs[i].first) << c.line;
      EXPECT_EQ(clefs.octave[i], c.clefs[i].second) << c.line;
    }
    EXPECT_EQ(voices, c.voices) << c.line;
  }
}

// A pair outside the ranges is passed over and reading goes on: 80:40 and 48:50 lie outside
// positions 49 to 79, and after 62:x the pair 63:45 still sets map[15] to 45 - 1 = 44.
TEST(GeneralMIDILineTest, KitPairs) {
  uint8_t map[kPercussionMapBytes];
  std::memcpy(map, defaultPercussionPatch, kPercussionMapBytes);
  const char* line = "\"K\":49:36:79:2:80:40:60:1:60:129:48:50:61:37:62:x:63:45, \"L\":64:50";
  int position = 3;
  getMIDITranspositionAndPatchInfo(1005, line, &position, nullptr, map, nullptr, nullptr);
  EXPECT_EQ(map[1], 35);
  EXPECT_EQ(map[31], 1);
  EXPECT_EQ(map[12], defaultPercussionPatch[12]);  // note 1 and note 129 are ignored
  EXPECT_EQ(map[13], 36);
  EXPECT_EQ(map[15], 44);
  EXPECT_EQ(map[16], defaultPercussionPatch[16]);  // the next name's pairs are not read
  EXPECT_EQ(map[0], 0);
  // Without a map nothing is written.
  position = 3;
  getMIDITranspositionAndPatchInfo(1005, line, &position, nullptr, nullptr, nullptr, nullptr);
}

// ---- lines ----

class GetLineTest : public testing::Test {
 protected:
  // Closes the file of an earlier call first, so one test can go through several contents. The
  // stream that writes the bytes is a temporary and has closed before fopen reads the file.
  FILE* fileWith(const std::string& bytes) {
    if (file_) std::fclose(file_);
    path_ = testenv::MakeTempFolder("lines") / "lines.txt";
    std::ofstream(path_, std::ios::binary) << bytes;
    file_ = std::fopen(path_.c_str(), "rb");
    return file_;
  }
  // getLine returns nonzero at the end of the file, which ends the loop. The buffer is filled with
  // 'x', so a line without its terminating zero would show.
  std::vector<std::string> readAll(int size) {
    std::vector<std::string> lines;
    std::vector<char> buffer(size_t(size), 'x');
    while (!getLine(file_, buffer.data(), size)) lines.emplace_back(buffer.data());
    return lines;
  }
  void TearDown() override {
    if (file_) std::fclose(file_);
  }
  fs::path path_;
  FILE* file_ = nullptr;
};

// A line end closes a line and does not open another: "\n\nx\n" gives three lines with no empty
// one after "x". An empty file gives none.
TEST_F(GetLineTest, LineEnds) {
  fileWith("a\r\n12\r34\nlast");
  EXPECT_EQ(readAll(64), (std::vector<std::string>{"a", "12", "34", "last"}));
  fileWith("\n\nx\n");
  EXPECT_EQ(readAll(64), (std::vector<std::string>{"", "", "x"}));
  fileWith("");
  EXPECT_TRUE(readAll(64).empty());
}

// A buffer of 4 holds 3 characters and the zero, so "abcdefg" comes in three pieces. The alert is
// shown for "abc" and "def", where the line went on, but not for "g", which reaches its end.
TEST_F(GetLineTest, LongLineIsReportedAndContinued) {
  testenv::AlertRecorder alerts;
  fileWith("abcdefg\nxy\n");
  EXPECT_EQ(readAll(4), (std::vector<std::string>{"abc", "def", "g", "xy"}));
  ASSERT_EQ(alerts.Shown().size(), 2u);
  EXPECT_EQ(alerts.Shown()[0].text, u"getLine() - Could not fit whole line into buffer.");
}

// ---- translation of instrument names ----

using Bytes = std::vector<uint8_t>;

// An instrument table of the committed layout: name 0 abbreviation 0 1 group, groups apart by
// 3 g, ended by 0.
Bytes table(const std::vector<std::vector<const char*>>& groups) {
  // For {{"Alpha", "Beta"}, {"Gamma"}} the bytes are: Alpha 0 Ab. 0 1 1, Beta 0 Ab. 0 1 1, then 3
  // 2, then Gamma 0 Ab. 0 1 2, and a last 0.
  Bytes bytes;
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const char* name : groups[g]) {
      bytes.insert(bytes.end(), name, name + std::strlen(name) + 1);
      bytes.insert(bytes.end(), {'A', 'b', '.', 0, 1, uint8_t(g + 1)});
    }
    if (g + 1 < groups.size()) bytes.insert(bytes.end(), {3, uint8_t(g + 2)});
  }
  bytes.push_back(0);
  return bytes;
}

class TranslationTest : public testing::Test {
 protected:
  // Position links the tables: Delta and Theta stand for Alpha, Epsilon and Sigma for Beta, "Zeta
  // Eta" and Kappa for Gamma. The tables in use are saved first, as TearDown puts them back.
  void SetUp() override {
    saved_ = g_InstrumentTables;
    g_InstrumentTables.instrtext = table({{"Alpha", "Beta"}, {"Gamma"}});
    g_InstrumentTables.instrtextD = table({{"Delta", "Epsilon"}, {"Zeta Eta"}});
    g_InstrumentTables.instrtextI = table({{"Theta", "Sigma"}, {"Kappa"}});
  }
  void TearDown() override { g_InstrumentTables = saved_; }
  // The translation works in place, so the name is copied with its terminating zero into a local
  // buffer. The return value copies the text out before that buffer goes.
  std::u16string translated(const char16_t* name, int expected) {
    char16_t buffer[64];
    std::char_traits<char16_t>::copy(buffer, name, std::char_traits<char16_t>::length(name) + 1);
    EXPECT_EQ(translateInstrumentToEnglish(buffer, 64), expected);
    return buffer;
  }
  InstrumentTables saved_;
};

// The whole text is replaced by the English name, so the " 2" of "Epsilon 2" is lost. The longest
// entry wins wherever it stands: in "Delta Epsilon" 7 letters beat 5.
TEST_F(TranslationTest, LongestEntryAndTableOrder) {
  EXPECT_EQ(instrumentNamesForTranslation(g_InstrumentTables.instrtextD),
            (std::vector<std::string>{"Delta", "Epsilon", "Zeta Eta"}));
  EXPECT_EQ(translated(u"Epsilon 2", 1), u"Beta");
  EXPECT_EQ(translated(u"KAPPA", 1), u"Gamma");
  EXPECT_EQ(translated(u"(Theta)", 1), u"Alpha");
  EXPECT_EQ(translated(u"Delta Epsilon", 1), u"Beta");  // the longer entry
  EXPECT_EQ(translated(u"Zeta Eta Alpha", 1), u"Gamma");
  // Equal lengths: English before German before Italian.
  EXPECT_EQ(translated(u"Sigma Gamma", 1), u"Gamma");
  EXPECT_EQ(translated(u"Theta Delta", 1), u"Alpha");
  EXPECT_EQ(translated(u"Sigma Delta", 1), u"Alpha");
  // Only at the start of a word.
  EXPECT_EQ(translated(u"Xalpha", 0), u"Xalpha");
  EXPECT_EQ(translated(u"", 0), u"");
}

// Tries each length from 0 to one byte short of the whole. The cut table is a vector of exactly
// that size, so reading on past a lost terminator would leave its bounds.
TEST_F(TranslationTest, TablesCutShort) {
  const Bytes whole = table({{"Alpha", "Beta"}, {"Gamma"}});
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const auto names = instrumentNamesForTranslation(Bytes(whole.begin(), whole.begin() + long(cut)));
    EXPECT_LE(names.size(), 3u);
  }
  EXPECT_EQ(instrumentNamesForTranslation(whole).size(), 3u);
}

}  // namespace
