// The committed instrument tables read by their three readers: the translation of instrument
// names, the abbreviations of stave names and the catalogue of the instruments dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDITables.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "dialogs/InstrumentCatalogue.h"
#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "host/resources/HostResources.h"
#include "support/InstrumentTablesGuard.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

const fs::path kResources = fs::path(KANTELO_SOURCE_DIR) / "Resources";

std::u16string latin1(const std::string& bytes) { return AnsiToUnicode(bytes.c_str(), true); }

std::string lowerAscii(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class InstrumentTablesTest : public testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(kResources);
    ASSERT_TRUE(LoadInstrumentTables());
  }
  void TearDown() override { host::SetResourcesFolder({}); }

  struct Language {
    const std::vector<uint8_t>* groups;
    const std::vector<uint8_t>* instruments;
    const std::vector<InstrumentEntry>* parsed;
  };
  testenv::InstrumentTablesGuard tables_;
  std::vector<Language> languages() const {
    return {{&g_InstrumentTables.insttypetext, &g_InstrumentTables.instrtext, &instrtext},
            {&g_InstrumentTables.insttypetextD, &g_InstrumentTables.instrtextD, &instrtextD},
            {&g_InstrumentTables.insttypetextI, &g_InstrumentTables.instrtextI, &instrtextI}};
  }
};

TEST_F(InstrumentTablesTest, ThreeReadersAgree) {
  const size_t count = catalogueInstruments(g_InstrumentTables.instrtext).size();
  ASSERT_GT(count, 50u);
  for (const Language& language : languages()) {
    const auto translation = instrumentNamesForTranslation(*language.instruments);
    const auto catalogue = catalogueInstruments(*language.instruments);
    const auto& abbreviations = *language.parsed;
    ASSERT_EQ(translation.size(), count);
    ASSERT_EQ(catalogue.size(), count);
    ASSERT_EQ(abbreviations.size(), count);
    for (size_t k = 0; k < count; ++k) {
      EXPECT_EQ(latin1(translation[k]), catalogue[k].name) << k;
      EXPECT_EQ(abbreviations[k].name, catalogue[k].name) << k;
      // Every instrument has an abbreviation, which the catalogue reads as its first
      // alternative spelling.
      ASSERT_TRUE(abbreviations[k].hasAbbreviation) << k;
      ASSERT_FALSE(catalogue[k].alternatives.empty()) << k;
      EXPECT_EQ(abbreviations[k].abbreviation, catalogue[k].alternatives[0]) << k;
    }
  }
}

