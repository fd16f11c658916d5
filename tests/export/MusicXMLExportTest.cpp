// The MusicXML export on hand-made stave channels: the XML writer's escaping and optional
// sections, attributes, measures and systems, MIDI channels and drum instruments, divisions,
// chords, accidentals across barlines and ties, slurs, time symbols, repeats, chord symbols,
// lyrics, dynamics, grace and cue notes, write failures and bad channel data, and the
// developers' optexport program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Code/FileExporting/MusicXMLExport.h"
#include "Code/FileExporting/MusicXMLWriter.h"
#include "Code/FileExporting/XMLWriter.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "host/resources/HostResources.h"
#include "records/PageRecord.h"
#include "platform/Paths.h"
#include "support/AlertRecorder.h"
#include "support/ChannelFixture.h"
#include "support/TestEnv.h"
#include "support/InstrumentTablesGuard.h"

// Builds small scores in memory, exports them as MusicXML and checks the resulting text. A test
// fills chanfix channels, Install copies them into the open document, and Export saves the file,
// has xmllint check it against the DTD and returns its contents, which the helpers search by
// element, note or part. Channel 0 carries the page texts and the staves start at channel 1. The
// fixture resets the document and the remembered paths around each test, since the exporter works
// on global state. The writer tests run without a score, and the last ones compare the optexport
// program with the export made here.
extern char** environ;

namespace fs = std::filesystem;
using chanfix::Head;
using chanfix::Note;

