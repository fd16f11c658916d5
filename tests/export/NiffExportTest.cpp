// The NIFF export on hand-made stave channels: the parts and the string table, the page, system
// and staff frame with its places and sizes, empty staves and systems, page texts, the notation
// chunks of the writer, the file's bytes read back, failures and damaged channels, and
// optexport's NIFF output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Code/FileExporting/KTReaderIndexer.h"
#include "Code/FileExporting/NiffExport.h"
#include "Code/FileExporting/NiffRifxSink.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "host/resources/HostResources.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/AlertRecorder.h"
#include "support/ChannelFixture.h"
#include "support/InstrumentTablesGuard.h"
#include "support/NiffRifxReader.h"
#include "support/RecordingChunkSink.h"
#include "support/TestEnv.h"

extern char** environ;

namespace fs = std::filesystem;
using chanfix::Head;
using chanfix::Note;
using Lines = std::vector<std::string>;

namespace {

// The same folder serves the in-process export through SetUp and the optexport run through its
// --resources argument, so both work from the same resource files.
const fs::path kResources = fs::path(KANTELO_SOURCE_DIR) / "Resources";

// Binary mode keeps every byte as stored, which the byte comparisons below depend on. A file that
// cannot be opened gives an empty string, not a failure.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of `all` from the first that equals `from` up to (not including) the next that
// equals `to`, or to the end.
Lines Between(const Lines& all, const std::string& from, const std::string& to, int occurrence = 0) {
  Lines out;
  bool in = false;
  for (const std::string& line : all) {
    // The counter drops only on a line equal to `from` while no section is open. With occurrence 1
    // the first match compares 1 with 0 and is passed over, and the second compares 0 with 0 and
    // opens the section.
    if (!in && line == from && occurrence-- == 0) {
      in = true;
      continue;
    }
    if (in && line == to) break;
    if (in) out.push_back(line);
  }
  return out;
}

// The lines of the staff lists, one vector per "StartStaff" ... "EndStaff".
std::vector<Lines> Staves(const Lines& all) {
  std::vector<Lines> staves;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] != "StartStaff") continue;
    Lines staff;
    // The inner loop moves the outer index: it starts one past "StartStaff" and stops on
    // "EndStaff", which the outer ++i then steps over. A list with no "EndStaff" runs to the end
    // and is still kept. Staff lists are taken not to nest.
    for (++i; i < all.size() && all[i] != "EndStaff"; ++i) staff.push_back(all[i]);
    staves.push_back(staff);
  }
  return staves;
}

// Keeps the lines that begin with one of the prefixes, in the order of `all` and not that of the
// prefixes, so the tests can compare the sequence of chunks.
Lines Only(const Lines& all, const std::vector<std::string>& prefixes) {
  Lines kept;
  for (const std::string& line : all) {
    for (const std::string& p : prefixes) {
      // A prefix has to end at a space or at the end of the line, so it matches whole words. A
      // prefix may hold a space itself: "TimeSlice 1" takes "TimeSlice 1 1/1" and leaves
      // "TimeSlice 2 1/2".
      if (line.compare(0, p.size(), p) == 0 && (line.size() == p.size() || line[p.size()] == ' ')) {
        kept.push_back(line);
        // A line that fits two prefixes is still kept once.
        break;
      }
    }
  }
  return kept;
}

int Count(const Lines& all, const std::string& line) { return int(std::count(all.begin(), all.end(), line)); }

// The byte offset of the first string `text` in the string table the lines record.
int OffsetOf(const Lines& all, const std::string& text) {
  int offset = 0;
  for (const std::string& line : Only(all, {"String"})) {
    if (line.substr(7) == text) return offset;
    // Seven characters are the word "String" and its space, and the extra one is the zero that
    // ends each string in the table. "String Violin" has 13 characters, so it moves the offset by
    // 13 - 7 + 1 = 7.
    offset += int(line.size()) - 7 + 1;
  }
  // The failure is not fatal: the test goes on with -1, which then shows up in the comparison as
  // well.
  ADD_FAILURE() << "no string " << text;
  return -1;
}

