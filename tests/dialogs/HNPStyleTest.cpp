// Handwriting styles: the two readers with their messages and limits, the user's style file, New
// with its numbering, removing and discarding styles, choosing options and presets, and the
// engine parameter file of a style.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogs/HNPStyle.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "tests/support/AlertRecorder.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Widens character by character, which gives correct UTF-16 only for ASCII. The tests use it for
// the digits from std::to_string and for nothing else.
std::u16string U(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Binary mode keeps CR LF and the UTF-16 zero bytes exactly as they stand on disk, so two files
// can be compared byte for byte. A file that cannot be opened yields an empty string, not a
// failure.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `lines` as the readers expect them: FF FE, UTF-16 LE, CR LF after each line.
void WriteLines(const fs::path& file, const std::vector<std::u16string>& lines, bool mark = true) {
  // With `mark` false the text is the same but lacks the two leading bytes, which lets a test show
  // that the readers need them.
  std::string bytes = mark ? std::string("\xff\xfe") : std::string();
  for (std::u16string line : lines) {
    line += u"\r\n";
    for (char16_t unit : line) {
      // Low byte first, then high byte: u'|' (0x007C) becomes 7C 00, matching the FF FE mark.
      bytes += char(unit & 0xFF);
      bytes += char(unit >> 8);
    }
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // reader opens it.
  std::ofstream(file, std::ios::binary) << bytes;
}

// The readers and writers under test take paths in the program's own UTF-16 form, so each test
// path is converted here from its POSIX form. The returned string owns its text and must outlive
// the call that uses its c_str().
std::u16string ProgramPath(const fs::path& file) {
  char16_t path[kProgramPathBuffer];
  Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
  return path;
}

// A small catalogue: two noteheads groups, one rests group, and presets naming options.
const std::vector<std::u16string> kCatalogue = {
    u"// test catalogue",
    u"|| Presets",
    u"-- Preset_Tidy",
    u"BulbHeads_On",
    u"HeadItalic_Off",
    u"-- Preset_Loose",
    u"BulbHeads_Off",
    u"NoSuchOption_At_All",
    u"|| NoteHeads",
    u"-- BulbHeads_On",
    u"bulbHeads on",
    u"-- BulbHeads_Off",
    u"bulbHeads off",
    u"-- HeadItalic_On",
    u"-- HeadItalic_Off",
    u"|| Rests",
    u"-- BlockRestWidth_Normal",
    u"blockRestWidth 1",
    u"-- BlockRestWidth_Wide",
    u"blockRestWidth 1.5",
    u"|| General",
    u"-- Density_Low",
    u"density 1.5",
};

// Styles, catalogue and indices are program globals that outlive a test, so SetUp brings them back
// to empty and each test fills them again through LoadCatalogue, LoadStyles or AddStyle. Program
// files come from a temporary resources folder, while the user's style file lies at userFile_.
class HNPStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseProgramPaths();
    char16_t path[kProgramPathBuffer];
    MakeDadodOdavaFileName(path, HNPStyleFilename);
    userFile_ = Posix(path);
    // The whole folder goes, not just the style file, so nothing saved by an earlier test can be
    // read by this one; it is then made again empty because saving needs it.
    fs::remove_all(userFile_.parent_path());
    fs::create_directories(userFile_.parent_path());
    folder_ = testenv::MakeTempFolder("hnpstyle");
    host::SetResourcesFolder(folder_);
    HNPStyle_FreeObjectOptionParameters();
    g_HNPNStyles = 0;
    g_HNPSelectedStyle = 0;
    g_HNPEditStyle = 0;
    // -1 means that no new style is being edited; 0 would name the first style.
    g_HNPEditingNewStyle = -1;
    // New ends by calling this hook. Counting the calls instead of opening a window lets the tests
    // check that editing was started exactly once, or not at all.
    HNPStyle_OpenEditDialog = [] { ++g_editDialogs; };
    g_editDialogs = 0;
  }
  void TearDown() override {
    HNPStyle_FreeObjectOptionParameters();
    HNPStyle_OpenEditDialog = nullptr;
    // Later tests in the same program expect the real resources, not this test's temporary folder.
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  }

  // The buffer is local, but the return value is a path built from it, so nothing points into it
  // afterwards.
  static fs::path Posix(const char16_t* path) {
    char posix[kPosixPathBytes];
    Filename_SemiPosixToPosix(path, posix);
    return posix;
  }

  // Reading a valid file replaces the catalogue of the previous call: the limits test goes from
  // 512 options to 1 without freeing in between.
  void LoadCatalogue(const std::vector<std::u16string>& lines = kCatalogue) {
    WriteLines(folder_ / "cat", lines);
    HNPStyle_ReadObjectOptionParameters(ProgramPath(folder_ / "cat").c_str());
  }
  // Reading appends to the styles already in g_HNPStyle, so a test that wants a fresh list sets
  // g_HNPNStyles to 0 first. Option names are looked up in the catalogue, which therefore has to
  // be loaded before. `preset` becomes the flag of the styles read.
  void LoadStyles(const std::vector<std::u16string>& lines, bool preset = true) {
    WriteLines(folder_ / "styles", lines);
    HNPStyle_ReadStyles(ProgramPath(folder_ / "styles").c_str(), preset);
  }
  // Appends a style with the given name and preset flag and no options.
  static void AddStyle(const std::u16string& name, bool preset) {
    // The slot may still hold a style from an earlier case, so it is cleared before the name is
    // copied. The clearing also supplies the terminating zero, since std::copy writes none. There
    // is no bounds check: callers stay within kHNPMaxStyles styles and 255 units per name.
    HNPStyle_Style& s = g_HNPStyle[g_HNPNStyles++];
    s = HNPStyle_Style{};
    std::copy(name.begin(), name.end(), s.name);
    s.preset = preset;
  }
  static std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (int i = 0; i < g_HNPNStyles; ++i) names.push_back(g_HNPStyle[i].name);
    return names;
  }
  // Keeps the order in which the alerts appeared, so comparing the whole vector checks the number
  // of messages and their sequence as well as their wording.
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const auto& alert : alerts_.Shown()) texts.push_back(alert.text);
    return texts;
  }

  // Static, because the hook lambda in SetUp captures nothing and so has no access to the fixture
  // object.
  static inline int g_editDialogs = 0;
  fs::path folder_, userFile_;
  testenv::AlertRecorder alerts_;
};