namespace {

const fs::path kResources = fs::path(KANTELO_SOURCE_DIR) / "Resources";
const fs::path kDtd = fs::path(KANTELO_TEST_DATA_DIR) / "musicxml" / "1.0" / "partwise.dtd";

// Binary mode keeps the CR LF line ends that several tests compare. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts plain text, not a pattern, and moves on by one character after a hit, so overlapping
// matches count too.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The texts of every element `name` in order ("<step>F</step>" gives "F").
std::vector<std::string> Values(const std::string& xml, const std::string& name) {
  std::vector<std::string> out;
  // The content may not hold a '<', so elements with children are not matched, and attributes in
  // the start tag are allowed. The name goes into the pattern as it is, so characters special to
  // regular expressions keep their meaning.
  const std::regex re("<" + name + "(?: [^>]*)?>([^<]*)</" + name + ">");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// The "note" elements in order.
std::vector<std::string> Notes(const std::string& xml) {
  // Each entry runs from "<note>" up to, but not including, "</note>", so a search in it cannot
  // reach the next note.
  std::vector<std::string> out;
  for (size_t at = xml.find("<note>"); at != std::string::npos; at = xml.find("<note>", at + 1)) {
    out.push_back(xml.substr(at, xml.find("</note>", at) - at));
  }
  return out;
}

// Part n of the file.
std::string Part(const std::string& xml, int n) {
  // Parts are numbered from 1 in the order of the staves. A part that is not there gives an empty
  // string, and counts made on it are then 0.
  const std::string start = "<part id=\"P" + std::to_string(n) + "\">";
  const size_t at = xml.find(start);
  if (at == std::string::npos) return {};
  return xml.substr(at, xml.find("</part>", at) - at);
}

class MusicXMLExportTest : public ::testing::Test {
 protected:
  // XMLFileChecked and xmlPath are emptied because a successful save fills them. The test of
  // failed saves relies on XMLFileChecked still being empty afterwards.
  void SetUp() override {
    host::SetResourcesFolder(kResources);
    g_Document.clear();
    folder_ = testenv::MakeTempFolder("musicxml");
    XMLFileChecked[0] = 0;
    xmlPath[0] = 0;
    // No instrument tables, as in optexport, which loads none: the part abbreviations come
    // from the names alone whatever an earlier test loaded.
    testenv::InstrumentTablesGuard::Clear();
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = 0;
    host::SetResourcesFolder({});
  }
  testenv::InstrumentTablesGuard tables_;

  // The channels as the open score: staves of 5 lines unless `lines` says otherwise, all named
  // `name` unless `names` says otherwise.
  void Install(const chanfix::Score& score, std::vector<int> lines = {}, std::vector<std::u16string> names = {}) {
    // Copies one channel at a time: MoreManMem has to make room before the bytes go in, and
    // manuscriptPtr is then set to their number, the end of the data. Empty channels are passed
    // over. The ASSERT leaves this lambda alone, not the test that called Install.
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    // scoreStaves gets the channel count including channel 0. The loop below starts at 1, so entry
    // c - 1 of lines and names belongs to stave c; a list that is too short leaves the remaining
    // staves at 5 lines and "Piano".
    openScan.scoreStaves = score.channelCount();
    for (int c = 1; c < score.channelCount(); ++c) {
      StaveNumLines[c] = size_t(c - 1) < lines.size() ? lines[size_t(c - 1)] : 5;
      const std::u16string name = size_t(c - 1) < names.size() ? names[size_t(c - 1)] : u"Piano";
      std::copy(name.begin(), name.end(), StaveInstrument[c]);
      // The terminator is written by hand, as the copy above takes the characters without it and
      // an earlier, longer name may still stand behind.
      StaveInstrument[c][name.size()] = 0;
    }
  }

  // SaveMusicXMLFile and SaveManscrptFile take paths as UTF-16 text in the program's own form, so
  // file paths of the tests go through this conversion first.
  static std::u16string ProgramPath(const fs::path& p) {
    char16_t out[1024];
    Filename_PosixToSemiPosix(p.string().c_str(), out, 1024);
    return out;
  }

  // Exports the open score and returns the file, after checking it against the MusicXML 1.0
  // DTD with xmllint (an XML catalog maps the DOCTYPE's address to the committed DTD).
  std::string Export(const std::string& leaf = "out.xml") {
    const fs::path file = folder_ / leaf;
    // EXPECT and not ASSERT, because the function returns a value. After a failed save the
    // validation still runs and adds its own message.
    EXPECT_TRUE(SaveMusicXMLFile(ProgramPath(file).c_str()));
    EXPECT_EQ(Validate(file), "") << leaf;
    return ReadFile(file);
  }

  // xmllint's complaints about `file` ("" when it is valid).
  std::string Validate(const fs::path& file) {
    const fs::path catalog = folder_ / "catalog.xml";
    // The temporary stream closes at the end of the statement, so the catalog is on disc before
    // xmllint starts.
    std::ofstream(catalog) << "<?xml version=\"1.0\"?>\n<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
                              "<system systemId=\"http://www.musicxml.org/dtds/partwise.dtd\" uri=\"file://"
                           << kDtd.string() << "\"/></catalog>\n";
    const fs::path errors = folder_ / "xmllint.txt";
    // With --nonet nothing is fetched from the network, --noout suppresses the copy of the
    // document, and --dtdvalid names the DTD to check against.
    std::vector<std::string> args = {"/usr/bin/xmllint", "--nonet", "--noout", "--dtdvalid", kDtd.string(),
                                     file.string()};
    // posix_spawn wants arrays of writable char pointers that end in a null pointer. They point
    // into args and env, so those vectors must stay unchanged until the call has been made.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets this one variable as its whole environment. There is no PATH in it, and
    // posix_spawn would not search one, so the program is named by its full path.
    std::vector<std::string> env = {"XML_CATALOG_FILES=" + catalog.string()};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's standard error, descriptor 2, to the file. O_TRUNC drops the complaints of
    // an earlier run, as a test may export several times into the same folder.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, 0 for success, and leaves the reason out of
    // errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "xmllint could not be run (Debian libxml2-utils)";
    int status = 0;
    // Waiting for the child comes before reading its messages, otherwise the file could still be
    // incomplete.
    waitpid(pid, &status, 0);
    const std::string text = ReadFile(errors);
    // A child ended by a signal counts as failed too. After exit status 0 any text that was
    // printed is still returned, so a warning also makes the comparison with "" in Export fail.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "xmllint failed: " + text;
    return text;
  }

  // One staff of 4/4 in the treble clef: the channel after `body` gets a final bar, end of
  // system, page and score.
  std::string ExportOneStaff(const std::function<void(chanfix::Channel&)>& body, int lines = 5) {
    // Channel 0 is finished without any text. Clef and time signature come before the body, so a
    // body that wants another clef simply adds it, and a body has to write its own barlines.
    chanfix::Score score(2);
    score[0].finish();
    score[1].clef(chanfix::kTreble).time(4, 4);
    body(score[1]);
    score[1].endSystem().finish();
    Install(score, {lines});
    return Export();
  }

  fs::path folder_;
  HookGuard hooks_;  // puts setSaved back after each test
  // Alerts shown during a test are recorded here, which lets the test of failed saves read their
  // text.
  testenv::AlertRecorder alerts_;
};

// ---- the XML writer ----

TEST(XMLWriterEscaping, TextsBecomePlainAscii) {
  // escaped is the expected output without its terminating zero. Characters outside ASCII become
  // references, and halves of surrogate pairs are dropped when they stand alone.
  struct Case {
    std::u16string text;
    std::u16string escaped;
  } cases[] = {
      {u"", u""},
      {u"Tom & Jerry <live> 'now'", u"Tom &amp; Jerry &lt;live&gt; 'now'"},
      {u"\"quoted\"", u"&quot;quoted&quot;"},
      {u"caf\u00e9 na\u00efve", u"caf&#x00e9; na&#x00ef;ve"},
      {u"a\tb", u"a&#x0009;b"},
      // a character beyond U+FFFF is one reference to its code point
      {u"clef \U0001D11E", u"clef &#x1d11e;"},
      // characters XML cannot hold are left out
      {std::u16string(u"x") + char16_t(0xD834) + u"y", u"xy"},
      {std::u16string(u"x") + char16_t(0xDD1E) + u"y", u"xy"},
      {std::u16string(u"x") + char16_t(0xFFFE) + char16_t(0xFFFF) + char16_t(0x01) + u"y", u"xy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CXMLWriter::EscapeXMLString(c.text.c_str()), c.escaped);
    // With a null buffer the function returns the units needed, the terminating zero included. For
    // "a\tb" the reference takes 8 units, which makes 1 + 8 + 1 characters and a size of 11. The
    // second call then fills a buffer of exactly that size.
    std::vector<char16_t> buffer(size_t(CXMLWriter::EscapeXMLString(nullptr, c.text.c_str())));
    EXPECT_EQ(buffer.size(), c.escaped.size() + 1);
    CXMLWriter::EscapeXMLString(buffer.data(), c.text.c_str());
    EXPECT_EQ(std::u16string(buffer.data()), c.escaped);
  }
}

// Runs the body on a writer attached to a temporary file and returns what was written. The
// position after writing gives the length, so the body must leave the file at its end. The read is
// skipped for an empty result.
std::string WriteWith(const std::function<void(CXMLWriter&)>& body, bool* failed = nullptr) {
  FILE* f = std::tmpfile();
  CXMLWriter w;
  w.Attach(f);
  body(w);
  if (failed) *failed = w.Failed();
  std::string out(size_t(std::ftell(f)), '\0');
  std::rewind(f);
  if (!out.empty()) {
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  }
  std::fclose(f);
  return out;
}

// Starting a section merely puts it on a stack. The first case ends two nested ones without
// writing, and nothing appears. In the second, OnWriteInOptionalSection opens both waiting
// sections, the outer one first, and the tabs follow the depth.
TEST(XMLWriterSections, OptionalSectionsOpenOnlyWhenWrittenInto) {
  EXPECT_EQ(WriteWith([](CXMLWriter& w) {
              CXMLOptionalSection notations(u"notations");
              w.StartOptionalSection(notations);
              CXMLOptionalSection articulations(u"articulations");
              w.StartOptionalSection(articulations);
              w.EndOptionalSection();
              w.EndOptionalSection();
            }),
            "");
  EXPECT_EQ(WriteWith([](CXMLWriter& w) {
              CXMLOptionalSection notations(u"notations");
              w.StartOptionalSection(notations);
              CXMLOptionalSection articulations(u"articulations");
              w.StartOptionalSection(articulations);
              w.OnWriteInOptionalSection();
              w.StartXMLTag(u"staccato/", u"\r\n");
              w.EndOptionalSection();
              w.EndOptionalSection();
            }),
            "<notations>\r\n\t<articulations>\r\n\t\t<staccato/>\r\n\t</articulations>\r\n</notations>\r\n");
  // The start tag takes its attribute from the name, a prefix and a number: "score-part id", "P"
  // and 3 give <score-part id="P3">. The end tag must not repeat the attribute, so its name is
  // given separately, in the third argument of WriteXMLTagString as well.
  EXPECT_EQ(WriteWith([](CXMLWriter& w) {
              w.StartXMLSectionWithParam(u"score-part id", 3, u"P", u"");
              w.WriteXMLTagString(u"part-name", u"");
              w.WriteXMLTagString(u"creator type=\"composer\"", u"A & B", u"creator");
              w.EndXMLSection(u"score-part");
            }),
            "<score-part id=\"P3\">\r\n\t<part-name></part-name>\r\n\t<creator type=\"composer\">A &amp; B</creator>"
            "\r\n</score-part>\r\n");
  // ending or writing into a section that was never started is bad data
  CXMLWriter w;
  EXPECT_THROW(w.EndOptionalSection(), CNiffWriterError);
  EXPECT_THROW(w.OnWriteInOptionalSection(), CNiffWriterError);
}

// On Linux each write to /dev/full fails as if the disc had no space left.
TEST(XMLWriterSections, AFullDiscIsNoticed) {
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Without a buffer the failure comes with the write itself and not first at fclose, so the
  // writer can already report it. setvbuf has to be called before anything else is done with the
  // stream.
  std::setvbuf(full, nullptr, _IONBF, 0);
  CXMLWriter w;
  w.Attach(full);
  w.WriteXMLTagInt(u"duration", 4);
  EXPECT_TRUE(w.Failed());
  std::fclose(full);
}

// ---- attributes, measures and systems ----

TEST_F(MusicXMLExportTest, DocumentHeaderAndAttributes) {
  // One whole note in 4/4 needs no fraction of a crotchet, so divisions is 1; key(1) is one sharp
  // and gives fifths 1.
  const std::string xml = ExportOneStaff([](chanfix::Channel& ch) {
    ch.key(1).note(Note(chanfix::kWhole, {Head{0}})).bar();
  });
  // rfind with start position 0 can match at the very beginning alone, so this checks that the
  // file starts with the text.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<!DOCTYPE score-partwise PUBLIC "
                      "\"-//Recordare//DTD MusicXML 1.0 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">"
                      "\r\n<score-partwise>\r\n",
                      0),
            0u);
  // an encoding date would have to be a date: there is none
  EXPECT_EQ(xml.find("encoding-date"), std::string::npos);
  EXPECT_NE(xml.find("<software>Orvenda Kantelo</software>"), std::string::npos);
  EXPECT_EQ(Values(xml, "fifths"), std::vector<std::string>{"1"});
  EXPECT_EQ(Values(xml, "sign"), std::vector<std::string>{"G"});
  EXPECT_EQ(Values(xml, "divisions"), std::vector<std::string>{"1"});
  EXPECT_EQ(Count(xml, "<measure number="), 1);
  // The closing tag has 17 characters and CR LF adds 2, which makes the 19 compared here; nothing
  // may follow it.
  EXPECT_EQ(xml.substr(xml.size() - 19), "</score-partwise>\r\n");
}

// The percussion clef follows the treble clef that ExportOneStaff writes first. A single sign is
// expected, so the later clef replaces the earlier one before any note, and the note becomes
// unpitched.
TEST_F(MusicXMLExportTest, PercussionClefIsWrittenAsMusicXMLNamesIt) {
  const std::string xml = ExportOneStaff([](chanfix::Channel& ch) {
    ch.clef(chanfix::kPercussion).note(Note(chanfix::kWhole, {Head{4}})).bar();
  });
  EXPECT_EQ(Values(xml, "sign"), (std::vector<std::string>{"percussion"}));
  EXPECT_NE(xml.find("<unpitched>"), std::string::npos);
}

TEST_F(MusicXMLExportTest, UnequalStavesArePaddedAndSystemsMarked) {
  chanfix::Score score(3);
  score[0].finish();
  score[1].clef(chanfix::kTreble).time(4, 4);
  // The upper staff has two bars in the first system and the lower has one. The second system adds
  // one bar to both, so each part must come to measures 1, 2 and 3.
  score[1].note(Note(chanfix::kWhole, {Head{0}})).bar().note(Note(chanfix::kWhole, {Head{1}})).bar().endSystem();
  score[1].clef(chanfix::kTreble).note(Note(chanfix::kWhole, {Head{2}})).bar().endSystem().finish();
  score[2].clef(chanfix::kBass).time(4, 4);
  score[2].note(Note(chanfix::kWhole, {Head{0}})).bar().endSystem();
  score[2].clef(chanfix::kBass).note(Note(chanfix::kWhole, {Head{2}})).bar().endSystem().finish();
  Install(score);
  const std::string xml = Export();
  for (int p : {1, 2}) {
    const std::string part = Part(xml, p);
    EXPECT_EQ(Values(part, "measure number=\"[0-9]+\"").size(), 0u);
    EXPECT_EQ(Count(part, "<measure number=\"1\">"), 1) << p;
    EXPECT_EQ(Count(part, "<measure number=\"2\">"), 1) << p;
    EXPECT_EQ(Count(part, "<measure number=\"3\">"), 1) << p;
    EXPECT_EQ(Count(part, "<measure number="), 3) << p;
    // The mark stands at the start of the second system; the first one gets none.
    EXPECT_EQ(Count(part, "<print new-system=\"yes\"/>"), 1) << p;
  }
  // the lower staff's missing bar is a whole-bar rest
  const std::vector<std::string> lower = Notes(Part(xml, 2));
  ASSERT_EQ(lower.size(), 3u);
  EXPECT_NE(lower[1].find("<rest/>"), std::string::npos);
  EXPECT_NE(lower[1].find("<type>whole</type>"), std::string::npos);
}

// A part whose stave is left out of the first system (a voice entering after the piano has played
// alone) opens with a whole-bar rest there; its divisions come before that rest's duration.
TEST_F(MusicXMLExportTest, APartLeftOutOfTheFirstSystemGivesItsDivisionsFirst) {
  chanfix::Score score(3);
  score[0].finish();
  // The upper part has an empty first system, with neither clef nor bars in it, and takes its
  // length there from the staff below.
  score[1].endSystem();
  score[1].clef(chanfix::kTreble).note(Note(chanfix::kWhole, {Head{2}})).bar().endSystem().finish();
  score[2].clef(chanfix::kBass).time(4, 4).note(Note(chanfix::kWhole, {Head{0}})).bar().endSystem();
  score[2].clef(chanfix::kBass).note(Note(chanfix::kWhole, {Head{2}})).bar().endSystem().finish();
  Install(score);
  const std::string part = Part(Export(), 1);
  const size_t divisions = part.find("<divisions>");
  ASSERT_NE(divisions, std::string::npos);
  // A duration is counted in divisions, so a reader needs the divisions before the first note,
  // even when that note is a rest filled in by the export.
  EXPECT_LT(divisions, part.find("<note>"));
  EXPECT_EQ(Count(part, "<divisions>"), 1);
  const std::vector<std::string> notes = Notes(part);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].find("<rest/>"), std::string::npos);
  EXPECT_NE(notes[1].find("<pitch>"), std::string::npos);
}