// The score lives in globals such as g_Document, openScan and the Stave tables, so a test first
// installs a score and then exports it, by Record() for the sink calls or by Export() for a real
// file. Values a test sets in those globals itself go in after Install or OneStaff, which write
// over the stave names and line counts.
class NiffExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(kResources);
    g_Document.clear();
    folder_ = testenv::MakeTempFolder("niff");
    // The tests of saving read these two names afterwards, filled after a good save and
    // NIFFileChecked still empty after a failed one, so nothing may be left from an earlier test.
    NIFFileChecked[0] = 0;
    niffPath[0] = 0;
    testenv::InstrumentTablesGuard::Clear();
    // In units of 0.2 mm this is 210 x 297 mm, an A4 page, which the export gives as 827 x 1169
    // hundredths of an inch.
    openScan.pageWidth = 1050;
    openScan.pageHeight = 1485;
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = 0;
    openScan.pageWidth = openScan.pageHeight = 0;
    host::SetResourcesFolder({});
  }

  // The channels as the open score: staves of 5 lines unless `lines` says otherwise, named
  // after `names` ("Piano" when not given).
  void Install(const chanfix::Score& score, std::vector<int> lines = {}, std::vector<std::u16string> names = {}) {
    // Each channel's memory is grown to the size of its bytes before they are copied in, and
    // manuscriptPtr is set to the same size. An empty channel is skipped. The ASSERT leaves only
    // this lambda, so the rest of Install still runs after a failure.
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    // The count includes channel 0, which holds the page texts and has no stave of its own. Staves
    // therefore start at 1, and stave c takes entry c - 1 of `lines` and `names`.
    openScan.scoreStaves = score.channelCount();
    for (int c = 1; c < score.channelCount(); ++c) {
      StaveNumLines[c] = size_t(c - 1) < lines.size() ? lines[size_t(c - 1)] : 5;
      // Six lines stand for tablature here, so a test asks for a tablature staff by giving 6 in
      // `lines`.
      TabStave[c] = StaveNumLines[c] == 6;
      const std::u16string name = size_t(c - 1) < names.size() ? names[size_t(c - 1)] : u"Piano";
      std::copy(name.begin(), name.end(), StaveInstrument[c]);
      // std::copy brings no terminator. Without this zero a short name would keep the tail of a
      // longer one left in the table.
      StaveInstrument[c][name.size()] = 0;
    }
  }

  // What the export hands its sink, without a file.
  static Lines Record() {
    // The sink has to exist before the output calls, since they are not handed one and write to
    // whichever sink is current. The preparation comes before both output steps because they use
    // the indexer and string table it is given to fill: the parts and text chunks name strings by
    // their offsets in that table.
    testenv::RecordingChunkSink sink;
    CKTReaderIndexer indexer;
    CNiffStringTable table;
    FileExporting::PrepareToOutputNiffFile(indexer, table);
    FileExporting::OutputNiffSetupSection(nullptr, table);
    FileExporting::OutputNiffNotation(indexer, table);
    return sink.Lines();
  }

  // Returns the string by value. Callers use c_str() on the temporary inside the call itself,
  // where it is still alive; a pointer kept beyond that statement would dangle.
  static std::u16string ProgramPath(const fs::path& p) {
    char16_t out[1024];
    Filename_PosixToSemiPosix(p.string().c_str(), out, 1024);
    return out;
  }

  // Exports the open score as a file and walks it back; the walk must succeed.
  testenv::NiffWalk Export(const std::string& leaf = "out.nif") {
    const fs::path file = folder_ / leaf;
    // EXPECT is used because ASSERT cannot return from a function that gives back a value. A
    // failed export therefore still returns its walk, and callers check walk.ok() again before
    // they index into the lines.
    EXPECT_TRUE(FileExporting::SaveNIFFFile(ProgramPath(file).c_str()));
    testenv::NiffWalk walk = testenv::WalkNiffFile(file.string());
    EXPECT_TRUE(walk.ok()) << walk.error;
    return walk;
  }

  // One staff of 4/4 in the treble clef: `body`, then end of system, page and score.
  template <typename Body>
  void OneStaff(Body body, int lines = 5) {
    // Channel 0 is finished empty and channel 1 is the staff. The clef and 4/4 are already written
    // when `body` runs, so a body that calls time() adds a second signature, and a body has to add
    // its own barlines.
    chanfix::Score score(2);
    score[0].finish();
    score[1].clef(chanfix::kTreble).time(4, 4);
    body(score[1]);
    score[1].endSystem().finish();
    Install(score, {lines});
  }

  fs::path folder_;
  HookGuard hooks_;
  // Tests that export several times clear the recorder before each export, because they check for
  // exactly one alert or for none.
  testenv::AlertRecorder alerts_;
  testenv::InstrumentTablesGuard tables_;
};

// ---- the chunk sink's file ----