// The committed bytes walked by hand: every entry is name 0, abbreviation 0, [alternative 0 ...],
// then 1 and its group number; the last entry of groups 1 to 8 is followed by 3 and the number of
// the next group; the table ends 1 9 0. Every name begins with a byte from 4 to 127 and holds no
// byte below 4 (a code) and none from 0x80 to 0x9F.
TEST_F(InstrumentTablesTest, CommittedBytesFollowTheLayout) {
  const auto isName = [](const std::vector<uint8_t>& t, size_t at, size_t end) {
    if (at >= end || t[at] < 4 || t[at] > 127) return false;
    for (size_t i = at; i < end; ++i) {
      if (t[i] < 4 || (t[i] >= 0x80 && t[i] <= 0x9F)) return false;
    }
    return true;
  };
  std::vector<size_t> entriesPerLanguage;
  for (const Language& language : languages()) {
    const std::vector<uint8_t>& t = *language.instruments;
    ASSERT_GE(t.size(), 3u);
    size_t at = 0, entries = 0;
    int group = 1;
    while (at < t.size() && t[at] != 0) {
      int names = 0;
      while (at < t.size() && t[at] >= 4) {
        const size_t end = std::find(t.begin() + long(at), t.end(), uint8_t(0)) - t.begin();
        ASSERT_LT(end, t.size()) << at;
        EXPECT_TRUE(isName(t, at, end)) << at;
        at = end + 1;
        ++names;
      }
      ASSERT_GE(names, 2) << "entry " << entries << " needs a name and an abbreviation";
      ASSERT_LT(at + 1, t.size());
      ASSERT_EQ(t[at], 1) << at;
      ASSERT_EQ(t[at + 1], group) << at;
      at += 2;
      ++entries;
      ASSERT_LT(at, t.size());
      if (t[at] == 3) {
        ASSERT_LT(at + 1, t.size());
        ASSERT_EQ(t[at + 1], group + 1) << at;
        ++group;
        at += 2;
      }
    }
    EXPECT_EQ(group, kInstrumentGroups);
    EXPECT_EQ(at, t.size() - 1) << "one 0 ends the table, nothing after it";
    entriesPerLanguage.push_back(entries);

    // Nine group names, each a name of its own ended by 0.
    const std::vector<uint8_t>& g = *language.groups;
    size_t from = 0;
    for (int k = 0; k < kInstrumentGroups; ++k) {
      const size_t end = std::find(g.begin() + long(from), g.end(), uint8_t(0)) - g.begin();
      ASSERT_LT(end, g.size());
      EXPECT_TRUE(isName(g, from, end)) << k;
      from = end + 1;
    }
    EXPECT_EQ(from, g.size());
  }
  EXPECT_EQ(entriesPerLanguage, std::vector<size_t>(3, entriesPerLanguage[0]));
  const auto groupsOf = [](const std::vector<uint8_t>& table) { return catalogueGroups(table); };
  EXPECT_EQ(groupsOf(g_InstrumentTables.insttypetext),
            (std::vector<std::u16string>{u"Keyboards", u"Strings", u"Woodwind", u"Brass", u"Voices",
                                         u"Plucked strings", u"Tuned percussion", u"Drums and percussion",
                                         u"Other instruments"}));
}

TEST_F(InstrumentTablesTest, NineGroupsInEveryLanguage) {
  const auto english = catalogueInstruments(g_InstrumentTables.instrtext);
  for (const Language& language : languages()) {
    const auto groups = catalogueGroups(*language.groups);
    ASSERT_EQ(groups.size(), size_t(kInstrumentGroups));
    for (const auto& name : groups) EXPECT_FALSE(name.empty());
    // Exactly nine names, nothing after them.
    EXPECT_EQ(std::count(language.groups->begin(), language.groups->end(), 0), kInstrumentGroups);
    EXPECT_EQ(language.groups->back(), 0);

    const auto instruments = catalogueInstruments(*language.instruments);
    ASSERT_EQ(instruments.size(), english.size());
    for (size_t k = 0; k < instruments.size(); ++k) EXPECT_EQ(instruments[k].group, english[k].group) << k;
    for (int g = 0; g < kInstrumentGroups; ++g) {
      EXPECT_FALSE(catalogueGroupInstruments(*language.instruments, g).empty()) << g;
    }
  }
  EXPECT_EQ(catalogueGroups(g_InstrumentTables.insttypetextD)[2], u"Holzbl\u00E4ser");
  EXPECT_EQ(std::u16string(catalogueGroupInstruments(g_InstrumentTables.instrtextI, 1)[0].name), u"Violino");
  const auto brass = catalogueGroupInstruments(g_InstrumentTables.instrtext, 3);
  ASSERT_FALSE(brass.empty());
  EXPECT_EQ(brass[0].name, u"Horn");
  EXPECT_EQ(brass[0].alternatives, (std::vector<std::u16string>{u"Hn.", u"French Horn"}));
}

TEST_F(InstrumentTablesTest, LanguagesOfTheCatalogue) {
  EXPECT_EQ(&groupTableOf(kInstLangDefault), &g_InstrumentTables.insttypetext);
  EXPECT_EQ(&groupTableOf(kInstLangGerman), &g_InstrumentTables.insttypetextD);
  EXPECT_EQ(&instrumentTableOf(kInstLangItalian), &g_InstrumentTables.instrtextI);
  EXPECT_EQ(&instrumentTableOf(7), &g_InstrumentTables.instrtext);
}