TEST_F(MusicXMLExportTest, AMultiBarRestIsAMeasurePerBar) {
  // A rest of N bars becomes N measures, each a whole-bar rest, the first announcing N with
  // "multiple-rest"; a rest of one bar is one measure with no announcement. The bar's closing
  // barline goes to the last of its measures. The lower staff has no rest there (a note, or
  // nothing): it takes as many measures, so that the parts agree.
  struct Case {
    const char* what;
    std::function<void(chanfix::Channel&)> upper, lower;
    std::vector<int> restMeasures;      // of each measure of the upper part, 1 for a whole-bar rest
    std::vector<std::string> multiple;  // every "multiple-rest" of the upper part
    int endRepeatMeasure;               // the measure holding the backward repeat (0: none)
  };
  // One bar with a semibreve, used for the staves and bars that hold no rest.
  const auto note = [](chanfix::Channel& ch) { ch.note(Note(chanfix::kWhole, {Head{0}})).bar(); };
  const Case kCases[] = {
      {"a rest of one bar", [](chanfix::Channel& ch) { ch.multiRest(1).bar(); }, note, {1}, {}, 0},
      {"a rest of three bars", [](chanfix::Channel& ch) { ch.multiRest(3).bar(chanfix::kEndRepeat); },
       [](chanfix::Channel& ch) { ch.rest(chanfix::kQuarter).bar(chanfix::kEndRepeat); }, {1, 1, 1}, {"3"}, 3},
      {"a rest of three bars between notes",
       [&](chanfix::Channel& ch) {
         note(ch);
         ch.multiRest(3).bar(chanfix::kEndRepeat);
         note(ch);
       },
       [&](chanfix::Channel& ch) {
         note(ch);
         note(ch);
         note(ch);
       },
       {0, 1, 1, 1, 0}, {"3"}, 4},
  };
  // Builds two staves from each case and checks three things: both parts have the same measure
  // numbers, the number of bars is announced once at most, and each upper measure holds exactly
  // one note or rest of a full bar.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    chanfix::Score score(3);
    score[0].finish();
    score[1].clef(chanfix::kTreble).time(4, 4);
    c.upper(score[1]);
    score[1].endSystem().finish();
    score[2].clef(chanfix::kBass).time(4, 4);
    c.lower(score[2]);
    score[2].endSystem().finish();
    Install(score);
    const std::string xml = Export();
    std::vector<std::string> numbers;
    // The expected numbers run from 1 without gaps. A rest of three bars between two notes makes
    // five of them.
    for (size_t m = 1; m <= c.restMeasures.size(); ++m) numbers.push_back(std::to_string(m));
    for (int p : {1, 2}) {
      const std::string part = Part(xml, p);
      EXPECT_EQ(Values(part, "measure number=\"[0-9]+\"").size(), 0u);
      std::vector<std::string> written;
      const std::regex re("<measure number=\"([0-9]+)\">");
      for (auto it = std::sregex_iterator(part.begin(), part.end(), re); it != std::sregex_iterator(); ++it)
        written.push_back((*it)[1]);
      EXPECT_EQ(written, numbers) << p;
    }
    const std::string upper = Part(xml, 1);
    EXPECT_EQ(Values(upper, "multiple-rest"), c.multiple);
    const int divisions = std::stoi(Values(upper, "divisions").at(0));
    for (size_t m = 0; m < c.restMeasures.size(); ++m) {
      const size_t from = upper.find("<measure number=\"" + std::to_string(m + 1) + "\">");
      ASSERT_NE(from, std::string::npos);
      const std::string measure = upper.substr(from, upper.find("</measure>", from) - from);
      const std::vector<std::string> notes = Notes(measure);
      ASSERT_EQ(notes.size(), 1u) << m;
      EXPECT_EQ(Count(notes[0], "<rest/>"), c.restMeasures[m]) << m;
      // A semibreve or a whole-bar rest in 4/4 lasts four crotchets, hence four times the
      // divisions. The divisions are read from the file because the other staff can change them.
      EXPECT_EQ(Values(notes[0], "duration"), std::vector<std::string>{std::to_string(4 * divisions)}) << m;
      // The comparison is 1 for the measure that holds the backward repeat and 0 elsewhere.
      // Measures count from 1, so an endRepeatMeasure of 0 matches none.
      EXPECT_EQ(Count(measure, "<repeat direction=\"backward\"/>"), int(m + 1) == c.endRepeatMeasure) << m;
    }
  }
}