// Each name goes through all three lookups, so a row also shows what the other two answer for it:
// -1 for an unknown type, 0 for an unknown option id, -1 for an option missing from the loaded
// catalogue. NoteheadType_BulbNoSlant, for instance, has id 14000 but index -1, because the small
// catalogue does not list it. The partial name BulbHeads_ and the empty name match nothing.
TEST_F(HNPStyleTest, LooksUpTypesOptionIdsAndCatalogueIndicesIgnoringCase) {
  LoadCatalogue();
  struct Case {
    const char16_t* name;
    int type, id, noteHeadsIndex;
  } cases[] = {
      {u"Presets", 0, 0, -1},
      {u"noteheads", 1, 0, -1},
      {u"NOTATION", 8, 0, -1},
      {u"LegerLines", 6, 0, -1},
      {u"Leger Lines", -1, 0, -1},
      {u"NoteheadType_BulbNoSlant", -1, 14000, -1},
      {u"noteheadtype_oblique", -1, 14003, -1},
      {u"NotelessLeftMargin_Wide", -1, 14943, -1},
      {u"BeamMaxTails_5", -1, 14293, -1},
      {u"bulbheads_off", -1, 14401, 1},
      {u"HeadItalic_Off", -1, 14405, 3},
      {u"BulbHeads_", -1, 0, -1},
      {u"", -1, 0, -1},
  };
  for (const Case& c : cases) {
    // The names are plain ASCII, so narrowing unit by unit gives a readable trace.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(getObjectTypeFromString(c.name), c.type);
    EXPECT_EQ(getOptionIdFromString(c.name), c.id);
    EXPECT_EQ(getObjectOptionParametersIndex(kHNPNoteHeads, c.name), c.noteHeadsIndex);
  }
  // 9 is one past Notation's 8 and -1 is below Presets' 0. Both must answer -1 even though the
  // name exists under NoteHeads.
  EXPECT_EQ(getObjectOptionParametersIndex(9, u"BulbHeads_On"), -1);
  EXPECT_EQ(getObjectOptionParametersIndex(-1, u"BulbHeads_On"), -1);
  // Every id of the table is found again under its own name.
  for (const HNPOptionId& entry : HNPOptionIds) EXPECT_EQ(getOptionIdFromString(entry.name), entry.id);
}

// The search for the underscore starts at the second character, so _Hidden_X gives _Hidden and not
// an empty prefix. A name with no later underscore is its own prefix. The prefix matters because
// options that share it, such as BulbHeads_On and BulbHeads_Off, form one row of alternatives.
TEST_F(HNPStyleTest, OptionPrefixIsTheNameUpToItsFirstUnderscoreAfterTheFirstCharacter) {
  struct Case {
    const char16_t* name;
    const char16_t* prefix;
  } cases[] = {{u"BeamGaps_Wide", u"BeamGaps"}, {u"_Hidden_X", u"_Hidden"}, {u"Plain", u"Plain"},
               {u"A_B_C", u"A"}, {u"_", u"_"}, {u"", u""}};
  for (const Case& c : cases) {
    char16_t prefix[kHNPNameUnits];
    HNPStyle_GetOptionPrefix(c.name, prefix);
    EXPECT_EQ(std::u16string(prefix), std::u16string(c.prefix));
  }
}