TEST_F(InstrumentTablesTest, EveryNameTranslatesToTheEnglishNameOfItsRow) {
  const auto english = catalogueInstruments(g_InstrumentTables.instrtext);
  for (const Language& language : languages()) {
    const auto instruments = catalogueInstruments(*language.instruments);
    for (size_t k = 0; k < instruments.size(); ++k) {
      char16_t name[kStaveNameUnits];
      const std::u16string& shown = instruments[k].name;
      std::copy(shown.begin(), shown.end(), name);
      name[shown.size()] = 0;
      EXPECT_EQ(translateInstrumentToEnglish(name, kStaveNameUnits), 1);
      EXPECT_EQ(std::u16string(name), english[k].name) << k;
    }
  }
}

TEST_F(InstrumentTablesTest, EveryEnglishNameIsInTheInstrumentFile) {
  // The names of "General MIDI.txt" (Latin 1 text, compared ignoring case).
  std::ifstream in(kResources / "General MIDI.txt", std::ios::binary);
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("//", 0) == 0) continue;
    size_t at = 0;
    while ((at = line.find('"', at)) != std::string::npos) {
      const size_t close = line.find('"', at + 1);
      if (close == std::string::npos) break;
      names.insert(lowerAscii(line.substr(at + 1, close - at - 1)));
      at = close + 1;
    }
  }
  for (const std::string& name : instrumentNamesForTranslation(g_InstrumentTables.instrtext)) {
    EXPECT_TRUE(names.count(lowerAscii(name))) << name;
  }
}