TEST_F(MusicXMLExportTest, APickUpBarIsWrittenAsItStands) {
  // A crotchet before 3/4 bars. The lower staff either rests for it (a pick-up the staves agree
  // on) or holds a minim there (the staves disagree: an incomplete bar, filled up with rests).
  for (const bool agreed : {true, false}) {
    SCOPED_TRACE(agreed);
    chanfix::Score score(3);
    score[0].finish();
    score[1].clef(chanfix::kTreble).time(3, 4).note(Note(chanfix::kQuarter, {Head{0}})).bar();
    score[1].note(Note(chanfix::kHalf, {Head{1}})).note(Note(chanfix::kQuarter, {Head{2}})).bar().endSystem().finish();
    score[2].clef(chanfix::kBass).time(3, 4);
    if (agreed)
      score[2].rest(chanfix::kQuarter);
    else
      score[2].note(Note(chanfix::kHalf, {Head{0}}));
    // The second bar of the lower staff is a dotted minim, a full 3/4 bar, so the two cases differ
    // in the first bar alone.
    score[2].bar().note(Note(chanfix::kHalf, {Head{0}}).dot()).bar().endSystem().finish();
    Install(score);
    const std::string xml = Export();
    for (int p : {1, 2}) {
      const std::string part = Part(xml, p);
      const std::string first = part.substr(0, part.find("</measure>"));
      // When the staves agree, the short bar becomes measure 0, marked implicit, the full bar
      // after it is measure 1, and nothing is filled in.
      if (agreed) {
        EXPECT_EQ(Count(part, "<measure number=\"0\" implicit=\"yes\">"), 1) << p;
        EXPECT_EQ(Count(part, "<measure number=\"1\">"), 1) << p;
        EXPECT_EQ(Count(first, "<note>"), 1) << p;
      } else {
        // When they disagree, the first bar counts as a normal measure 1 and the next is 2. The
        // upper crotchet then needs two crotchets of rest, the lower minim one.
        EXPECT_EQ(Count(part, "implicit"), 0) << p;
        EXPECT_EQ(Count(part, "<measure number=\"2\">"), 1) << p;
        // the first bar is filled to its three crotchets
        int divisions = 0;
        // The durations can simply be added up, since this bar has one voice and so no backup.
        for (const std::string& d : Values(first, "duration")) divisions += std::stoi(d);
        EXPECT_EQ(divisions, 3 * std::stoi(Values(part, "divisions").at(0))) << p;
      }
    }
  }
}

TEST_F(MusicXMLExportTest, AChordThatOverrunsItsBarLeavesTheMeasureItsLength) {
  // A 4/4 bar holding a semibreve, a quaver rest in the second voice beside it, then a crotchet
  // the bar has no room for (as a misread page leaves it): the crotchet is dropped, and the
  // measure, with every forward and backup, still lasts four crotchets, so the bars after it
  // keep their places.
  const std::regex step("<(note|backup|forward)>([\\s\\S]*?)</\\1>");
  // The case without a second voice has nothing that steps back in time; the case with one needs
  // the cursor to go back before the quaver rest.
  for (const bool secondVoice : {false, true}) {
    SCOPED_TRACE(secondVoice);
    const std::string xml = ExportOneStaff([&](chanfix::Channel& c) {
      c.note(Note(chanfix::kWhole, {Head{0}}));
      if (secondVoice) c.rest(chanfix::Rest(chanfix::kEighth).inVoice(1).together());
      c.note(Note(chanfix::kQuarter, {Head{2}})).bar();
      c.note(Note(chanfix::kWhole, {Head{4}})).bar();
    });
    const std::string part = Part(xml, 1);
    const int divisions = std::stoi(Values(part, "divisions").at(0));
    size_t at = part.find("<measure");
    for (int m = 0; m < 2; ++m) {
      SCOPED_TRACE(m);
      const size_t end = part.find("</measure>", at);
      const std::string measure = part.substr(at, end - at);
      // the measure's length: where its cursor ends, and the furthest it reaches
      int cursor = 0, furthest = 0;
      // Follows the cursor as a reader of the file would. With divisions of 2, a semibreve moves
      // it to 8, a backup of 8 returns it to 0 and a quaver rest moves it to 1; the furthest point
      // stays 8, which is four crotchets.
      for (auto it = std::sregex_iterator(measure.begin(), measure.end(), step); it != std::sregex_iterator(); ++it) {
        const std::string kind = (*it)[1], body = (*it)[2];
        // Notes marked as chord notes sound with the one before them, and grace notes have no
        // duration element, so neither moves the cursor.
        if (body.find("<chord/>") != std::string::npos || body.find("<grace") != std::string::npos) continue;
        const int d = std::stoi(Values(body, "duration").at(0));
        cursor += kind == "backup" ? -d : d;
        furthest = std::max(furthest, cursor);
      }
      EXPECT_EQ(furthest, 4 * divisions);
      // The one pitch is the semibreve. A second pitch would mean the crotchet that does not fit
      // had been kept.
      EXPECT_EQ(Count(measure, "<pitch>"), 1);
      at = part.find("<measure", end);
    }
  }
}

TEST_F(MusicXMLExportTest, PitchesUnderEachClef) {
  // Steps count from the bottom line of the staff, one for each line or space. In the treble clef
  // step 0 is E4, so step 19 is two octaves (14 steps) and five steps higher, which is C7.
  struct Case {
    int clef, shift, step, accidental;
    const char* sign;
    const char* pitch;  // step, alter and octave as written
    const char* octaveChange;
  } cases[] = {
      {chanfix::kTreble, chanfix::kNoShift, 0, chanfix::kNoAccidental, "G", "E 0 4", nullptr},
      {chanfix::kFrenchViolin, chanfix::kNoShift, 0, chanfix::kNoAccidental, "G", "G 0 4", nullptr},
      {chanfix::kBass, chanfix::kNoShift, 0, chanfix::kNoAccidental, "F", "G 0 2", nullptr},
      {chanfix::kAlto, chanfix::kNoShift, 0, chanfix::kNoAccidental, "C", "F 0 3", nullptr},
      {chanfix::kTenor, chanfix::kNoShift, 0, chanfix::kNoAccidental, "C", "D 0 3", nullptr},
      // an octave clef moves what is written by its octave
      {chanfix::kTreble, chanfix::kOctaveDown, 0, chanfix::kNoAccidental, "G", "E 0 3", "-1"},
      {chanfix::kTreble, chanfix::kOctaveUp, 0, chanfix::kNoAccidental, "G", "E 0 5", "1"},
      // the top of a flute's range
      {chanfix::kTreble, chanfix::kNoShift, 19, chanfix::kNoAccidental, "G", "C 0 7", nullptr},
      // a double flat is MusicXML's "flat-flat"
      {chanfix::kTreble, chanfix::kNoShift, 1, chanfix::kDoubleFlat, "G", "F -2 4", nullptr},
  };
  for (const Case& c : cases) {
    chanfix::Score score(2);
    score[0].finish();
    // The staff is built by hand because ExportOneStaff would put a plain treble clef before the
    // one under test.
    score[1].clef(c.clef, c.shift).time(4, 4).note(Note(chanfix::kWhole, {Head{c.step, c.accidental}})).bar();
    score[1].endSystem().finish();
    Install(score);
    const std::string xml = Export();
    const std::vector<std::string> alter = Values(xml, "alter");
    // A pitch without alteration has no alter element, which is written as 0 in the compared text,
    // so "E 0 4" is a plain E4.
    const std::string pitch = Values(xml, "step").at(0) + " " + (alter.empty() ? "0" : alter[0]) + " " +
                              Values(xml, "octave").at(0);
    EXPECT_EQ(pitch, c.pitch) << c.pitch;
    EXPECT_EQ(Values(xml, "sign"), std::vector<std::string>{c.sign}) << c.pitch;
    EXPECT_EQ(Values(xml, "clef-octave-change"),
              c.octaveChange ? std::vector<std::string>{c.octaveChange} : std::vector<std::string>{})
        << c.pitch;
    if (c.accidental == chanfix::kDoubleFlat) {
      EXPECT_EQ(Values(xml, "accidental"), std::vector<std::string>{"flat-flat"});
    }
  }
}

// ---- instruments ----