TEST_F(NiffExportTest, TheSinkWritesWhatTheReaderReadsBack) {
  // One list of calls is run twice, first into a file through CNiffRifxSink and then into the
  // recorder. The file, walked back, has to give the same lines as the recorder.
  const fs::path file = folder_ / "calls.nif";
  std::FILE* stream = std::fopen(file.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  auto calls = [](std::FILE* to) {
    NiffApi_WriteSetupSection(to);
    NiffApi_WritePartDescription(0, 0, 7, -2);
    CNiffStringTable table;
    // Seven elements hold the six letters and the closing zero.
    table.Add(new CNiffString(new char16_t[7]{u'V', u'i', u'o', u'l', u'i', u'n', 0}, 0));
    // The table made for the writer is separate from `table` and is released by DeleteStringTable,
    // after the string section has been written from it.
    NiffSdkStringTable sdk = table.CreateSdkStringTable();
    NiffApi_WriteStringSection(sdk);
    CNiffStringTable::DeleteStringTable(sdk);
    NiffApi_BeginNewPage();
    NiffApi_WriteTagsSize(827, 1169);
    NiffApi_BeginNewSystem();
    // The negative value checks that a signed placement survives the trip through the file.
    NiffApi_WriteTagAbsPlacement(79, -236);
    NiffApi_BeginNewStaff(0, 6, true);
    NiffApi_WriteClef(1, 2, 0);
    NiffApi_WriteKeySig(-3);
    NiffApi_WriteTimeSig(RATIONAL(FileExporting::CTimeSig(3, 4, false)));
    NiffApi_WriteTagInvisible();
    NiffApi_WriteEventTimeSlice(RATIONAL(CBeatCounter(1, 8)));
    NiffApi_WriteNoteStem();
    NiffApi_WriteTagVoiceID(1);
    NiffApi_WriteTagStemDirection(false);
    NiffApi_WriteTagGraceNote();
    NiffApi_WriteBeam(0, 2);
    NiffApi_WriteTagMultiNodeSymbolTags(3, 2);
    NiffApi_WriteTuplet();
    NiffApi_WriteTagTupletDescription(RATIONAL(CBeatCounter(3, 8)), RATIONAL(CBeatCounter(2, 8)), 1);
    NiffApi_WriteNotehead(4, RATIONAL(CBeatCounter(1, 8)), -3);
    NiffApi_WriteTagSmallSize();
    NiffApi_WriteTabFretNumber(12, 3);
    NiffApi_WriteAccidental(4);
    NiffApi_WriteAugmentationDot();
    NiffApi_WriteTie();
    NiffApi_WriteTagTieDirection(2);
    NiffApi_WriteSlur();
    NiffApi_WriteHairpin(2);
    NiffApi_WriteArticulationMark(3);
    NiffApi_WriteRest(5, RATIONAL(CBeatCounter(1, 8)));
    NiffApi_WriteText(0);
    NiffApi_WriteTagAnchorOverride(kNiffChunkPageHeader);
    NiffApi_WriteLyric(0, 1);
    NiffApi_WriteDynamic(6);
    NiffApi_WriteGuitarGrid(5, 6, 0);
    NiffApi_WriteGuitarChordSymbol(0);
    NiffApi_WriteBarline(RATIONAL(CBeatCounter(3, 4)), true, true, true, true, 2);
    // Lists close in the reverse of the order they were opened in: staff, system, page, then the
    // file.
    NiffApi_EndStaff();
    NiffApi_EndSystem();
    NiffApi_EndPage();
    NiffApi_EndNiffFile();
  };
  {
    CNiffRifxSink sink;
    // The earlier sink is put back before the recorder is made, so the second run does not go into
    // the file sink, which is gone after this block.
    CNiffChunkSink* previous = NiffApi_SetChunkSink(&sink);
    calls(stream);
    NiffApi_SetChunkSink(previous);
    EXPECT_EQ(sink.GetError(), rifxio_ok);
  }
  // Closing flushes what is still buffered. The file is read below by name, so it has to be
  // complete by then.
  std::fclose(stream);
  testenv::RecordingChunkSink recorder;
  calls(nullptr);
  const testenv::NiffWalk walk = testenv::WalkNiffFile(file.string());
  ASSERT_TRUE(walk.ok()) << walk.error;
  EXPECT_EQ(walk.lines, recorder.Lines());
  // The chunk length table holds the 73 entries, 584 bytes; nnfo its 14.
  EXPECT_EQ(walk.lengths.size(), 73u);
  for (const NiffChunkLength& entry : kNiffChunkLengths) EXPECT_EQ(walk.lengths.at(entry.id), entry.length) << entry.id;
  const std::string bytes = ReadFile(file);
  const size_t clt = bytes.find("clt ");
  ASSERT_NE(clt, std::string::npos);
  // Lengths are stored with the high byte first: 73 entries of 8 bytes are 584, or 0x0248. The
  // explicit size 4 is needed because the literal begins with zero bytes.
  EXPECT_EQ(bytes.substr(clt + 4, 4), std::string("\0\0\x02\x48", 4));
  // The search starts after the id, the length field and the 584 bytes of the table, 4 + 4 + 584
  // from "clt ", so an "nnfo" id listed inside the table cannot be taken for the chunk itself.
  const size_t nnfo = bytes.find("nnfo", clt + 8 + 584);
  // The literal is split after \x0e because a hex escape takes every hex digit that follows, and
  // "6b" would be read into it. The 18 bytes are the 4 of the length and the 14 of the body.
  EXPECT_EQ(bytes.substr(nnfo + 4, 18), std::string("\0\0\0\x0e" "6b\0\0\0\0\0\0\x02\x01\0\x64\xff\xff", 18));
}

// ---- parts and strings ----

TEST_F(NiffExportTest, PartsNumberTheStavesAndTheirNamesLeadTheStringTable) {
  chanfix::Score score(4);
  score[0].finish();
  for (int c = 1; c <= 3; ++c) {
    score[c].clef(chanfix::kTreble).time(4, 4).note(Note(chanfix::kWhole, {Head{4}})).bar();
    // "p." stands on the first and third staves on purpose: equal texts are not merged, so the
    // table gets an entry for each use.
    score[c].noteText(chanfix::kExpression, 0, 5, c == 2 ? u"dolce" : u"p.");
    score[c].note(Note(chanfix::kWhole, {Head{4}})).bar().endSystem().finish();
  }
  // The names try the conversion to one byte per character: "ö" becomes F6, and the character
  // outside the basic plane, two char16_t units here, becomes a single "?".
  Install(score, {}, {u"Violin", u"Flöte", u"Viola \U0001D11E"});
  const Lines lines = Record();
  const Lines parts = Only(lines, {"Part"});
  ASSERT_EQ(parts.size(), 3u);
  Lines strings;
  for (const std::string& s : Only(lines, {"String"})) strings.push_back(s.substr(7));
  ASSERT_EQ(strings.size(), 6u + 3u);  // three names, three abbreviations, three texts
  // Names sit at the even places and their abbreviations at the odd ones, with the texts following
  // from place 6 in staff order.
  EXPECT_EQ(strings[0], "Violin");
  EXPECT_EQ(strings[2], "Fl\xF6te");
  EXPECT_EQ(strings[4], "Viola ?");
  EXPECT_EQ(std::vector<std::string>(strings.begin() + 6, strings.end()), Lines({"p.", "dolce", "p."}));
  // Each part names its name and abbreviation by their byte offsets in the table.
  std::vector<int> offsets;
  // Each string takes its bytes and a closing zero. "Violin" starts at 0 and takes 7 bytes, so its
  // abbreviation starts at 7.
  int next = 0;
  for (const std::string& s : strings) {
    offsets.push_back(next);
    next += int(s.size()) + 1;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(parts[size_t(i)], "Part " + std::to_string(i) + " " + std::to_string(offsets[size_t(2 * i)]) + " " +
                                    std::to_string(offsets[size_t(2 * i + 1)]) + " 1 -1 -1 0");
  }
  // Each text chunk names its own string.
  EXPECT_EQ(Only(lines, {"Text"}),
            Lines({"Text " + std::to_string(offsets[6]), "Text " + std::to_string(offsets[7]),
                   "Text " + std::to_string(offsets[8])}));
}

TEST_F(NiffExportTest, EveryOffsetInTheFilePointsAtTheStartOfItsString) {
  chanfix::Score score(3);
  // Converted strings differ in length from their sources: this title is 9 char16_t units but 8
  // bytes in the file. Offsets counted from the unconverted text would put every later string in
  // the wrong place.
  score[0].pageText(chanfix::kTitle, 400, 60, u"Élégie \U0001D11E").finish();
  for (int c = 1; c <= 2; ++c) {
    score[c].clef(chanfix::kTreble).time(4, 4).note(Note(chanfix::kWhole, {Head{4}}));
    score[c].noteText(chanfix::kLyric, 0, -8, u"\U0001D11Eé").noteText(chanfix::kExpression, 0, 5, u"é");
    score[c].bar().endSystem().finish();
  }
  Install(score, {}, {u"Flöte", u"é"});
  const testenv::NiffWalk walk = Export();
  ASSERT_TRUE(walk.ok()) << walk.error;
  Lines parts = Only(walk.lines, {"Part"});
  ASSERT_EQ(parts.size(), 2u);
  // Word 0 is the chunk's name, so field 2 of a "Part" line is the offset of the part's name and
  // field 1 of a "Text" or "Lyric" line is the offset of its string.
  auto field = [](const std::string& line, int n) {
    std::istringstream in(line);
    std::string word;
    for (int i = 0; i <= n; ++i) in >> word;
    return std::stoi(word);
  };
  EXPECT_EQ(walk.StringAt(field(parts[0], 2)), "Fl\xF6te");
  EXPECT_EQ(walk.StringAt(field(parts[1], 2)), "\xE9");
  EXPECT_EQ(walk.StringAt(field(Only(walk.lines, {"Text"})[0], 1)), "\xC9l\xE9gie ?");
  const Lines lyrics = Only(walk.lines, {"Lyric"});
  ASSERT_EQ(lyrics.size(), 2u);
  for (const std::string& l : lyrics) EXPECT_EQ(walk.StringAt(field(l, 1)), "?\xE9");
  // The page title comes first, in the first staff, followed by one expression text from each
  // staff.
  const Lines texts = Only(walk.lines, {"Text"});
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(walk.StringAt(field(texts[1], 1)), "\xE9");
  EXPECT_EQ(walk.StringAt(field(texts[2], 1)), "\xE9");
}

TEST_F(NiffExportTest, AnInstrumentOutsideTheMidiTableIsNotTransposed) {
  // The horn, written a fifth above its sound and so -7 semitones, shows that the field is filled
  // at all. Without it, a zero for the unknown name would prove little.
  struct Case {
    std::u16string name;
    int transpose;
  } cases[] = {{u"Zither of the moon", 0}, {u"French Horn", -7}};
  for (const Case& c : cases) {
    OneStaff([](chanfix::Channel& s) { s.note(Note(chanfix::kWhole, {Head{4}})).bar(); });
    // OneStaff has just installed the stave as "Piano", so the name of the case goes in after it
    // and before Record() reads it.
    std::copy(c.name.begin(), c.name.end(), StaveInstrument[1]);
    StaveInstrument[1][c.name.size()] = 0;
    const Lines parts = Only(Record(), {"Part"});
    ASSERT_EQ(parts.size(), 1u);
    // The transposition is the last field of the part line.
    EXPECT_EQ(parts[0].substr(parts[0].rfind(' ') + 1), std::to_string(c.transpose));
  }
}

// ---- the frame ----

TEST_F(NiffExportTest, PagesSystemsAndStavesArePlacedInHundredthsOfAnInch) {
  chanfix::Score score(3);
  score[0].finish();
  score[1].staffPosition(100, 300).clef(chanfix::kTreble).time(4, 4).note(Note(chanfix::kWhole, {Head{4}})).bar();
  score[1].endSystem().finish();
  score[2].staffPosition(100, 500).clef(chanfix::kBass).time(4, 4).note(Note(chanfix::kWhole, {Head{4}})).bar();
  score[2].endSystem().finish();
  Install(score);
  // A unit of 0.2 mm is 1/1.27 of a hundredth of an inch. The width 900 gives 708.7, so 709, and
  // the size 40 gives 31.5 (31.496), so 31.
  StaveWidth = 900;
  StaveSize = 40;
  // The same stave size then gives the second staff a height of 20 where the first has 31.
  SmallStave[2] = true;
  const Lines lines = Record();
  // page 1050 x 1485 units of 0.2 mm; the system at its first staff; staves from the system
  EXPECT_EQ(Between(lines, "StartPage", "StartSystem"), Lines({"PageHeader", "Width 827", "Height 1169"}));
  // The first staff stands at 100, 300, which gives 78.7 and 236.2. The second staff, checked
  // below, lies 500 - 300 = 200 units lower, which gives 157.
  EXPECT_EQ(Between(lines, "StartSystem", "StartStaff"), Lines({"SystemHeader", "AbsPlacement 79 236"}));
  const std::vector<Lines> staves = Staves(lines);
  ASSERT_EQ(staves.size(), 2u);
  EXPECT_EQ(Lines(staves[0].begin(), staves[0].begin() + 6),
            Lines({"StaffHeader", "PartId 0", "StaffLines 5", "AbsPlacement 0 0", "Width 709", "Height 31"}));
  EXPECT_EQ(Lines(staves[1].begin(), staves[1].begin() + 6),
            Lines({"StaffHeader", "PartId 1", "StaffLines 5", "AbsPlacement 0 157", "Width 709", "Height 20"}));
}

TEST_F(NiffExportTest, AnEmptyStaffGetsWholeBarRestsAtTheStaffAboveIt) {
  chanfix::Score score(4);
  score[0].finish();
  score[1].staffPosition(100, 300).clef(chanfix::kTreble).time(3, 4);
  // A dotted half fills a bar of 3/4. This staff has two bars and the third staff one, so the
  // empty staff between them has to follow this one and get two.
  score[1].note(Note(chanfix::kHalf, {Head{4}}).dot()).bar().note(Note(chanfix::kHalf, {Head{4}}).dot()).bar();
  score[1].endSystem().finish();
  score[2].staffPosition(100, 500).endSystem().finish();  // nothing in this system
  score[3].staffPosition(100, 700).clef(chanfix::kBass).time(3, 4).note(Note(chanfix::kHalf, {Head{2}}).dot()).bar();
  score[3].endSystem().finish();
  // The empty staff has six lines, which puts a "TabStaff" line into its header and moves its
  // placement one line further down than in the other staves.
  Install(score, {5, 6, 5});
  const std::vector<Lines> staves = Staves(Record());
  ASSERT_EQ(staves.size(), 3u);
  const Lines& empty = staves[1];
  // the staff above's place (the system's own), its tablature tag, and per bar of the longest
  // staff a whole-bar rest and a plain barline
  EXPECT_EQ(Lines(empty.begin(), empty.begin() + 5),
            Lines({"StaffHeader", "PartId 1", "StaffLines 6", "TabStaff", "AbsPlacement 0 0"}));
  // The rest has the whole-note type 2, the same as a whole notehead, while its length is that of
  // the bar, 3/4.
  EXPECT_EQ(Only(empty, {"Rest", "Barline", "Notehead", "Stem"}),
            Lines({"Rest 2 0 3/4", "Barline 1 1 1", "Rest 2 0 3/4", "Barline 1 1 1"}));
  // The third staff keeps its own place, 400 units below the system's.
  EXPECT_EQ(staves[2][3], "AbsPlacement 0 315");
  // A staff shorter than the longest is padded by the reader, not given empty bars.
  EXPECT_EQ(Count(Only(staves[2], {"Barline"}), "Barline 1 1 1"), 1);
}

TEST_F(NiffExportTest, EmptySystemsAreLeftOutAndAPageOfThemKeepsItsHeader) {
  chanfix::Score score(3);
  // The page end has to be in every channel, this one included, so that they agree on where page 2
  // starts.
  score[0].endPage().finish();
  // page 1: an empty system, then one with music; page 2: one empty system
  for (int c = 1; c <= 2; ++c) {
    score[c].endSystem();
    score[c].clef(chanfix::kTreble).time(4, 4).note(Note(chanfix::kWhole, {Head{4}})).bar().endSystem();
    score[c].endPage().endSystem().finish();
  }
  Install(score);
  const Lines lines = Record();
  EXPECT_EQ(Count(lines, "StartPage"), 2);
  EXPECT_EQ(Count(lines, "StartSystem"), 1);
  EXPECT_EQ(Count(lines, "StartStaff"), 2);
  // Occurrence 1 is the second page. Its lines hold the header and no "StartSystem".
  EXPECT_EQ(Between(lines, "StartPage", "EndPage", 1), Lines({"PageHeader", "Width 827", "Height 1169"}));
}

TEST_F(NiffExportTest, PageTextsGoOnceIntoTheFirstStaffWithMusic) {
  chanfix::Score score(3);
  score[0].pageText(chanfix::kTitle, 500, 80, u"Sonata").pageText(chanfix::kComposer, 900, 120, u"Anon");
  score[0].endSystem().endSystem().finish();
  score[1].endSystem();  // the first staff is empty in the first system
  score[1].clef(chanfix::kTreble).time(4, 4).note(Note(chanfix::kWhole, {Head{4}})).bar().endSystem().finish();
  for (int sys = 0; sys < 2; ++sys) {
    score[2].clef(chanfix::kBass).time(4, 4).note(Note(chanfix::kWhole, {Head{2}})).bar().endSystem();
  }
  score[2].finish();
  Install(score);
  const Lines lines = Record();
  const std::vector<Lines> staves = Staves(lines);
  // Two systems of two staves: the staff that is empty in the first system still gets a list, so
  // that system's music staff is at index 1.
  ASSERT_EQ(staves.size(), 4u);
  EXPECT_EQ(Only(staves[0], {"Text"}), Lines{});
  const std::string title = "Text " + std::to_string(OffsetOf(lines, "Sonata"));
  const std::string composer = "Text " + std::to_string(OffsetOf(lines, "Anon"));
  // The anchor follows each text directly, so each of the two has a tag of its own that ties it to
  // the page header.
  EXPECT_EQ(Only(staves[1], {"Text", "Anchor"}), Lines({title, "Anchor pghd", composer, "Anchor pghd"}));
  EXPECT_EQ(Only(staves[2], {"Text"}), Lines{});
  EXPECT_EQ(Only(staves[3], {"Text"}), Lines{});
}

// ---- the notation ----

TEST_F(NiffExportTest, SignaturesBarlinesArticulationsAndAccidentals) {
  // The bodies are plain function pointers, so their lambdas cannot capture. OneStaff has already
  // written 4/4 when a body runs: in the first case 3/4 is the second signature of the bar, and
  // the expected list keeps only the 4/4.
  struct Case {
    const char* what;
    void (*body)(chanfix::Channel&);
    int lines;
    std::vector<std::string> prefixes;
    Lines expected;
  } cases[] = {
      {"a second time signature in a bar",
       [](chanfix::Channel& s) { s.time(3, 4).note(Note(chanfix::kHalf, {Head{4}}).dot()).bar(); }, 5,
       {"TimeSig"}, {"TimeSig 4 4"}},
      {"a hidden key signature",
       [](chanfix::Channel& s) { s.key(2, true).key(-1).note(Note(chanfix::kWhole, {Head{4}})).bar(); }, 5,
       {"KeySig"}, {"KeySig 8"}},
      {"an end repeat",
       [](chanfix::Channel& s) { s.note(Note(chanfix::kWhole, {Head{4}})).bar(chanfix::kEndRepeat); }, 5,
       {"RepeatSign", "Barline", "TimeSlice 1"},
       {"RepeatSign 10 0", "Barline 1 1 1", "Barline 2 1 1", "TimeSlice 1 1/1"}},
      {"articulations 0x005",
       [](chanfix::Channel& s) {
         // Two flags in one value give two articulation chunks, placed after the stem and before
         // the notehead.
         s.note(Note(chanfix::kWhole, {Head{4}}).withArticulations(chanfix::kMarcato | chanfix::kTenuto)).bar();
       },
       5, {"Articulation", "Stem", "Notehead"}, {"Stem", "Articulation 1", "Articulation 3", "Notehead 2 4 1/1"}},
      {"a natural and a sharp, a natural and a flat",
       [](chanfix::Channel& s) {
         // Each of these signs is written as two chunks, the natural (3) ahead of the sharp (4) or
         // the flat (2).
         s.note(Note(chanfix::kHalf, {Head{4, chanfix::kSharp2}})).note(Note(chanfix::kHalf, {Head{4, chanfix::kFlat2}}));
         s.bar();
       },
       5, {"Accidental"}, {"Accidental 3", "Accidental 4", "Accidental 3", "Accidental 2"}},
      {"no accidentals on tablature",
       [](chanfix::Channel& s) { s.note(Note::Tab(chanfix::kWhole, {{1, 0}, {3, 2}})).bar(); }, 6,
       {"Accidental", "TabNumber"}, {"TabNumber 3 4", "TabNumber 1 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneStaff(c.body, c.lines);
    const std::vector<Lines> staves = Staves(Record());
    ASSERT_EQ(staves.size(), 1u);
    EXPECT_EQ(Only(staves[0], c.prefixes), c.expected);
  }
}

TEST_F(NiffExportTest, LyricsFollowTheLastNoteheadVerseZeroFirst) {
  OneStaff([](chanfix::Channel& s) {
    s.note(Note(chanfix::kHalf, {Head{2}, Head{4}}));
    // The lower text is entered first, at -20 against -8, so the verse numbers have to come from
    // the height and not from the order of entry.
    s.noteText(chanfix::kLyric, 0, -20, u"two").noteText(chanfix::kLyric, 0, -8, u"one");
    s.note(Note(chanfix::kHalf, {Head{4}})).bar();
  });
  const Lines lines = Record();
  const std::vector<Lines> staves = Staves(lines);
  ASSERT_EQ(staves.size(), 1u);
  const Lines order = Only(staves[0], {"Notehead", "Lyric", "TimeSlice", "Stem"});
  // the chord's notes highest first, then its lyrics, the higher text ("one") verse 0
  const std::string one = std::to_string(OffsetOf(lines, "one")), two = std::to_string(OffsetOf(lines, "two"));
  // The first kept line is left out. The seven compared run up to the stem of the second chord,
  // which shows that the lyrics come before the next time slice.
  EXPECT_EQ(Lines(order.begin() + 1, order.begin() + 8),
            Lines({"Stem", "Notehead 3 4 1/2", "Notehead 3 2 1/2", "Lyric " + one + " 0", "Lyric " + two + " 1",
                   "TimeSlice 2 1/2", "Stem"}));
}

TEST_F(NiffExportTest, ATieGroupTiesEachNoteToTheSameLineOfTheNextChord) {
  OneStaff([](chanfix::Channel& s) {
    s.tie().note(Note(chanfix::kHalf, {Head{2}, Head{4}})).note(Note(chanfix::kHalf, {Head{2}, Head{4}})).bar();
  });
  const std::vector<Lines> staves = Staves(Record());
  ASSERT_EQ(staves.size(), 1u);
  const Lines order = Only(staves[0], {"Notehead", "Tie", "Id", "Nodes"});
  // each note of the first chord opens a tie of two nodes; the same line of the next chord ends it
  EXPECT_EQ(order, Lines({"Notehead 3 4 1/2", "Tie", "Id 0", "Nodes 2", "Notehead 3 2 1/2", "Tie", "Id 1", "Nodes 2",
                          "Notehead 3 4 1/2", "Tie", "Id 0", "Notehead 3 2 1/2", "Tie", "Id 1"}));
}

// ---- the file ----

TEST_F(NiffExportTest, TheFileReadsBackAsTheSinkCallsOfTheSameExport) {
  chanfix::Score score(3);
  score[0].pageText(chanfix::kTitle, 500, 80, u"Sonata").endSystem().finish();
  score[1].staffPosition(100, 300).clef(chanfix::kTreble).key(-3).time(4, 4);
  // The score mixes many kinds of notation: a beamed triplet, slur, flat, dynamic, lyric, hairpin,
  // small note, guitar chord and tablature. A chunk that loses or gains bytes in the file then
  // shows as a differing line.
  score[1].tuplet(3, 8, 32).note(Note(chanfix::kEighth, {Head{4}}).beamFirst());
  score[1].note(Note(chanfix::kEighth, {Head{5}}).beamNext()).note(Note(chanfix::kEighth, {Head{6}}).beamNext());
  score[1].slur(64).note(Note(chanfix::kQuarter, {Head{4}, Head{6, chanfix::kFlat}}));
  score[1].noteText(chanfix::kDynamic, 0, -4, u"mf").noteText(chanfix::kLyric, 0, -8, u"la");
  score[1].hairpin(true, 10, 5, 200, 5, 30).note(Note(chanfix::kHalf, {Head{2}}).dot().asSmall()).bar();
  score[1].endSystem().finish();
  chanfix::GuitarChordData chord;
  chord.strings = {7, 3, 2, 0, 1, 0};
  score[2].staffPosition(100, 500).clef(chanfix::kTabClef).guitarChord(0, 10, chord);
  score[2].note(Note::Tab(chanfix::kWhole, {{3, 0}, {5, 1}})).bar().endSystem().finish();
  Install(score, {5, 6});
  StaveWidth = 900;
  StaveSize = 40;
  // Both runs work on one installed score, so the two lists also agree only if the first run
  // leaves the score unchanged.
  const Lines recorded = Record();
  const testenv::NiffWalk walk = Export();
  ASSERT_TRUE(walk.ok()) << walk.error;
  EXPECT_EQ(walk.lines, recorded);
  // Two lists that are equal but almost empty would pass the comparison, so this asks for real
  // notes as well.
  EXPECT_GT(Count(recorded, "Stem"), 4);
}

TEST_F(NiffExportTest, ASavedExportIsTypedMarkedAndRemembered) {
  OneStaff([](chanfix::Channel& s) { s.note(Note(chanfix::kWhole, {Head{4}})).bar(); });
  // Being static, the flag can be set by a lambda without captures. It is set to false again below
  // because a static is initialised just once, even if the test is run repeatedly.
  static bool saved = false;
  saved = false;
  hooks_.set(setSaved, [](bool s) { saved = s; });
  const fs::path file = folder_ / "song.nif";
  ASSERT_TRUE(FileExporting::SaveNIFFFile(ProgramPath(file).c_str()));
  EXPECT_TRUE(saved);
  EXPECT_EQ(std::u16string(NIFFileChecked), ProgramPath(file));
  EXPECT_EQ(std::u16string(niffPath), u"song");
  char type[4] = {};
  // The type is kept in an extended attribute, which some file systems do not support. It is
  // compared only when all four bytes could be read.
  if (getxattr(file.c_str(), "user.kantelo.type", type, 4) == 4) {
    EXPECT_EQ(std::string(type, 4), "NIFF");
  }
  // The export is written under this name beside the target, and a finished save leaves nothing
  // there.
  EXPECT_FALSE(fs::exists(folder_ / "song.nif~new"));
  EXPECT_TRUE(alerts_.Shown().empty());
}

// A file writer whose page lists cannot be started.
class PagelessSink : public CNiffRifxSink {
 public:
  // The other calls stay those of the real file writer, so what comes before the first page is
  // written as usual and the failure falls in the middle of the export.
  bool StartPage() override { return false; }
};

TEST_F(NiffExportTest, FailuresReport761AndKeepTheEarlierFile) {
  // The three cases fail at different places: in writing the bytes, in decoding the channel and in
  // opening a list. All of them have to end with the same message and the same state on disc.
  struct Case {
    const char* what;
    bool fullDisc;
    bool badData;
    bool pageFails;
  } cases[] = {{"the disc is full", true, false, false},
               {"bad channel data", false, true, false},
               {"a page cannot be started", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneStaff([&c](chanfix::Channel& s) {
      // a chord of beat type 9 is data no decoder accepts
      s.note(c.badData ? Note(9, {Head{4}}) : Note(chanfix::kWhole, {Head{4}})).bar();
    });
    const fs::path target = folder_ / (std::string(c.fullDisc ? "full" : c.badData ? "bad" : "pageless") + ".nif");
    { std::ofstream(target) << "earlier"; }
    // The new file is written through this link to /dev/full, where Linux answers each write with
    // "no space left". The target itself is not the link, so its earlier content can be checked
    // afterwards.
    if (c.fullDisc) fs::create_symlink("/dev/full", target.string() + "~new");
    hooks_.set(setSaved, [](bool) { ADD_FAILURE() << "marked saved"; });
    alerts_.Clear();
    PagelessSink pageless;
    // The second form of SaveNIFFFile takes the sink to write through, which lets the test put in
    // one that fails.
    const bool ok = c.pageFails ? FileExporting::SaveNIFFFile(ProgramPath(target).c_str(), pageless)
                                : FileExporting::SaveNIFFFile(ProgramPath(target).c_str());
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFile(target), "earlier");
    ASSERT_EQ(alerts_.Shown().size(), 1u);
    EXPECT_NE(alerts_.Shown()[0].text.find(u"The NIFF file could not be saved."), std::u16string::npos);
    // symlink_status looks at the link itself. A plain exists() would follow a link left behind to
    // /dev/full and so test the wrong thing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target.string() + "~new")));
    EXPECT_EQ(NIFFileChecked[0], 0);
  }
}

TEST_F(NiffExportTest, AFileThatCannotBeMadeReportsAFailedSave) {
  OneStaff([](chanfix::Channel& s) { s.note(Note(chanfix::kWhole, {Head{4}})).bar(); });
  hooks_.set(setSaved, [](bool) { ADD_FAILURE() << "marked saved"; });
  // With the folder missing, no file can be opened at all. That gives a different message from the
  // one for an export that fails after its file was opened.
  const fs::path target = folder_ / "no such folder" / "out.nif";
  EXPECT_FALSE(FileExporting::SaveNIFFFile(ProgramPath(target).c_str()));
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_NE(alerts_.Shown()[0].text.find(u"could not save this file"), std::u16string::npos);
  // The export must not create missing folders on the way.
  EXPECT_FALSE(fs::exists(folder_ / "no such folder"));
}

// Damaged channels: every byte of two small scores changed in turn. Each export either writes a
// file that walks back whole or ends with message 761; the sanitizer build catches any read
// outside a channel.
TEST_F(NiffExportTest, EveryByteOfTwoScoresChangedInTurnGivesAFileOr761) {
  chanfix::Score rich(3);
  // The page and system ends here match those in the two staves below: two pages of one system
  // each.
  rich[0].pageText(chanfix::kTitle, 500, 80, u"Sonata").endSystem().endPage().endSystem().finish();
  chanfix::Channel& a = rich[1];
  a.staffPosition(100, 300).clef(chanfix::kTreble).key(-3).time(4, 4);
  a.tuplet(3, 8, 32).note(Note(chanfix::kEighth, {Head{4}}).beamFirst());
  a.note(Note(chanfix::kEighth, {Head{5}}).beamNext()).note(Note(chanfix::kEighth, {Head{6}}).beamNext());
  a.slur(64).tie().note(Note(chanfix::kQuarter, {Head{4}, Head{6, chanfix::kFlat}}).withArticulations(chanfix::kAccent));
  a.note(Note(chanfix::kQuarter, {Head{4}})).noteText(chanfix::kDynamic, 0, -4, u"mf").noteText(chanfix::kLyric, 0, -8, u"la");
  a.bar(chanfix::kEndRepeat).endSystem().endPage().multiRest(3).bar().endSystem().finish();
  chanfix::Channel& b = rich[2];
  chanfix::GuitarChordData chord;
  chord.strings = {7, 3, 2, 0, 1, 0};
  b.clef(chanfix::kTabClef).guitarChord(0, 10, chord).note(Note::Tab(chanfix::kWhole, {{3, 0}, {5, 1}})).bar();
  b.endSystem().endPage().rest(chanfix::kWhole).bar().endSystem().finish();

  chanfix::Score old(2, 2);
  old[0].pageText(chanfix::kSubtitle, 300, 120, u"Etude").endSystem().finish();
  old[1].clef(chanfix::kBass).time(3, 4).pedal(0).ornament(2);
  old[1].note(Note(chanfix::kQuarter, {Head{2}}).asSmall()).note(Note(chanfix::kQuarter, {Head{3}}).inVoice(2).together());
  old[1].rest(chanfix::Rest(chanfix::kHalf)).noteText(chanfix::kExpression, 3, 3, u"dolce").bar(chanfix::kDoubleBar);
  old[1].endSystem().finish();

  hooks_.set(setSaved, [](bool) {});
  int written = 0, refused = 0;
  for (const chanfix::Score* score : {&rich, &old}) {
    const bool tab = score == &rich;
    for (int c = 0; c < score->channelCount(); ++c) {
      const chanfix::Bytes& bytes = (*score)[c].bytes();
      for (size_t at = 0; at < bytes.size(); ++at) {
        // Up to four values are tried per byte: all bits flipped, one added, the top bit flipped,
        // and zero. For 0x05 these are FA, 06, 85 and 00.
        for (uint8_t value : {uint8_t(bytes[at] ^ 0xFF), uint8_t(bytes[at] + 1), uint8_t(bytes[at] ^ 0x80), uint8_t(0)}) {
          // Only the zero can equal the original, as the other three always differ. A byte that is
          // already 0 is therefore tried with three values.
          if (value == bytes[at]) continue;
          // The whole score is installed afresh for each value, so an export sees one changed byte
          // and damage does not add up.
          g_Document.clear();
          // `old` has a single stave, so the second entry of the list is not read for it.
          Install(*score, {5, tab ? 6 : 5});
          // The change goes into the installed copy. `bytes` stays as it was and serves as the
          // source for the next value.
          manuscriptArea[c][at] = value;
          alerts_.Clear();
          const fs::path file = folder_ / "damaged.nif";
          std::error_code ec;
          // The file of the round before has to go, or the check after a refusal would find it and
          // fail. The error_code form does not throw.
          fs::remove(file, ec);
          if (FileExporting::SaveNIFFFile(ProgramPath(file).c_str())) {
            ++written;
            const testenv::NiffWalk walk = testenv::WalkNiffFile(file.string());
            ASSERT_TRUE(walk.ok()) << "channel " << c << " byte " << at << ": " << walk.error;
            ASSERT_TRUE(alerts_.Shown().empty());
          } else {
            ++refused;
            // ASSERT ends the test at the first bad byte, and the message gives the channel and
            // byte needed to repeat it.
            ASSERT_EQ(alerts_.Shown().size(), 1u) << "channel " << c << " byte " << at;
            ASSERT_NE(alerts_.Shown()[0].text.find(u"The NIFF file could not be saved."), std::u16string::npos);
            ASSERT_FALSE(fs::exists(file));
          }
        }
      }
    }
  }
  // The loop saw both outcomes.
  EXPECT_GT(written, 100);
  // Both limits guard the test itself: if the changes never reached the exporter, or every export
  // were refused, the checks above would show little.
  EXPECT_GT(refused, 100);
  std::printf("damaged scores: %d written, %d refused with 761\n", written, refused);
}

#ifdef OPTEXPORT_PROGRAM
// Built only when the build defines OPTEXPORT_PROGRAM, the path of the program to run.
TEST_F(NiffExportTest, OptexportWritesWhatTheExportWrites) {
  chanfix::Score score(3);
  score[0].pageText(chanfix::kTitle, 500, 80, u"Sonata").finish();
  score[1].clef(chanfix::kTreble).key(-2).time(3, 4);
  score[1].note(Note(chanfix::kHalf, {Head{2}, Head{4, chanfix::kFlat}})).noteText(chanfix::kExpression, 10, 20, u"dolce");
  score[1].rest(chanfix::kQuarter).bar().endSystem().finish();
  score[2].clef(chanfix::kBass).key(-2).time(3, 4).note(Note(chanfix::kHalf, {Head{0}}).dot()).bar();
  score[2].endSystem().finish();
  Install(score, {}, {u"Flute", u"Cello"});
  // optexport sees nothing of this process but the saved score, so the page size is set in the
  // document's own fields before the save.
  DocPageSizeX = openScan.pageWidth;
  DocPageSizeY = openScan.pageHeight;
  StaveSize = 40;
  const fs::path opt = folder_ / "score.opt";
  ASSERT_TRUE(SaveManscrptFile(ProgramPath(opt).c_str(), true, kTransferNone, false, true, 0, false));
  const fs::path here = folder_ / "here.nif";
  ASSERT_TRUE(FileExporting::SaveNIFFFile(ProgramPath(here).c_str()));
  const fs::path there = folder_ / "there.nif";
  const std::vector<std::string> args = {OPTEXPORT_PROGRAM, "--resources", kResources.string(), opt.string(),
                                   there.string()};
  EXPECT_EQ(testenv::RunProgram(args), 0);
  // The program's file has to equal the in-process export byte for byte. ReadFile gives an empty
  // string for a missing file, so the walk below also makes sure there is a real file behind the
  // match.
  EXPECT_EQ(ReadFile(there), ReadFile(here));
  EXPECT_TRUE(testenv::WalkNiffFile(there.string()).ok());
}
#endif

}  // namespace