// Every name of "General MIDI.txt" (a kit name on a stave of that many lines, a program name on a
// stave no kit line is for) leads back to its own line, translation through the instrument tables
// included: a catalogue name that begins a longer instrument name must not take it over.
TEST_F(InstrumentTablesTest, EveryInstrumentFileNameLeadsToItsOwnLine) {
  // Names whose translation goes to another line, with the line it goes to.
  const std::map<std::string, int> accepted = {
      {"Bright Acoustic Piano", 1},    // an acoustic piano still
      {"Saloon Piano", 1},             // an acoustic piano still
      {"Electric Piano 2", 5},         // the same instrument, the second sound of it
      {"Tango Accordion", 22},         // an accordion
      {"Electric Guitar (jazz)", 28},  // the electric guitar; jazz is a way of playing it
      {"Electric Guitar (muted)", 28}, // the electric guitar; muting is a way of playing it
      {"Guitar harmonics", 25},        // a guitar playing harmonics
      {"Guitar Fret Noise", 25},       // a sound effect of the guitar; no stave is named so
      {"Electric Bass (pick)", 34},    // the electric bass played with a pick
      {"Slap Bass 2", 37},             // the slap bass, the second sound of it
      {"Synth Bass 2", 39},            // the synth bass, the second sound of it
      {"Basses", 53},                  // as a stave name, the bass voices of a choir
      {"Tremolo Strings", 49},         // the string section; tremolo is a way of playing
      {"Pizzicato Strings", 49},       // the string section; pizzicato is a way of playing
      {"Slow Strings", 49},            // the string section
      {"Muted Trumpet", 57},           // a trumpet; the mute is marked in the music
      {"Lead 6 (voice)", 54},          // a synthesizer sound name, not a stave name: the voice
      {"Pad 4 (choir)", 53},           // a synthesizer sound name, not a stave name: the choir
      {"Lead 8 (bass + lead)", 53},    // a synthesizer sound name no stave carries
      {"E. Bass", 53},                 // the abbreviation begins with a word no longer name begins
  };
  std::ifstream in(kResources / "General MIDI.txt", std::ios::binary);
  ASSERT_TRUE(in);
  std::string line;
  int checked = 0;
  std::set<std::string> seen;
  while (std::getline(in, line)) {
    if (line.rfind("//", 0) == 0 || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const int number = std::stoi(line);
    StaveNumLines[2] = number > kPercussionKitBase ? number - kPercussionKitBase : 0;
    size_t at = 0;
    while ((at = line.find('"', at)) != std::string::npos) {
      const size_t close = line.find('"', at + 1);
      if (close == std::string::npos) break;
      const std::string name = line.substr(at + 1, close - at - 1);
      at = close + 1;
      const auto found = accepted.find(name);
      const int expected = found == accepted.end() ? number : found->second;
      if (found != accepted.end()) seen.insert(name);
      EXPECT_EQ(getMIDIProgram(latin1(name).c_str(), nullptr, 2, nullptr, nullptr, nullptr), expected) << name;
      ++checked;
    }
  }
  StaveNumLines[2] = 0;
  EXPECT_GT(checked, 300);
  EXPECT_EQ(seen.size(), accepted.size()) << "an accepted name is no longer in the file";
}

TEST_F(InstrumentTablesTest, AbbreviationsOfStaveNames) {
  EXPECT_EQ(std::u16string(instAbbr(u"Violin 2")), u"Vln. 2");
  EXPECT_EQ(std::u16string(instAbbr(u"Klarinette in B")), u"Klar. in B");
  EXPECT_EQ(std::u16string(instAbbr(u"Corno inglese")), u"C. ingl.");
}

TEST(InstrumentTablesLoadTest, MissingFileLeavesTheTablesAlone) {
  const fs::path folder = testenv::MakeTempFolder("tables");
  for (const char* name : {"insttypetext", "instrtext", "insttypetextD"}) {
    fs::copy_file(kResources / name, folder / name);
  }
  host::SetResourcesFolder(folder);
  testenv::InstrumentTablesGuard tables;
  testenv::InstrumentTablesGuard::Clear();
  std::u16string missing;
  EXPECT_FALSE(LoadInstrumentTables(&missing));
  EXPECT_EQ(missing, u"instrtextD");
  EXPECT_TRUE(g_InstrumentTables.instrtext.empty());
  EXPECT_TRUE(instrtext.empty());

  fs::copy_file(kResources / "instrtextD", folder / "instrtextD");
  fs::copy_file(kResources / "insttypetextI", folder / "insttypetextI");
  fs::copy_file(kResources / "instrtextI", folder / "instrtextI");
  EXPECT_TRUE(LoadInstrumentTables(&missing));
  EXPECT_FALSE(instrtextI.empty());
  host::SetResourcesFolder({});
}

// The catalogue walk on tables cut short or with a code 2 entry.
TEST(CatalogueWalkTest, CodesAndShortTables) {
  const std::vector<uint8_t> table = {'O', 'b', 'o', 'e', 0, 'O', 'b', '.', 0, 1, 1,      3, 2,
                                      'H', 'o', 'r', 'n', 0, 'H', 'n', '.', 0, 'C', 'o', 'r', 0,
                                      1,   2,   2,   2,   'T', 'u', 'b', 'a', 0, 'T', 'b', '.', 0, 1, 2, 0};
  const auto instruments = catalogueInstruments(table);
  ASSERT_EQ(instruments.size(), 3u);
  EXPECT_EQ(instruments[1].name, u"Horn");
  EXPECT_EQ(instruments[1].alternatives, (std::vector<std::u16string>{u"Hn.", u"Cor"}));
  EXPECT_EQ(instruments[1].group, 1);
  EXPECT_EQ(instruments[2].name, u"Tuba");
  EXPECT_EQ(instruments[2].group, 1);
  // The translation and the abbreviations step over the code 2 entry the same way.
  EXPECT_EQ(instrumentNamesForTranslation(table), (std::vector<std::string>{"Oboe", "Horn", "Tuba"}));
  EXPECT_EQ(parseInstrumentTextTable(table.data(), table.size()).size(), 3u);
  for (size_t cut = 0; cut < table.size(); ++cut) {
    EXPECT_LE(catalogueInstruments(std::vector<uint8_t>(table.begin(), table.begin() + long(cut))).size(), 3u);
  }
  EXPECT_TRUE(catalogueGroups({'A', 0, 'B'}).size() == 1);
}

}  // namespace