TEST_F(MusicXMLExportTest, MidiChannelsSkipTheDrumChannel) {
  // three melodic staves and a drum staff
  chanfix::Score score(5);
  // The drum staff is the fourth, with a percussion clef and a single line.
  score[0].finish();
  for (int c = 1; c <= 4; ++c) {
    score[c].clef(c == 4 ? chanfix::kPercussion : chanfix::kTreble).time(4, 4);
    score[c].note(Note(chanfix::kWhole, {Head{0}})).bar().endSystem().finish();
  }
  Install(score, {5, 5, 5, 1});
  EXPECT_EQ(Values(Export(), "midi-channel"), (std::vector<std::string>{"1", "2", "3", "10"}));
  // ten melodic staves: the tenth takes channel 11
  int32_t counter = 1;
  std::vector<int32_t> channels;
  for (int s = 1; s <= 10; ++s) {
    // GetInstrumentInfo is called here without a score being installed, so the line count it looks
    // up is set by hand.
    StaveNumLines[s] = 5;
    int32_t channel = 0;
    // The counter is handed over by address and carries the next channel from one call to the
    // next. After 9 it must step over 10, the channel General MIDI keeps for percussion.
    GetInstrumentInfo(nullptr, nullptr, nullptr, &channel, nullptr, nullptr, nullptr, &counter, s);
    channels.push_back(channel);
  }
  EXPECT_EQ(channels, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
  int32_t channel = 0;
  // Asking for a channel without a counter is refused with an exception, as there is nothing to
  // number from.
  EXPECT_THROW(GetInstrumentInfo(nullptr, nullptr, nullptr, &channel, nullptr, nullptr, nullptr, nullptr, 1),
               CNiffWriterError);
}

// Three plain staves come first, so the drum staff is part P4. Its four notes lie on three
// positions, 2, -2, 0 and 2, and so need three instruments and not four.
TEST_F(MusicXMLExportTest, DrumSoundsAreNumberedInstruments) {
  chanfix::Score score(5);
  score[0].finish();
  for (int c = 1; c <= 3; ++c) {
    score[c].clef(chanfix::kTreble).time(4, 4).note(Note(chanfix::kWhole, {Head{0}})).bar().endSystem().finish();
  }
  score[4].clef(chanfix::kPercussion).time(4, 4);
  // Numbered from the lowest, -2 is I1, 0 is I2 and 2 is I3, which gives the order I3, I1, I2, I3
  // expected below.
  score[4].note(Note(chanfix::kQuarter, {Head{2}})).note(Note(chanfix::kQuarter, {Head{-2}}));
  score[4].note(Note(chanfix::kQuarter, {Head{0}})).note(Note(chanfix::kQuarter, {Head{2}}));
  score[4].bar().endSystem().finish();
  Install(score, {5, 5, 5, 1});
  const std::string xml = Export();
  const std::regex score_instrument("<score-instrument id=\"(P4-I[0-9]+)\">");
  std::vector<std::string> ids;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), score_instrument); it != std::sregex_iterator(); ++it) {
    ids.push_back((*it)[1]);
  }
  // The instruments are listed in rising order in the part list, although the first note played
  // uses the last of them.
  EXPECT_EQ(ids, (std::vector<std::string>{"P4-I1", "P4-I2", "P4-I3"}));
  EXPECT_EQ(Count(xml, "<midi-instrument id=\"P4-I"), 3);
  EXPECT_EQ(Count(xml, "<midi-unpitched>"), 3);
  // each note names the instrument of its position, lowest position first
  const std::vector<std::string> notes = Notes(Part(xml, 4));
  ASSERT_EQ(notes.size(), 4u);
  const char* expected[] = {"P4-I3", "P4-I1", "P4-I2", "P4-I3"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(notes[i].find(std::string("<instrument id=\"") + expected[i] + "\"/>"), std::string::npos) << i;
  }
}

// ---- durations ----

TEST_F(MusicXMLExportTest, DivisionsCoverEveryDuration) {
  // divisions is the number of parts a crotchet is cut into, and has to make every duration of the
  // part a whole number. Quavers need 2, quaver triplets 3, and both together 6, the least common
  // multiple.
  struct Case {
    const char* what;
    std::function<void(chanfix::Channel&)> bar;
    const char* divisions;
  } cases[] = {
      {"quarters and eighths",
       [](chanfix::Channel& ch) {
         ch.note(Note(chanfix::kHalf, {Head{0}})).note(Note(chanfix::kQuarter, {Head{0}}));
         ch.note(Note(chanfix::kEighth, {Head{0}})).note(Note(chanfix::kEighth, {Head{0}}));
       },
       "2"},
      {"eighth triplets",
       [](chanfix::Channel& ch) {
         // Three quavers in the time of a crotchet. The last argument is the length of the group
         // on a scale where a crotchet is 32, so the minim triplet further down, filling a whole
         // bar, has 128.
         for (int t = 0; t < 4; ++t) {
           ch.tuplet(3, 8, 32);
           for (int i = 0; i < 3; ++i) ch.note(Note(chanfix::kEighth, {Head{i}}));
         }
       },
       "3"},
      {"eighths and eighth triplets",
       [](chanfix::Channel& ch) {
         ch.tuplet(3, 8, 32);
         for (int i = 0; i < 3; ++i) ch.note(Note(chanfix::kEighth, {Head{i}}));
         for (int i = 0; i < 2; ++i) ch.note(Note(chanfix::kEighth, {Head{i}}));
         ch.note(Note(chanfix::kHalf, {Head{0}}));
       },
       "6"},
      {"halves", [](chanfix::Channel& ch) { ch.note(Note(chanfix::kHalf, {Head{0}})).note(Note(chanfix::kHalf, {Head{1}})); },
       "1"},
      // a third of a whole note is four thirds of a quarter: three divisions, not one
      {"half-note triplets",
       [](chanfix::Channel& ch) {
         ch.tuplet(3, 2, 128);
         for (int i = 0; i < 3; ++i) ch.note(Note(chanfix::kHalf, {Head{i}}));
       },
       "3"},
  };
  for (const Case& c : cases) {
    const std::string xml = ExportOneStaff([&](chanfix::Channel& ch) {
      c.bar(ch);
      ch.bar();
    });
    EXPECT_EQ(Values(xml, "divisions"), std::vector<std::string>{c.divisions}) << c.what;
  }
  // the triplet's notes carry their time modification
  const std::string xml = ExportOneStaff([](chanfix::Channel& ch) {
    ch.tuplet(3, 8, 32);
    for (int i = 0; i < 3; ++i) ch.note(Note(chanfix::kEighth, {Head{i}}));
    ch.note(Note(chanfix::kQuarter, {Head{0}})).note(Note(chanfix::kHalf, {Head{0}})).bar();
  });
  // With 3 divisions a triplet quaver lasts 1, a crotchet 3 and a minim 6; the total of 12 is four
  // crotchets. The last two notes carry no time modification, so the lists below have three
  // entries.
  EXPECT_EQ(Values(xml, "duration"), (std::vector<std::string>{"1", "1", "1", "3", "6"}));
  EXPECT_EQ(Values(xml, "actual-notes"), (std::vector<std::string>{"3", "3", "3"}));
  EXPECT_EQ(Values(xml, "normal-notes"), (std::vector<std::string>{"2", "2", "2"}));
  EXPECT_EQ(Count(xml, "<tuplet type=\"start\" number=\"1\"/>"), 1);
  EXPECT_EQ(Count(xml, "<tuplet type=\"stop\" number=\"1\"/>"), 1);
}

TEST_F(MusicXMLExportTest, ChordNotesAfterTheFirstAreMarked) {
  const std::string xml = ExportOneStaff([](chanfix::Channel& ch) {
    // Steps 0, 2 and 4 on the treble staff are E, G and B. The two texts belong to the chord as a
    // whole, which is written as three note elements.
    ch.note(Note(chanfix::kWhole, {Head{0}, Head{2}, Head{4}}));
    ch.noteText(chanfix::kExpression, 0, 10, u"dolce").noteText(chanfix::kLyric, 0, -10, u"la");
    ch.bar();
  });
  const std::vector<std::string> notes = Notes(xml);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].find("<chord/>"), std::string::npos);
  EXPECT_NE(notes[1].find("<chord/>"), std::string::npos);
  EXPECT_NE(notes[2].find("<chord/>"), std::string::npos);
  EXPECT_EQ(Values(xml, "step"), (std::vector<std::string>{"E", "G", "B"}));
  // words and lyrics once, with the first note
  EXPECT_EQ(Count(xml, ">dolce</words>"), 1);
  EXPECT_EQ(Count(xml, "<lyric "), 1);
  EXPECT_NE(notes[0].find("<text>la</text>"), std::string::npos);
}

// ---- accidentals ----