TEST_F(HNPStyleTest, CatalogueHoldsOptionsWithIdsAndLines) {
  LoadCatalogue();
  EXPECT_TRUE(alerts_.Shown().empty());
  EXPECT_EQ(g_HNPObjectParameters[kHNPPresets].count, 2);
  EXPECT_EQ(g_HNPObjectParameters[kHNPNoteHeads].count, 4);
  EXPECT_EQ(g_HNPObjectParameters[kHNPRests].count, 2);
  // Index 1 is the second option under Rests: options keep the order of the file.
  const HNPObjectOption* wide = g_HNPObjectParameters[kHNPRests].options[1];
  EXPECT_EQ(std::u16string(wide->name), u"BlockRestWidth_Wide");
  EXPECT_EQ(wide->id, 14601);
  ASSERT_EQ(wide->nLines, 1);
  EXPECT_EQ(std::u16string(wide->lines[0]), u"blockRestWidth 1.5");
  // Preset names are not in the id table, so a preset is stored with id 0 and no message is given.
  EXPECT_EQ(g_HNPObjectParameters[kHNPPresets].options[0]->id, 0);
  // Indices 0 and 1 share the prefix BulbHeads and so row 0; index 2 starts the HeadItalic row 1.
  // Index 4 is one past the last notehead option and has no row.
  EXPECT_EQ(HNPStyle_OptionRow(kHNPNoteHeads, 0), 0);
  EXPECT_EQ(HNPStyle_OptionRow(kHNPNoteHeads, 1), 0);
  EXPECT_EQ(HNPStyle_OptionRow(kHNPNoteHeads, 2), 1);
  EXPECT_EQ(HNPStyle_OptionRow(kHNPNoteHeads, 4), -1);
}