TEST_F(MusicXMLExportTest, KeySignatureAndAccidentalsAcrossBarlines) {
  // F5 is the note altered by the one-sharp key, and C5 is not touched by it. So an alter on F
  // comes from the key, and one on C from a written sharp.
  const int F = chanfix::TrebleStep('F', 5), C = chanfix::TrebleStep('C', 5);
  const std::string xml = ExportOneStaff([&](chanfix::Channel& ch) {
    ch.key(1);
    ch.note(Note(chanfix::kQuarter, {Head{F}})).note(Note(chanfix::kQuarter, {Head{F}}));
    ch.note(Note(chanfix::kQuarter, {Head{F, chanfix::kNatural}})).note(Note(chanfix::kQuarter, {Head{F}})).bar();
    // the key signature again after the barline; a sharp tied over the next barline keeps it
    ch.note(Note(chanfix::kQuarter, {Head{F}})).note(Note(chanfix::kHalf, {Head{C}}));
    ch.tie().note(Note(chanfix::kQuarter, {Head{C, chanfix::kSharp}})).bar();
    ch.note(Note(chanfix::kQuarter, {Head{C}})).note(Note(chanfix::kQuarter, {Head{C}}));
    ch.note(Note(chanfix::kHalf, {Head{F}})).bar();
  });
  const std::vector<std::string> notes = Notes(xml);
  ASSERT_EQ(notes.size(), 10u);
  // One entry per note, null where no alter is written. In bar 1 the natural on the third F also
  // holds for the fourth. In bar 2 the F is sharp again, C is plain, then sharpened. In bar 3 the
  // tied C keeps its sharp, but the next C is plain, because the tie carries the accidental to
  // that one note and not through the bar.
  const char* alters[] = {"1", "1", nullptr, nullptr, "1", nullptr, "1", "1", nullptr, "1"};
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::vector<std::string> a = Values(notes[i], "alter");
    if (alters[i]) {
      EXPECT_EQ(a, std::vector<std::string>{alters[i]}) << i;
    } else {
      EXPECT_TRUE(a.empty()) << i;
    }
  }
  EXPECT_NE(notes[6].find("<tie type=\"start\"/>"), std::string::npos);
  EXPECT_NE(notes[7].find("<tie type=\"stop\"/>"), std::string::npos);
  EXPECT_NE(notes[7].find("<tied type=\"stop\"/>"), std::string::npos);
}

// ---- notations ----

// MusicXML numbers slurs 1 to 6: a seventh slur open at the same time is not written.
TEST_F(MusicXMLExportTest, SlursBeyondTheSixthAreDropped) {
  const std::string xml = ExportOneStaff([](chanfix::Channel& ch) {
    // eleven slurs over two bars, each starting on the next eighth while the others are open
    for (int i = 0; i < 16; ++i) {
      // 256 is eight crotchets on the scale where a crotchet is 32, the length of both bars. A
      // slur beginning on a later quaver reaches past the end of the music, so none has closed
      // before the eleventh begins.
      if (i < 11) ch.slur(256);
      ch.note(Note(chanfix::kEighth, {Head{i % 8}}));
      if (i == 7) ch.bar();
    }
    ch.bar();
  });
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(Count(xml, "<slur type=\"start\" number=\"" + std::to_string(n) + "\"/>"), 1) << n;
  }
  // The loop above finds numbers 1 to 6 once each; this total shows that no further slur was
  // written under any other number.
  EXPECT_EQ(Count(xml, "<slur type=\"start\""), 6);
  // a slur over two crotchets (its span runs to the start of the second) stops on the second
  const std::string two = ExportOneStaff([](chanfix::Channel& ch) {
    ch.slur(32).note(Note(chanfix::kQuarter, {Head{0}})).note(Note(chanfix::kQuarter, {Head{1}}));
    ch.note(Note(chanfix::kHalf, {Head{2}})).bar();
  });
  const std::vector<std::string> notes = Notes(two);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_NE(notes[0].find("<slur type=\"start\" number=\"1\"/>"), std::string::npos);
  // The slur of 32 ends where the second crotchet begins, and the note starting at that point
  // takes the stop.
  EXPECT_NE(notes[1].find("<slur type=\"stop\" number=\"1\"/>"), std::string::npos);
  EXPECT_EQ(notes[2].find("<slur "), std::string::npos);
}

// A MusicXML note allows certain children for grace notes and others for cue notes. Grace notes
// have no duration, and cue notes have one but no tie element. A small grace note therefore has to
// stay a grace note without "cue".
TEST_F(MusicXMLExportTest, GraceAndCueNotesKeepTheirContentModel) {
  const int G = chanfix::TrebleStep('G', 4);
  const std::string xml = ExportOneStaff([&](chanfix::Channel& ch) {
    ch.note(Note(chanfix::kEighth, {Head{G}}).asGrace());                // full-size grace note
    ch.note(Note(chanfix::kEighth, {Head{G}}).asGrace().asSmall());      // small grace note
    ch.tie().note(Note(chanfix::kHalf, {Head{G}}).asSmall());            // cue note with a tie
    ch.note(Note(chanfix::kHalf, {Head{G}})).bar();
  });
  const std::vector<std::string> notes = Notes(xml);
  ASSERT_EQ(notes.size(), 4u);
  for (size_t i : {0u, 1u}) {
    EXPECT_NE(notes[i].find("<grace/>"), std::string::npos) << i;
    EXPECT_EQ(notes[i].find("<cue/>"), std::string::npos) << i;
    EXPECT_EQ(notes[i].find("<duration>"), std::string::npos) << i;
  }
  EXPECT_NE(notes[2].find("<cue/>"), std::string::npos);
  EXPECT_NE(notes[2].find("<duration>"), std::string::npos);
  // The sounding tie is left out of the cue note and just the drawn one, "tied", is written. The
  // full-size note after it still gets its stop.
  EXPECT_EQ(notes[2].find("<tie "), std::string::npos);
  EXPECT_NE(notes[2].find("<tied type=\"start\"/>"), std::string::npos);
  EXPECT_NE(notes[3].find("<tie type=\"stop\"/>"), std::string::npos);
}

TEST_F(MusicXMLExportTest, TimeSymbolsAndTheDoubleRepeat) {
  struct Case {
    int beats, denominator;
    bool symbol;
    const char* tag;
  } cases[] = {{4, 4, true, "<time symbol=\"common\">"}, {2, 2, true, "<time symbol=\"cut\">"},
               {3, 4, true, "<time>"}, {4, 4, false, "<time>"}};
  for (const Case& c : cases) {
    chanfix::Score score(2);
    score[0].finish();
    score[1].clef(chanfix::kTreble).time(c.beats, c.denominator, c.symbol);
    // Fills the bar exactly: as many notes as beats, minims over a denominator of 2 and crotchets
    // otherwise.
    for (int i = 0; i < c.beats; ++i) score[1].note(Note(c.denominator == 2 ? chanfix::kHalf : chanfix::kQuarter, {Head{0}}));
    // One barline of the channel becomes two in the file: a backward repeat on the right of the
    // first measure and a forward repeat on the left of the second.
    score[1].bar(chanfix::kEndStartRepeat);
    for (int i = 0; i < c.beats; ++i) score[1].note(Note(c.denominator == 2 ? chanfix::kHalf : chanfix::kQuarter, {Head{0}}));
    score[1].bar().endSystem().finish();
    Install(score);
    const std::string xml = Export();
    EXPECT_EQ(Count(xml, c.tag), 1) << c.tag;
    EXPECT_NE(xml.find("<barline location=\"right\">\r\n\t\t\t\t<bar-style>heavy-heavy</bar-style>\r\n\t\t\t\t<repeat "
                       "direction=\"backward\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<barline location=\"left\">\r\n\t\t\t\t<repeat direction=\"forward\"/>\r\n\t\t\t</barline>"),
              std::string::npos);
  }
}

// ---- texts ----

TEST_F(MusicXMLExportTest, ChordSymbolsBecomeHarmonies) {
  struct Case {
    int root, type;
    const char* step;
    const char* alter;  // null: none
    const char* kind;
  } cases[] = {{0, 1, "C", nullptr, "minor"},
               {8, 18, "F", "1", "minor-seventh"},
               {15, 20, "B", "-1", "major-seventh"},
               {0, 19, "C", nullptr, "half-diminished"}};
  for (const Case& c : cases) {
    const std::string xml = ExportOneStaff([&](chanfix::Channel& ch) {
      chanfix::GuitarChordData chord;
      chord.grid = false;
      chord.root = c.root;
      // The bass equals the root, so no separate bass note may appear; the count of "<bass>" below
      // checks this.
      chord.bass = c.root;
      chord.type = c.type;
      ch.note(Note(chanfix::kWhole, {Head{0}})).guitarChord(0, 10, chord).bar();
    });
    EXPECT_EQ(Values(xml, "root-step"), std::vector<std::string>{c.step}) << c.kind;
    EXPECT_EQ(Values(xml, "root-alter"), c.alter ? std::vector<std::string>{c.alter} : std::vector<std::string>{})
        << c.kind;
    // Each case has one chord symbol, so exactly one kind is expected. The root's alteration is a
    // separate element, written for F sharp as 1 and for B flat as -1, and left out for C.
    EXPECT_EQ(Values(xml, "kind"), std::vector<std::string>{c.kind});
    EXPECT_EQ(Count(xml, "<bass>"), 0);
  }
}

TEST_F(MusicXMLExportTest, LyricsAreNumberedByHeight) {
  const std::string xml = ExportOneStaff([](chanfix::Channel& ch) {
    ch.note(Note(chanfix::kWhole, {Head{0}}));
    // The heights are -20, -10 and -30, out of order on purpose. The verse numbers must follow the
    // height from the top down, not the order in the channel: -10 is verse 1 and -30 is verse 3.
    ch.noteText(chanfix::kLyric, 0, -20, u"two").noteText(chanfix::kLyric, 0, -10, u"one");
    ch.noteText(chanfix::kLyric, 0, -30, u"three").bar();
  });
  // The \s* parts take in the line ends and tabs between the elements.
  const std::regex lyric("<lyric number=\"([0-9])\">\\s*<syllabic>single</syllabic>\\s*<text>([a-z]+)</text>");
  std::vector<std::string> seen;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), lyric); it != std::sregex_iterator(); ++it) {
    seen.push_back(std::string((*it)[1]) + ":" + std::string((*it)[2]));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:one", "2:two", "3:three"}));
}

TEST_F(MusicXMLExportTest, DynamicsAndWords) {
  const std::string xml = ExportOneStaff([](chanfix::Channel& ch) {
    ch.rest(chanfix::kQuarter).noteText(chanfix::kExpression, 0, 10, u"Tom & Jerry \u00e9");
    ch.note(Note(chanfix::kQuarter, {Head{0}})).noteText(chanfix::kDynamic, 0, 10, u"mf");
    ch.note(Note(chanfix::kQuarter, {Head{0}})).noteText(chanfix::kDynamic, 0, 10, u"sp");
    ch.note(Note(chanfix::kQuarter, {Head{0}})).noteText(chanfix::kDynamic, 0, 10, u"cresc");
    ch.bar();
  });
  // the words come before the rest they follow in the channel
  EXPECT_LT(xml.find(">Tom &amp; Jerry &#x00e9;</words>"), xml.find("<rest/>"));
  EXPECT_NE(xml.find("<mf/>"), std::string::npos);
  // The volume belongs to "mf".
  EXPECT_EQ(Count(xml, "<sound dynamics=\"83\"/>"), 1);
  // "sp" has no element of its own
  EXPECT_NE(xml.find("<other-dynamics>sp</other-dynamics>"), std::string::npos);
  EXPECT_EQ(xml.find("<sp/>"), std::string::npos);
  // "mf" and "sp" each make a dynamics element. "cresc" has the same kind of text in the channel
  // but is not written as one, so the count stays at 2.
  EXPECT_EQ(Count(xml, "<dynamics "), 2);
}

// Every volume dynamic is written with its sound volume, and each wedge with its opening at its
// open end; the file stays valid.
TEST_F(MusicXMLExportTest, DynamicsCarryTheirSoundVolumeAndWedgesTheirSpread) {
  const struct {
    const char16_t* text;
    const char* element;
    // A volume of 0 stands for a mark that has an element but sets no volume, as "sfz" and "fp".
    int volume;
  } cases[] = {{u"pppp", "<pppp/>", 11}, {u"ppp", "<ppp/>", 26}, {u"pp", "<pp/>", 40},   {u"p", "<p/>", 54},
               {u"mp", "<mp/>", 69},     {u"mf", "<mf/>", 83},   {u"f", "<f/>", 98},     {u"ff", "<ff/>", 112},
               {u"fff", "<fff/>", 127},  {u"ffff", "<ffff/>", 141}, {u"sfz", "<sfz/>", 0}, {u"fp", "<fp/>", 0}};
  for (const auto& c : cases) {
    const std::string xml = ExportOneStaff([&](chanfix::Channel& ch) {
      ch.note(Note(chanfix::kWhole, {Head{0}})).noteText(chanfix::kDynamic, 0, 10, c.text).bar();
    });
    EXPECT_EQ(Count(xml, c.element), 1) << c.element;
    // The first count finds a sound element with any volume and the second the expected one.
    // Together they rule out a wrong volume as well as an extra one.
    EXPECT_EQ(Count(xml, "<sound dynamics="), c.volume > 0 ? 1 : 0) << c.element;
    const std::string sound = "<sound dynamics=\"" + std::to_string(c.volume) + "\"/>";
    EXPECT_EQ(Count(xml, sound), c.volume > 0 ? 1 : 0) << c.element;
  }
  const std::string xml = ExportOneStaff([](chanfix::Channel& ch) {
    // The two hairpins have the same numbers and differ in direction, so the same opening of 200
    // must appear at the stop of the first and at the start of the second.
    ch.hairpin(true, 0, 10, 100, 10, 200).note(Note(chanfix::kQuarter, {Head{0}}));
    ch.note(Note(chanfix::kQuarter, {Head{1}}));
    ch.hairpin(false, 0, 10, 100, 10, 200).note(Note(chanfix::kQuarter, {Head{2}}));
    ch.note(Note(chanfix::kQuarter, {Head{3}})).bar();
  });
  // The expected number goes through the exporter's own conversion and is cut to a whole number,
  // so the check does not depend on the scale.
  const std::string opening = std::to_string(int(CMusicXMLWriter::ToMXMLUnits(200)));
  EXPECT_EQ(Count(xml, "<wedge type=\"crescendo\" spread=\"0\""), 1);
  EXPECT_EQ(Count(xml, "<wedge type=\"diminuendo\" spread=\"" + opening + "\""), 1);
  EXPECT_EQ(Count(xml, "<wedge type=\"stop\" spread=\"" + opening + "\""), 1);
  EXPECT_EQ(Count(xml, "<wedge type=\"stop\" spread=\"0\""), 1);
}

TEST_F(MusicXMLExportTest, HairpinsTemposAndNotesBeforeTheFirstClef) {
  chanfix::Score score(2);
  // Two pages with a title each: the title of the first page becomes the movement title and the
  // second is not written.
  score[0].pageText(chanfix::kTitle, 500, 80, u"First").endPage().pageText(chanfix::kTitle, 500, 80, u"Second");
  score[0].endPage().endScore();
  // a note before the clef is not written
  score[1].note(Note(chanfix::kWhole, {Head{8}})).clef(chanfix::kTreble).time(4, 4);
  score[1].note(Note(chanfix::kQuarter, {Head{0}})).noteText(chanfix::kTempo, 0, 10, u"\u2669 = 80");
  // The hairpin stands between the first and the second note of the channel, and its sideways
  // extent decides where it stops.
  score[1].hairpin(true, 0, 10, 100, 10, 20);
  score[1].note(Note(chanfix::kQuarter, {Head{1}})).noteText(chanfix::kTempo, 0, 10, u"\u2669 = 120");
  score[1].note(Note(chanfix::kQuarter, {Head{2}})).noteText(chanfix::kTempo, 0, 10, u"\u2669 = 120");
  score[1].note(Note(chanfix::kQuarter, {Head{3}})).bar().endSystem().finish();
  Install(score);
  const std::string xml = Export();
  // The whole note at step 8 stood before the clef and is missing from this list.
  EXPECT_EQ(Values(xml, "step"), (std::vector<std::string>{"E", "F", "G", "A"}));
  EXPECT_EQ(Values(xml, "movement-title"), std::vector<std::string>{"First"});
  // the hairpin starts before the note after it and stops before the one after that
  const size_t start = xml.find("<wedge type=\"crescendo\"");
  const size_t stop = xml.find("<wedge type=\"stop\"");
  // Both positions are asserted first, because a search without a hit gives npos, the largest
  // value, and would make some of the comparisons below true by accident.
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(stop, std::string::npos);
  EXPECT_LT(xml.find("<step>E</step>"), start);
  EXPECT_LT(start, xml.find("<step>F</step>"));
  EXPECT_LT(xml.find("<step>F</step>"), stop);
  EXPECT_LT(stop, xml.find("<step>G</step>"));
  // 80 is the tempo a part starts with; of two marks of 120 only the first sets it
  EXPECT_EQ(Count(xml, "<sound tempo="), 1);
  EXPECT_EQ(Count(xml, "<sound tempo=\"120\"/>"), 1);
}