TEST_F(HNPStyleTest, EachBadLineIsReportedWithItsNumber) {
  const std::u16string p = u" in HNPParameters.txt - ";
  const std::u16string s = u" in HNPStyles.txt - ";
  // `catalogue` selects the reader that gets `lines`; `messages` must match the alerts exactly, so
  // an empty list means that the file is read in silence.
  struct Case {
    const char* name;
    bool catalogue;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> messages;
  } cases[] = {
      {"catalogue, nothing after command", true, {u"x", u"||   ", u"|| Rests"},
       {u"Line 2" + p + u"Nothing found after command"}},
      {"catalogue, unknown type", true, {u"|| Clefs", u"-- Foo"},
       {u"Line 1" + p + u"Unknown object type", u"Line 2" + p + u"No object type header found before option"}},
      {"catalogue, option without type", true, {u"// r", u"-- Foo"},
       {u"Line 2" + p + u"No object type header found before option"}},
      {"catalogue, parameter without option", true, {u"|| Rests", u"size 1"},
       {u"Line 2" + p + u"No object type header or option index found before parameter"}},
      {"catalogue, parameter without type", true, {u"size 1"},
       {u"Line 1" + p + u"No object type header or option index found before parameter"}},
      {"catalogue, name too long", true, {u"|| Rests", u"-- " + std::u16string(64, u'N'), u"dropped 1", u"-- Ok"},
       {u"Line 2" + p + u"Option name string too long"}},
      {"styles, nothing after command", false, {u">>", u">> A", u"--  "},
       {u"Line 1" + s + u"Nothing found after command", u"Line 3" + s + u"Nothing found after command"}},
      {"styles, type without style", false, {u"|| Rests"}, {u"Line 1" + s + u"No style header found before object type"}},
      {"styles, unknown type", false, {u">> A", u"|| Clefs", u"-- BulbHeads_On"},
       {u"Line 2" + s + u"Unknown object type", u"Line 3" + s + u"No object type header found before option"}},
      {"styles, option without type", false, {u">> A", u"-- BulbHeads_On"},
       {u"Line 2" + s + u"No object type header found before option"}},
      {"styles, option of another type", false, {u">> A", u"|| Rests", u"-- BulbHeads_On"},
       {u"Line 3" + s + u"Option name not found in object options parameters list"}},
      {"styles, name too long", false, {u">> " + std::u16string(256, u'S'), u"|| Rests", u">> B"},
       {u"Line 1" + s + u"Style name too long"}},
      {"styles, other commands ignored", false, {u">> A", u"?? what", u"x"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, options left from the previous case could hide a missing name or change which
    // message appears.
    HNPStyle_FreeObjectOptionParameters();
    g_HNPNStyles = 0;
    // Style cases need known options to refer to. BulbHeads_On under || Rests is then refused
    // because the lookup stays within the current type, although NoteHeads has that name.
    if (!c.catalogue) LoadCatalogue();
    // Cleared after the catalogue is loaded, so that only messages about the file under test are
    // compared.
    alerts_.Clear();
    if (c.catalogue)
      LoadCatalogue(c.lines);
    else
      LoadStyles(c.lines);
    EXPECT_EQ(Texts(), c.messages);
  }
}

// A line starting with << ends the reading whether or not text follows it, so -- Two and >> B are
// never reached.
TEST_F(HNPStyleTest, ReadersStopAtEndMarkAndIgnoreAFileWithoutByteOrderMark) {
  LoadCatalogue({u"|| Rests", u"-- One", u"<< end", u"-- Two"});
  EXPECT_EQ(g_HNPObjectParameters[kHNPRests].count, 1);
  // A file without the mark leaves the catalogue as it was.
  WriteLines(folder_ / "nomark", {u"|| Rests", u"-- A", u"-- B", u"-- C"}, false);
  HNPStyle_ReadObjectOptionParameters(ProgramPath(folder_ / "nomark").c_str());
  EXPECT_EQ(g_HNPObjectParameters[kHNPRests].count, 1);
  // With a byte order mark this file would bring the message about a missing style header, since
  // it starts with an object type. That no alert has appeared by the end of the test shows that
  // the text was not parsed at all.
  HNPStyle_ReadStyles(ProgramPath(folder_ / "nomark").c_str(), true);
  EXPECT_EQ(g_HNPNStyles, 0);
  LoadStyles({u">> A", u"<<", u">> B"});
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A"}));
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(HNPStyleTest, LimitsDropWhatLiesBeyondThemWithTheirMessages) {
  // 512 options per type, the 513th reported.
  std::vector<std::u16string> lines = {u"|| Rests"};
  for (int i = 0; i < 513; ++i) lines.push_back(u"-- R" + U(std::to_string(i)));
  lines.push_back(u"after 1");
  LoadCatalogue(lines);
  EXPECT_EQ(g_HNPObjectParameters[kHNPRests].count, 512);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{
                         u"Line 514 in HNPParameters.txt - Too many options for object type, some will be missing"}));
  // "after 1" follows the refused option. It must not be attached to R511, the last one that was
  // accepted.
  EXPECT_EQ(g_HNPObjectParameters[kHNPRests].options[511]->nLines, 0);

  // 512 lines per option; a name of 63 units is taken; a parameter line keeps 255 units.
  alerts_.Clear();
  // 63 units is the longest option name accepted; the table of bad lines shows 64 being refused.
  lines = {u"|| Rests", u"-- " + std::u16string(63, u'n')};
  for (int i = 0; i < 513; ++i) lines.push_back(u"p " + U(std::to_string(i)));
  lines.push_back(std::u16string(4095, u'L'));
  LoadCatalogue(lines);
  ASSERT_EQ(g_HNPObjectParameters[kHNPRests].count, 1);
  EXPECT_EQ(g_HNPObjectParameters[kHNPRests].options[0]->nLines, 512);
  EXPECT_EQ(std::u16string(g_HNPObjectParameters[kHNPRests].options[0]->lines[511]), u"p 511");
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{
                         u"Line 515 in HNPParameters.txt - Too many parameters for option, some will be missing",
                         u"Line 516 in HNPParameters.txt - Too many parameters for option, some will be missing"}));

  // A line is read to 4095 units: the rest of a longer one is not taken as a line of its own.
  alerts_.Clear();
  LoadCatalogue({u"|| Rests", u"-- R", std::u16string(4095, u'a') + u"-- Extra", u"-- S"});
  EXPECT_EQ(g_HNPObjectParameters[kHNPRests].count, 2);
  // The stored parameter is cut to 255 units without a message. The count of 2 above stands for R
  // and S, so "-- Extra" was not taken as an option.
  EXPECT_EQ(std::u16string(g_HNPObjectParameters[kHNPRests].options[0]->lines[0]), std::u16string(255, u'a'));
  EXPECT_TRUE(alerts_.Shown().empty());

  // Style names of 255 units are taken; 32 options per type in a style.
  LoadCatalogue();
  alerts_.Clear();
  lines = {u">> " + std::u16string(255, u'z'), u"|| NoteHeads"};
  for (int i = 0; i < 33; ++i) lines.push_back(u"-- HeadItalic_On");
  LoadStyles(lines);
  ASSERT_EQ(g_HNPNStyles, 1);
  EXPECT_EQ(std::u16string(g_HNPStyle[0].name), std::u16string(255, u'z'));
  EXPECT_EQ(g_HNPStyle[0].nOptions[kHNPNoteHeads], 32);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{
                         u"Line 35 in HNPStyles.txt - Too many options for object type, some will be missing"}));

  // 1024 styles; the 1025th stops the reading.
  alerts_.Clear();
  // Styles are appended, so the one loaded above would otherwise shift the line at which the limit
  // is reached.
  g_HNPNStyles = 0;
  lines.clear();
  for (int i = 0; i < 1026; ++i) lines.push_back(u">> S" + U(std::to_string(i)));
  LoadStyles(lines);
  EXPECT_EQ(g_HNPNStyles, 1024);
  EXPECT_EQ(Texts(),
            (std::vector<std::u16string>{u"Line 1025 in HNPStyles.txt - Too many styles, some will be missing"}));
}