// ---- saving ----

TEST_F(MusicXMLExportTest, SavedScoreIsMarkedAndRemembered) {
  chanfix::Score score(2);
  score[0].finish();
  score[1].clef(chanfix::kTreble).note(Note(chanfix::kWhole, {Head{0}})).bar().endSystem().finish();
  Install(score);
  // A static variable can be used in the lambda without being captured. It keeps its value between
  // runs in one process, so the next line resets it.
  static bool saved = false;
  saved = false;
  hooks_.set(setSaved, [](bool s) { saved = s; });
  const fs::path file = folder_ / "song.xml";
  ASSERT_TRUE(SaveMusicXMLFile(ProgramPath(file).c_str()));
  EXPECT_TRUE(saved);
  // The full path is remembered in the form it was given, while xmlPath holds just the file name
  // without its extension.
  EXPECT_EQ(std::u16string(XMLFileChecked), ProgramPath(file));
  EXPECT_EQ(std::u16string(xmlPath), u"song");
  // The export writes to a file with "~new" added to its name, which then takes the place of the
  // target. Nothing may be left under that name after a successful save.
  EXPECT_FALSE(fs::exists(folder_ / "song.xml~new"));
}

TEST_F(MusicXMLExportTest, FailuresKeepTheEarlierFileAndReport760) {
  // One failure comes from the file being written and the other from the score being read. Both
  // must end the same way: false is returned, the old file is untouched, an alert is shown and no
  // path is remembered.
  struct Case {
    const char* what;
    bool fullDisc;
  } cases[] = {{"write failure", true}, {"bad channel data", false}};
  for (const Case& c : cases) {
    chanfix::Score score(2);
    score[0].finish();
    score[1].clef(chanfix::kTreble);
    // a chord of beat type 9 is data no decoder accepts
    score[1].note(c.fullDisc ? Note(chanfix::kWhole, {Head{0}}) : Note(9, {Head{0}}));
    score[1].bar().endSystem().finish();
    Install(score);
    const fs::path target = folder_ / (std::string(c.fullDisc ? "full" : "bad") + ".xml");
    { std::ofstream(target) << "earlier"; }
    // The link makes the name the export writes to lead to /dev/full, so the target itself can be
    // written and the failure arises during the export.
    if (c.fullDisc) fs::create_symlink("/dev/full", folder_ / "full.xml~new");
    // The hook fails the test when it is called, so a failed save must not mark the score as
    // saved.
    hooks_.set(setSaved, [](bool) { ADD_FAILURE() << "marked saved"; });
    alerts_.Clear();
    EXPECT_FALSE(SaveMusicXMLFile(ProgramPath(target).c_str())) << c.what;
    EXPECT_EQ(ReadFile(target), "earlier") << c.what;
    // Asserted before back(), which must not be called on an empty list.
    ASSERT_FALSE(alerts_.Shown().empty()) << c.what;
    EXPECT_NE(alerts_.Shown().back().text.find(u"MusicXML file could not be saved"), std::u16string::npos);
    // symlink_status looks at the link itself. Following it would find /dev/full, which exists
    // whatever happened to the link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target.string() + "~new"))) << c.what;
    EXPECT_EQ(XMLFileChecked[0], 0);
  }
}

#ifdef OPTEXPORT_PROGRAM
TEST_F(MusicXMLExportTest, OptexportWritesWhatTheExportWrites) {
  chanfix::Score score(3);
  score[0].pageText(chanfix::kTitle, 500, 80, u"Sonata").finish();
  score[1].clef(chanfix::kTreble).key(-2).time(3, 4);
  score[1].note(Note(chanfix::kHalf, {Head{2}, Head{4, chanfix::kFlat}})).noteText(chanfix::kExpression, 10, 20, u"dolce");
  score[1].rest(chanfix::kQuarter).bar();
  score[1].endSystem().finish();
  score[2].clef(chanfix::kBass).key(-2).time(3, 4).note(Note(chanfix::kHalf, {Head{0}}).dot()).bar();
  score[2].endSystem().finish();
  Install(score, {}, {u"Flute", u"Cello"});
  // The size sets the scale of the text offsets checked at the end: at 50 / 40 = 1.25 tenths a
  // unit, 20 x 5 = 100 gives 125, less 20 makes 105, and 10 x 5 = 50 gives 62.5, written as 62. It
  // is set before the score is saved and exported, so both ways use it.
  StaveSize = 40;
  const fs::path opt = folder_ / "score.opt";
  // The score is saved while it is still open, so the program reads from the file what the export
  // below takes from memory.
  ASSERT_TRUE(SaveManscrptFile(ProgramPath(opt).c_str(), true, kTransferNone, false, true, 0, false));
  const std::string here = Export("here.xml");
  const fs::path there = folder_ / "there.xml";
  const std::vector<std::string> args = {OPTEXPORT_PROGRAM, "--resources", kResources.string(), opt.string(),
                                   there.string()};
  EXPECT_EQ(testenv::RunProgram(args), 0);
  // The two files must agree byte for byte. Export has already checked this one against the DTD,
  // so the other is valid as well.
  EXPECT_EQ(ReadFile(there), here);
  EXPECT_NE(here.find("<movement-title>Sonata</movement-title>"), std::string::npos);
  // the text lies 10 x 5 and 20 x 5 units off, at 50 / 40 tenths a unit, less 20 tenths upwards
  EXPECT_NE(here.find("<words relative-y=\"105\" relative-x=\"62\">dolce</words>"), std::string::npos);
}

// With --bad-bars the rhythm checker's bars of the saved score go to a file: the bars checked, the
// faulty ones, and each faulty bar by part, system and bar within the system as the export
// numbers its measures (a start repeat opening a system ends no bar).
TEST_F(MusicXMLExportTest, OptexportListsTheBarsTheRhythmCheckerMarks) {
  chanfix::Score score(3);
  score[0].finish();
  score[1].clef(chanfix::kTreble).time(4, 4);
  // The second bar holds a minim, two of its four crotchets. It is the first of the two faulty
  // bars.
  score[1].note(Note(chanfix::kWhole, {Head{0}})).bar().note(Note(chanfix::kHalf, {Head{1}})).bar().endSystem();
  score[1].clef(chanfix::kTreble).note(Note(chanfix::kWhole, {Head{2}})).bar().endSystem().finish();
  score[2].clef(chanfix::kBass).time(4, 4);
  score[2].note(Note(chanfix::kWhole, {Head{0}})).bar().note(Note(chanfix::kWhole, {Head{1}})).bar().endSystem();
  // The other faulty bar is a dotted minim, three crotchets of four. The start repeat before it
  // must not count as the end of a bar, or this would be bar 1 of its system and not bar 0.
  score[2].clef(chanfix::kBass).bar(chanfix::kStartRepeat).note(Note(chanfix::kHalf, {Head{2}}).dot()).bar();
  score[2].endSystem().finish();
  Install(score);
  const fs::path opt = folder_ / "score.opt";
  ASSERT_TRUE(SaveManscrptFile(ProgramPath(opt).c_str(), true, kTransferNone, false, true, 0, false));
  const fs::path bad = folder_ / "bad-bars.txt", xml = folder_ / "there.xml";
  const std::vector<std::string> args = {OPTEXPORT_PROGRAM, "--resources", kResources.string(), "--bad-bars",
                                         bad.string(),      opt.string(),  xml.string()};
  ASSERT_EQ(testenv::RunProgram(args), 0);
  // Numbers count from 0. Two parts of three bars make 6; "0 0 1" is the first part, first system,
  // second bar, and "1 1 0" the second part, second system, first bar.
  EXPECT_EQ(ReadFile(bad), "bars 6\ndoubtful 2\nbar 0 0 1\nbar 1 1 0\n");
  EXPECT_TRUE(fs::exists(xml));
  // The options in either order; a missing score is refused.
  const std::vector<std::string> swapped = {OPTEXPORT_PROGRAM, "--bad-bars",  bad.string(), "--resources",
                                            kResources.string(), opt.string(), xml.string()};
  EXPECT_EQ(testenv::RunProgram(swapped), 0);
  // The score "none.opt" does not exist, and the program has to end with status 1.
  EXPECT_EQ(testenv::RunProgram({OPTEXPORT_PROGRAM, "--bad-bars", bad.string(), (folder_ / "none.opt").string(),
                                 xml.string()}),
            1);
}
#endif

}  // namespace