// Options are stored as catalogue indices, not as text, so density_low is written back with the
// catalogue's spelling, Density_Low, and the duplicate is kept. The types come out in catalogue
// order even though Mine lists Rests before NoteHeads.
TEST_F(HNPStyleTest, UserStylesAreSavedReadBackAndSavedToTheSameBytes) {
  LoadCatalogue();
  LoadStyles({u">> Preset one", u"|| NoteHeads", u"-- BulbHeads_On"});
  LoadStyles({u">> Empty", u">> Mine", u"|| Rests", u"-- BlockRestWidth_Wide", u"|| NoteHeads", u"-- HeadItalic_On",
              u"-- BulbHeads_Off", u">> Twice", u"|| General", u"-- Density_Low", u"-- density_low"},
             false);
  ASSERT_TRUE(HNPStyle_SaveStyles());
  const std::string first = Bytes(userFile_);
  // Written in type order, options in the style's order; the preset is not written.
  const std::u16string expected[] = {u"\r\n\r\n>> Empty\r\n\r\n\r\n>> Mine\r\n\r\n|| NoteHeads\r\n-- HeadItalic_On\r\n"
                                     u"-- BulbHeads_Off\r\n\r\n|| Rests\r\n-- BlockRestWidth_Wide\r\n\r\n\r\n>> Twice"
                                     u"\r\n\r\n|| General\r\n-- Density_Low\r\n-- Density_Low\r\n\r\n\r\n<< End of file"
                                     u" - this line must be followed by a carriage-return\r\n"};
  std::string tail;
  // Only the end of the file is compared as a whole, so the text before the first style can change
  // without breaking this test. The expected text is turned into the same low-byte-first form that
  // the file has.
  for (char16_t unit : expected[0]) {
    tail += char(unit & 0xFF);
    tail += char(unit >> 8);
  }
  ASSERT_GE(first.size(), tail.size());
  EXPECT_EQ(first.substr(0, 2), "\xff\xfe");
  EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
  // The length 12 is passed because the pattern contains zero bytes; it also takes in the
  // literal's own terminator as the high byte of the final t.
  EXPECT_EQ(first.find("P\0r\0e\0s\0e\0t", 0, 12), std::string::npos);

  // At the next start the defaults and the user's file are read: the user's styles stay editable.
  WriteLines(folder_ / "HNPStyles", {u">> Preset one", u"|| NoteHeads", u"-- BulbHeads_On"});
  g_HNPNStyles = 0;
  // A stale index beyond the four styles about to be read; opening the styles must bring it back
  // to 0.
  g_HNPSelectedStyle = 7;
  HNPStyle_OpenStyles();
  EXPECT_TRUE(alerts_.Shown().empty());
  // Both files end up in one list sorted by name, so the preset stands between the user's styles,
  // and only its flag tells it apart.
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Empty", u"Mine", u"Preset one", u"Twice"}));
  EXPECT_EQ(g_HNPStyle[0].preset, 0);
  EXPECT_EQ(g_HNPStyle[2].preset, 1);
  EXPECT_EQ(g_HNPSelectedStyle, 0);
  EXPECT_EQ(g_HNPStyle[3].nOptions[kHNPGeneral], 2);
  // The user's styles were already in alphabetical order when first saved, so the sorting done on
  // opening does not alter the bytes.
  ASSERT_TRUE(HNPStyle_SaveStyles());
  EXPECT_EQ(Bytes(userFile_), first);
}

TEST_F(HNPStyleTest, SavingToAFolderThatCannotHoldTheFileReportsAndKeepsNothing) {
  LoadStyles({u">> A"}, false);
  fs::remove_all(userFile_.parent_path());
  // A plain file now has the folder's name, so the style file cannot be created beneath it. Saving
  // must return false and show a single alert.
  std::ofstream(userFile_.parent_path()) << "a file where the folder should be";
  EXPECT_FALSE(HNPStyle_SaveStyles());
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  fs::remove(userFile_.parent_path());
}

// Alpha and alpha compare equal, so they keep their order, and the preset flag set on the second
// shows that whole styles move and not just names. Passing true lets the selected and edited
// indices follow their styles: charlie goes from 2 to 3, Bravo from 4 to 2.
TEST_F(HNPStyleTest, SortingIgnoresCaseKeepsEqualNamesInOrderAndIndicesFollowTheirStyles) {
  for (const char16_t* name : {u"delta", u"Alpha", u"charlie", u"alpha", u"Bravo"}) AddStyle(name, false);
  g_HNPStyle[3].preset = 1;
  g_HNPSelectedStyle = 2;  // charlie
  g_HNPEditStyle = 4;      // Bravo
  HNPStyle_SortAlphabetically(true);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Alpha", u"alpha", u"Bravo", u"charlie", u"delta"}));
  EXPECT_EQ(g_HNPStyle[1].preset, 1);
  EXPECT_EQ(g_HNPSelectedStyle, 3);
  EXPECT_EQ(g_HNPEditStyle, 2);
  g_HNPSelectedStyle = 0;
  // The swap puts delta first again. With true the selection would follow it to 4; with false the
  // index stays 0, whichever style ends up there.
  std::swap(g_HNPStyle[0], g_HNPStyle[4]);
  HNPStyle_SortAlphabetically(false);
  EXPECT_EQ(g_HNPSelectedStyle, 0);
}

// Trailing digits are split off to find the stem, and the copy gets one more than the highest
// number in use with that stem: beside Neat 2 and Neat 5 it is 6, not the free 3. A space is put
// before the number only after a letter, hence Neat 3 from Neat2 but Hand-8 from Hand-7. For 12
// the first digit stays as the stem, so 2 becomes 3 and the name 13. A name of 255 units has no
// room for a number and is copied unchanged.
TEST_F(HNPStyleTest, NewStyleIsANumberedUserCopyAfterItsSourceOpenedForEditing) {
  struct Case {
    const char* name;
    std::vector<std::u16string> styles;
    int source;
    std::u16string copy;
  } cases[] = {
      {"first copy", {u"Neat"}, 0, u"Neat 2"},
      {"second copy", {u"Neat", u"Neat 2"}, 0, u"Neat 3"},
      {"copy of a numbered name", {u"Neat2"}, 0, u"Neat 3"},
      {"copy of Neat 2 beside Neat 5", {u"Neat 2", u"Neat 5"}, 0, u"Neat 6"},
      {"digits after a non-letter", {u"Hand-7"}, 0, u"Hand-8"},
      {"other names unaffected", {u"Bold", u"Neat"}, 0, u"Bold 2"},
      {"prefix compared with case", {u"neat 9", u"Neat"}, 1, u"Neat 2"},
      {"a name of digits keeps its first", {u"12"}, 0, u"13"},
      {"255 units stay unnumbered", {std::u16string(255, u'w')}, 0, std::u16string(255, u'w')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_HNPNStyles = 0;
    // The sources are presets, so the checks below can tell that the copy became a user style
    // while its source stayed a preset.
    for (const auto& name : c.styles) AddStyle(name, true);
    g_editDialogs = 0;
    HNPStyle_NewStyleWizard(c.source, nullptr);
    ASSERT_EQ(g_HNPNStyles, int(c.styles.size()) + 1);
    // The copy is inserted directly after its source, not at the end, and the selected, edited and
    // new-style indices all point at it.
    EXPECT_EQ(std::u16string(g_HNPStyle[c.source + 1].name), c.copy);
    EXPECT_EQ(g_HNPStyle[c.source + 1].preset, 0);
    EXPECT_EQ(g_HNPStyle[c.source].preset, 1);
    EXPECT_EQ(g_HNPSelectedStyle, c.source + 1);
    EXPECT_EQ(g_HNPEditStyle, c.source + 1);
    EXPECT_EQ(g_HNPEditingNewStyle, c.source + 1);
    EXPECT_EQ(g_editDialogs, 1);
  }
  // Nothing at 1024 styles.
  g_HNPNStyles = 0;
  // Fills the list to its limit. New must then neither insert a style nor open the editor.
  for (int i = 0; i < kHNPMaxStyles; ++i) AddStyle(u"S" + U(std::to_string(i)), false);
  g_editDialogs = 0;
  HNPStyle_NewStyleWizard(3, nullptr);
  EXPECT_EQ(g_HNPNStyles, kHNPMaxStyles);
  EXPECT_EQ(g_editDialogs, 0);
}

// Indices above the removed style move down by one. If the selected style itself goes, the next
// one slides into its place; if it was the last, the selection steps back to the new last one, so
// it stays a valid index.
TEST_F(HNPStyleTest, RemovingAndDiscardingKeepTheSelectionOnItsStyle) {
  struct Case {
    const char* name;
    int selected, removed;
    std::u16string selectedAfter;
  } cases[] = {
      {"before the selected one", 2, 0, u"C"},
      {"after the selected one", 1, 3, u"B"},
      {"the selected one", 1, 1, u"C"},
      {"the selected last one", 3, 3, u"C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_HNPNStyles = 0;
    for (const char16_t* name : {u"A", u"B", u"C", u"D"}) AddStyle(name, false);
    g_HNPSelectedStyle = c.selected;
    g_HNPEditStyle = c.selected;
    HNPStyle_RemoveStyle(c.removed);
    EXPECT_EQ(g_HNPNStyles, 3);
    EXPECT_EQ(std::u16string(g_HNPStyle[g_HNPSelectedStyle].name), c.selectedAfter);
    EXPECT_EQ(std::u16string(g_HNPStyle[g_HNPEditStyle].name), c.selectedAfter);
  }
  // An index past the end, and below index 0 of an empty list, must leave the count unchanged.
  HNPStyle_RemoveStyle(7);
  EXPECT_EQ(g_HNPNStyles, 3);
  g_HNPNStyles = 0;
  HNPStyle_RemoveStyle(0);
  EXPECT_EQ(g_HNPNStyles, 0);

  // New on Neat, then its edit cancelled: the list and the selection are as they were.
  for (const char16_t* name : {u"Bold", u"Neat", u"Rapid"}) AddStyle(name, true);
  g_HNPSelectedStyle = 0;
  HNPStyle_NewStyleWizard(1, nullptr);
  // Neat is at 1, so its copy, and with it the selection, is at 2.
  EXPECT_EQ(g_HNPSelectedStyle, 2);
  HNPStyle_DiscardNewStyle();
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Bold", u"Neat", u"Rapid"}));
  // Discarding leaves the selection on Neat, the style that was copied, and not on Bold, which was
  // selected before New was called.
  EXPECT_EQ(g_HNPSelectedStyle, 1);
  EXPECT_EQ(g_HNPEditingNewStyle, -1);
}

// A row holds one choice at a time: a new choice removes the option of the same row and is added
// at the end. Choosing 0, 2 and then 1 therefore gives 0, then 0 2, then 2 1.
TEST_F(HNPStyleTest, ChoosingAnOptionReplacesItsRowAndAPresetBringsInItsOptions) {
  LoadCatalogue();
  // A local style is enough, since the choice works on the style passed in and not on the list in
  // g_HNPStyle.
  HNPStyle_Style style{};
  HNPStyle_ChooseObjectOption(style, kHNPNoteHeads, 0);  // BulbHeads_On
  HNPStyle_ChooseObjectOption(style, kHNPNoteHeads, 2);  // HeadItalic_On, another row
  HNPStyle_ChooseObjectOption(style, kHNPNoteHeads, 1);  // BulbHeads_Off replaces BulbHeads_On
  ASSERT_EQ(style.nOptions[kHNPNoteHeads], 2);
  EXPECT_EQ(style.options[kHNPNoteHeads][0], 2);
  EXPECT_EQ(style.options[kHNPNoteHeads][1], 1);
  HNPStyle_ChooseObjectOption(style, kHNPNoteHeads, 1);  // chosen again: kept
  EXPECT_EQ(style.nOptions[kHNPNoteHeads], 2);

  // Preset_Tidy names BulbHeads_On and HeadItalic_Off: each replaces its own group.
  HNPStyle_ChooseObjectOption(style, kHNPPresets, 0);
  ASSERT_EQ(style.nOptions[kHNPPresets], 1);
  ASSERT_EQ(style.nOptions[kHNPNoteHeads], 2);
  EXPECT_EQ(style.options[kHNPNoteHeads][0], 0);
  EXPECT_EQ(style.options[kHNPNoteHeads][1], 3);
  // Preset_Loose is in the same row as Preset_Tidy: it replaces it; a line naming nothing is passed over.
  HNPStyle_ChooseObjectOption(style, kHNPPresets, 1);
  ASSERT_EQ(style.nOptions[kHNPPresets], 1);
  EXPECT_EQ(style.options[kHNPPresets][0], 1);
  EXPECT_EQ(style.nOptions[kHNPNoteHeads], 2);
  EXPECT_EQ(style.options[kHNPNoteHeads][1], 1);
  // A chosen preset chosen again applies its options again.
  HNPStyle_ChooseObjectOption(style, kHNPNoteHeads, 0);
  HNPStyle_ChooseObjectOption(style, kHNPPresets, 1);
  EXPECT_EQ(style.options[kHNPNoteHeads][style.nOptions[kHNPNoteHeads] - 1], 1);
}

// The file lists the parameters by type, not in the order of the style file. HeadItalic_On has no
// parameter lines and adds nothing. Presets are left out: if Preset_Tidy were written, its
// BulbHeads_On would show up beside the chosen BulbHeads_Off.
TEST_F(HNPStyleTest, ParameterFileHoldsTheOptionsLinesInTypeOrder) {
  LoadCatalogue();
  LoadStyles({u">> Mixed", u"|| General", u"-- Density_Low", u"|| Rests", u"-- BlockRestWidth_Wide", u"|| NoteHeads",
              u"-- HeadItalic_On", u"-- BulbHeads_Off", u"|| Presets", u"-- Preset_Tidy", u">> Presets only",
              u"|| Presets", u"-- Preset_Loose"});
  const fs::path file = folder_ / "params";
  ASSERT_TRUE(HNPStyle_CreateParameterFileFromStyle(ProgramPath(file).c_str(), 0));
  // The parameter file is written with one byte per character and no byte order mark, unlike the
  // UTF-16 files the readers take.
  const std::string heading = "%\r\n% generated by Kantelo from a handwriting style\r\n\r\n";
  EXPECT_EQ(Bytes(file), heading + "bulbHeads off\r\nblockRestWidth 1.5\r\ndensity 1.5\r\n");
  ASSERT_TRUE(HNPStyle_CreateParameterFileFromStyle(ProgramPath(file).c_str(), 1));
  // A style holding nothing but a preset gives just the heading. Writing to the same path also
  // shows that the earlier content is replaced.
  EXPECT_EQ(Bytes(file), heading);
  EXPECT_FALSE(HNPStyle_CreateParameterFileFromStyle(ProgramPath(file).c_str(), 2));

  g_HNPSelectedStyle = 0;
  // Starts at a value no list can have, so the checks below prove that the function set it.
  long length = -1;
  uint8_t* list = HNPStyle_CreateParameterListInMemoryForCurrentStyle(&length);
  ASSERT_NE(list, nullptr);
  char16_t custom[kProgramPathBuffer];
  MakeDadodOdavaFileName(custom, HNPTempParameterListFilename);
  // The list in memory must equal the temporary parameter file byte for byte. Its size comes from
  // `length`, and the caller has to release it with delete[].
  EXPECT_EQ(std::string(reinterpret_cast<char*>(list), size_t(length)), Bytes(Posix(custom)));
  // 48 is the sum of the three lines with their CR LF: 15 for "bulbHeads off", 20 for
  // "blockRestWidth 1.5" and 13 for "density 1.5".
  EXPECT_EQ(size_t(length), heading.size() + 48);
  delete[] list;

  g_HNPSelectedStyle = 5;  // no such style
  EXPECT_EQ(HNPStyle_CreateParameterListInMemoryForCurrentStyle(&length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(alerts_.Shown().empty());
}

// Runs on the real resource files. SetUp has emptied the user's folder, so the styles read here
// come from the program's own file alone.
TEST_F(HNPStyleTest, CommittedFilesReadCleanlyAndEveryPresetNamesItsOptions) {
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  HNPStyle_OpenObjectOptionParameters();
  HNPStyle_OpenStyles();
  EXPECT_TRUE(alerts_.Shown().empty()) << (alerts_.Shown().empty() ? "" : std::string(alerts_.Shown()[0].text.begin(), alerts_.Shown()[0].text.end()));
  ASSERT_GT(g_HNPNStyles, 1);
  int options = 0;
  // Starts at 1 to leave out the presets, which have no ids in the table and are checked
  // separately below.
  for (int t = 1; t < kHNPObjectTypeCount; ++t) {
    for (int i = 0; i < g_HNPObjectParameters[t].count; ++i) {
      const HNPObjectOption* option = g_HNPObjectParameters[t].options[i];
      ++options;
      // Each option sits under the type of its id's hundreds.
      static const int kTypeOfHundreds[10] = {kHNPGeneral,       kHNPGeneral, kHNPBeamGroups, kHNPUnbeamedNotes,
                                              kHNPNoteHeads,     kHNPNoteHeads, kHNPRests,    kHNPAccidentals,
                                              kHNPLegerLines,    kHNPNotation};
      // An assertion, because a smaller id would give a negative index in the next line. As an
      // example, 14601 has 6 hundreds and so belongs under Rests.
      ASSERT_GE(option->id, 14000);
      EXPECT_EQ(kTypeOfHundreds[(option->id - 14000) / 100], t) << option->id;
    }
  }
  EXPECT_EQ(options, kHNPOptionIdCount);
  for (int i = 0; i < g_HNPObjectParameters[kHNPPresets].count; ++i) {
    const HNPObjectOption* preset = g_HNPObjectParameters[kHNPPresets].options[i];
    ASSERT_GT(preset->nLines, 0);
    for (int l = 0; l < preset->nLines; ++l) {
      int found = 0;
      // Counts the types that know this name. 0 would be a misspelt option, and 2 would make it
      // unclear which type the preset sets.
      for (int t = 1; t < kHNPObjectTypeCount; ++t) found += getObjectOptionParametersIndex(t, preset->lines[l]) >= 0;
      EXPECT_EQ(found, 1);
    }
  }
}

}  // namespace
