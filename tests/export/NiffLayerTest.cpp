// The NIFF layer under the exporters: the linked list, the string table, the NiffApi_ calls and
// the element descriptions that write themselves.
#include <gtest/gtest.h>

#include "Code/FileExporting/NiffApi.h"
#include "Code/FileExporting/MusicXMLWriter.h"
#include "Code/FileExporting/NiffDescription.h"
#include "export/ReaderFixture.h"
#include "support/AlertRecorder.h"
#include "support/RecordingChunkSink.h"

namespace {

using readertest::ReaderTest;
using readertest::Utf8;
using testenv::RecordingChunkSink;
using Lines = std::vector<std::string>;

// The result is a zero-terminated new[] array: the extra element holds the terminator, which
// std::copy does not bring over because its range ends at text.size(). The tests hand the array
// straight to a CNiffString and never delete it themselves.
char16_t* NewText(const std::u16string& text) {
  char16_t* copy = new char16_t[text.size() + 1];
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  return copy;
}

TEST(NiffLayerTest, LinkedListAppendsDeletesAndCopiesDeeply) {
  using Entry = CSimpleLinkedListEntry<int, CNiffDebuggerDummy>;
  CSimpleLinkedList<Entry, int, CNiffDebuggerDummy> list;
  for (int v : {1, 2, 3}) list.Add(new int(v));
  // Removes the 2 from the middle, so the links of both neighbours have to be rejoined: the values
  // check walks forward from 1 to 3, and the GetPrevious check covers the way back.
  list.Delete(list.GetFirst()->GetNext());
  auto values = [](const auto& l) {
    std::vector<int> out;
    for (auto* e = l.GetFirst(); e; e = e->GetNext()) out.push_back(*e->GetPrivateData());
    return out;
  };
  EXPECT_EQ(values(list), std::vector<int>({1, 3}));
  EXPECT_EQ(list.GetFirst()->GetNext()->GetPrevious(), list.GetFirst());
  // The copy is taken before the list changes again. If it shared the int objects, the 7 written
  // through the list's first entry would show up in the copy too.
  auto copy = list;
  *list.GetFirst()->GetPrivateData() = 7;
  list.Add(new int(4));
  EXPECT_EQ(values(copy), std::vector<int>({1, 3}));
  EXPECT_EQ(values(list), std::vector<int>({7, 3, 4}));
  // Deleting the tail and then adding tests that the list's end moves back to the 3. An end still
  // pointing at the deleted entry would lose the 5 or link it to freed memory.
  list.Delete(list.GetFirst()->GetNext()->GetNext());  // the last entry
  list.Add(new int(5));
  EXPECT_EQ(values(list), std::vector<int>({7, 3, 5}));
  // Without an argument, Delete empties the whole list. The copy still counts its own two entries
  // afterwards.
  list.Delete();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(copy.GetCount(), 2);
}

TEST(NiffLayerTest, StringTableGivesOffsetsAndReadsBackInOrder) {
  CNiffStringTable table;
  // The strings go in with offset -1, and the table supplies the real ones. An offset counts the
  // characters before the string plus one terminator per string: Violin takes 6 + 1, so Vln starts
  // at 7, and Vln takes 3 + 1, so dolce starts at 11.
  table.Add(new CNiffString(NewText(u"Violin"), -1));
  table.Add(new CNiffString(NewText(u"Vln"), -1));
  table.Add(new CNiffString(NewText(u"dolce"), -1));
  table.PrepareToRead();
  EXPECT_EQ(table.GetCurrentOffset(), 0);
  EXPECT_EQ(table.GetNextString()->GetOffset(), 0);
  // Saved after one read, so restoring it further down makes the next read return the second
  // string, Vln, again, even though the table has been read to its end in between.
  CNiffStringListEntry* saved = table.GetCurrentString();
  EXPECT_EQ(table.GetNextString()->GetOffset(), 7);
  EXPECT_EQ(table.GetNextString()->GetOffset(), 11);
  // Reading past the last string gives null instead of starting over, and the current offset is
  // then 0 rather than that of the last string read.
  EXPECT_EQ(table.GetNextString(), nullptr);
  EXPECT_EQ(table.GetCurrentOffset(), 0);
  table.SetCurrentString(saved);
  EXPECT_EQ(Utf8(table.GetNextString()->GetText()), "Vln");

  RecordingChunkSink sink;
  sink.storeLimit = 2;  // the sink stores two of the three strings
  testenv::AlertRecorder alerts;
  NiffSdkStringTable sdk = table.CreateSdkStringTable();
  // fewer strings stored than given ends the export, without an alert of its own
  EXPECT_THROW(NiffApi_WriteStringTable(sdk), CNiffWriterError);
  EXPECT_EQ(sink.Only({"String"}), Lines({"String Violin", "String Vln"}));
  EXPECT_TRUE(alerts.Shown().empty());
  // Offsets travel back by position: the second SDK entry's 40 replaces the 7 of the table's
  // second string. SetOffsets has to run before DeleteStringTable, which frees the SDK entries and
  // nulls the pointer; the 40 is read from the table after that.
  sdk.strings[1].offset = 40;
  table.SetOffsets(sdk);
  CNiffStringTable::DeleteStringTable(sdk);
  EXPECT_EQ(sdk.strings, nullptr);
  table.PrepareToRead();
  table.GetNextString();
  EXPECT_EQ(table.GetNextString()->GetOffset(), 40);

  // Equality looks at the text and not at the offset: the two "p" strings are equal with offsets 1
  // and 9, while the default-constructed one without text differs.
  CNiffString a(NewText(u"p"), 1), b(NewText(u"p"), 9), c;
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::unique_ptr<CNiffString> copy(a.CreateCopy());
  // The copy must own a text buffer of its own, so the pointers differ although the strings
  // compare equal.
  EXPECT_NE(copy->GetText(), a.GetText());
  EXPECT_EQ(*copy, a);
}

TEST(NiffLayerTest, StringsAreStoredOneByteACharacterAndCountedSo) {
  CNiffStringTable table;
  // The texts cover characters that fit one byte (F6 and E9) and ones that do not, which become a
  // question mark. U+1D11E takes two char16_t units but must give a single question mark, so
  // counting units would push the later offsets too far.
  for (const char16_t* text : {u"Fl\u00F6te", u"\u00E9", u"\U0001D11E clef", u"\u20AC", u"end"}) {
    table.Add(new CNiffString(NewText(text), -1));
  }
  NiffSdkStringTable sdk = table.CreateSdkStringTable();
  ASSERT_EQ(sdk.count, 5);
  const std::vector<std::string> stored = {"Fl\xF6te", "\xE9", "? clef", "?", "end"};
  int32_t offset = 0;
  table.PrepareToRead();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(sdk.strings[i].text), stored[size_t(i)]);
    EXPECT_EQ(sdk.strings[i].offset, offset);
    EXPECT_EQ(table.GetNextString()->GetOffset(), offset);
    // Advances by the stored bytes plus the terminator: the strings start at 0, 6, 8, 15 and 17,
    // and the next free offset checked after the loop is 21.
    offset += int32_t(stored[size_t(i)].size()) + 1;
  }
  EXPECT_EQ(table.GetNextOffset(), offset);
  CNiffStringTable::DeleteStringTable(sdk);
}

TEST(NiffLayerTest, BarlinesTagsAndFramingAlerts) {
  RecordingChunkSink sink;
  RATIONAL time;
  time.numerator = 3;
  time.denominator = 4;
  // One call yields four chunks. The time slice of type 1, which marks the start of a bar, comes
  // last and carries the time passed in.
  NiffApi_WriteBarline(time, true, false, false, true, 2);  // end repeat
  EXPECT_EQ(sink.Lines(), Lines({"RepeatSign 10 0", "Barline 1 1 1", "Barline 2 1 1", "TimeSlice 1 3/4"}));
  sink.Clear();
  NiffApi_WriteTagMultiNodeSymbolTags(4, 0);
  // A voice of -1 means no voice and writes no tag, so the seven calls here leave only six lines.
  NiffApi_WriteTagVoiceID(-1);
  NiffApi_WriteTagVoiceID(2);
  NiffApi_WriteTagStemDirection(true);
  NiffApi_WriteTabFretNumber(5, 3);
  // A CTimeSig whose third argument is true is not written as 4 4 but as the pair -1 255.
  NiffApi_WriteTimeSig(RATIONAL(FileExporting::CTimeSig(4, 4, true)));
  NiffApi_WriteTagGraceNote();
  EXPECT_EQ(sink.Lines(),
            Lines({"Id 4", "Voice 2", "LogicalPlacement 0 2 0", "TabNumber 5 6", "TimeSig -1 255", "Grace 0/1"}));

  // A failing framing step ends the export at once: nothing after it is written.
  sink.Clear();
  sink.failing = {"StartPage", "Part"};
  testenv::AlertRecorder alerts;
  // Returns the reason of the writer error, or -1 when the step does not throw. It takes a plain
  // function pointer, so the lambdas passed in cannot capture anything.
  auto reason = [](void (*step)()) {
    try {
      step();
    } catch (const CNiffWriterError& e) {
      return int(e.GetReason());
    }
    return -1;
  };
  EXPECT_EQ(reason([] { NiffApi_BeginNewPage(); }), kNiffErrorReasonOutput);
  EXPECT_EQ(reason([] { NiffApi_WritePartDescription(0, 0, 7, 0); }), kNiffErrorReasonOutput);
  // None of the chunks this step writes is set to fail, so it goes through even after two failed
  // steps: an earlier error does not block later calls.
  EXPECT_EQ(reason([] { NiffApi_BeginNewStaff(1, 5, true); }), -1);
  // The sink records a chunk before reporting its failure, so StartPage and Part are listed
  // themselves, but nothing else from their steps.
  EXPECT_EQ(sink.Lines(), Lines({"StartPage", "Part 0 0 7 1 -1 -1 0", "StartStaff", "StaffHeader", "PartId 1",
                                 "StaffLines 5", "TabStaff"}));
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST(NiffLayerTest, FileFramingFromSetupSectionToEnd) {
  RecordingChunkSink sink;
  for (const char* failing : {"CreateStorage", "DefaultCLT", "EndSetupSection", "EndForm"}) {
    SCOPED_TRACE(failing);
    sink.Clear();
    sink.failing = {failing};
    CNiffStringTable table;
    // Made outside the throwing block so that it can still be freed after the exception. The table
    // is empty, which must be accepted as well.
    NiffSdkStringTable sdk = table.CreateSdkStringTable();
    EXPECT_THROW(
        {
          NiffApi_WriteSetupSection(nullptr);
          NiffApi_WriteStringSection(sdk);
          NiffApi_EndNiffFile();
        },
        CNiffWriterError);
    CNiffStringTable::DeleteStringTable(sdk);
    // The failing chunk is the last one recorded, except for EndForm: the storage is still deleted
    // after that failure, before the error reaches the caller.
    EXPECT_EQ(sink.Lines().back(), std::string(failing) == "EndForm" ? "DeleteStorage" : failing);
  }
  sink.Clear();
  sink.failing.clear();
  testenv::AlertRecorder alerts;
  NiffApi_WriteSetupSection(nullptr);
  NiffApi_WritePartDescription(0, 0, 7, -2);
  CNiffStringTable table;
  table.Add(new CNiffString(NewText(u"Violin"), 0));
  NiffSdkStringTable sdk = table.CreateSdkStringTable();
  NiffApi_WriteStringSection(sdk);
  CNiffStringTable::DeleteStringTable(sdk);
  NiffApi_EndNiffFile();
  EXPECT_EQ(sink.Lines(), Lines({"CreateStorage", "StartForm", "StartSetupSection", "DefaultCLT",
                                 "NiffInfo 6b 2 1 100 -1", "StartParts", "Part 0 0 7 1 -1 -1 -2", "EndParts",
                                 "StringTable 1", "String Violin", "EndSetupSection", "StartDataSection",
                                 "EndDataSection", "EndForm", "DeleteStorage"}));
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST(NiffLayerTest, WithoutASinkNothingIsWritten) {
  // The throws below prove something only while no sink is installed; one left behind by an
  // earlier test stops the test here.
  ASSERT_EQ(NiffApi_GetChunkSink(), nullptr);
  EXPECT_THROW(NiffApi_WriteTie(), CNiffWriterError);
  EXPECT_THROW(NiffApi_BeginNewPage(), CNiffWriterError);
}

// ---- descriptions ----

TEST_F(ReaderTest, NoteLinesFollowTheLineCountOfTheStaff) {
  chanfix::Score score(2);
  // The pitches are given out of order on purpose; the chord must return them highest first.
  score[1].note(chanfix::Note(chanfix::kQuarter, {{5}, {0}, {4}}));
  Install(score);
  struct Case {
    int lines;
    std::vector<int> steps;  // notes highest first: pitches 5, 4, 0
  } cases[] = {{5, {5, 4, 0}}, {2, {2, 1, 0}}, {1, {1, 0, -4}}, {3, {3, 3, 1}}};
  CKTReader reader;
  reader.SetFirstBlock(manuscriptArea[1], 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The line count is a global that the chord uses while reading, so it is set before
    // ReadFromKTDoc, and a fresh chord is read for each case. With one line, for example, the
    // steps are the pitches less 4: 5, 4, 0 become 1, 0, -4.
    StaveNumLines[1] = c.lines;
    CNiffDescriptionChord chord;
    chord.ReadFromKTDoc(manuscriptArea[1], reader, 1, false);
    std::vector<int> steps;
    for (int i = 0; i < chord.GetNoteCount(); ++i) steps.push_back(chord.GetNoteLine(i));
    EXPECT_EQ(steps, c.steps);
    // The line used for ties stays at the note's own pitch, 5, whatever the staff's line count.
    EXPECT_EQ(chord.GetNoteLineForTies(0), 5);
  }
}

TEST(NiffLayerTest, RestShapesAndPaddingRests) {
  // The shape follows the denominator: 2 for a whole, plus one for each halving. 3/8 gives 2 + 3 =
  // 5, the shape of an eighth, although its length is that of a dotted quarter; 1/64 gives 2 + 6 =
  // 8.
  EXPECT_EQ(CNiffDescriptionRest::GetNiffRestShapeFromDuration(CBeatCounter(3, 8)), 5);
  EXPECT_EQ(CNiffDescriptionRest::GetNiffRestShapeFromDuration(CBeatCounter(1, 1)), 2);
  EXPECT_EQ(CNiffDescriptionRest::GetNiffRestShapeFromDuration(CBeatCounter(1, 64)), 8);
  EXPECT_EQ(CNiffDescriptionRest::GetNiffRestShapeFromDuration(CBeatCounter(1, 128)), 9);
  const CNiffDescriptionRest pad = CNiffDescriptionRest::Create(CBeatCounter(1, 4), 2);
  EXPECT_EQ(pad.GetShape(), 4);
  EXPECT_EQ(pad.GetVoiceID(), 2);
  EXPECT_EQ(pad.GetBarCount(), 0);
  // A whole-bar rest keeps shape 2 whatever the bar's length, here 3/4, and counts as one bar,
  // whereas the padding rest above counts as none.
  const CNiffDescriptionRest whole = CNiffDescriptionRest::CreateWhole(CBeatCounter(3, 4), 0);
  EXPECT_EQ(whole.GetShape(), 2);
  EXPECT_EQ(whole.GetBarCount(), 1);
}

TEST_F(ReaderTest, TextsWriteTheirOwnChunks) {
  // The blocks are added in the order of the cases below, which are matched to them by index, so a
  // text added here needs its case at the same place. Positions of texts tied to notes come out
  // times 5 with the vertical sign turned (4 gives -20, -8 gives 40); the page title keeps its 500
  // and 80.
  chanfix::Score score(2);
  score[1].noteText(chanfix::kDynamic, 0, 4, u"mf").noteText(chanfix::kDynamic, 0, 4, u"molto f");
  score[1].noteText(chanfix::kDynamic, 0, 4, u"diminuendo").noteText(chanfix::kCopyright, 5, 6, u"(c)");
  score[1].pageText(chanfix::kTitle, 500, 80, u"Sonata").noteText(chanfix::kLyric, 0, -8, u"la");
  chanfix::GuitarChordData grid;
  grid.symbol = false;
  score[1].guitarChord(0, 0, grid);
  Install(score);
  RecordingChunkSink sink;
  struct Case {
    CNiffDescriptionText* text;
    bool needsString;
    Lines chunks;
  } cases[] = {
      {new CNiffDescriptionTextDynamic, false, {"Dynamic 6", "Anchor tmsl", "AbsPlacement 0 -20"}},
      {new CNiffDescriptionTextDynamic, true, {"Text 3", "Anchor tmsl", "AbsPlacement 0 -20"}},
      {new CNiffDescriptionTextDynamic, true, {"Text 3", "Anchor tmsl", "AbsPlacement 0 -20"}},
      {new CNiffDescriptionTextCopyright, true, {"Text 3", "Anchor tmsl", "AbsPlacement 25 -30"}},
      {new CNiffDescriptionTextTitle, true, {"Text 3", "Anchor pghd", "AbsPlacement 500 80"}},
      {new CNiffDescriptionTextLyric(2), true, {"Lyric 3 2", "Anchor tmsl", "AbsPlacement 0 40"}},
      {new CNiffDescriptionTextGuitarChord, false, {}},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    // Takes over the object allocated in the case table, so it is freed at the end of the pass.
    std::unique_ptr<CNiffDescriptionText> text(c.text);
    // The 3 is the string offset, which returns in the Text and Lyric chunks. The recognised
    // dynamic mf writes its code instead and needs no string; "molto f" falls back to text.
    text->ReadFromKTDoc(Block(score, 1, i++), 3);
    EXPECT_EQ(text->RequiresStringTableEntry(), c.needsString);
    sink.Clear();
    text->OutputToNiffFile();
    EXPECT_EQ(sink.Lines(), c.chunks);
  }
  EXPECT_EQ(CNiffDescriptionTextDynamic::GetDynamicCode(u"sfz"), 13);
  EXPECT_EQ(CNiffDescriptionTextDynamic::GetDynamicCode(u"diminuendo"), 0);
  CNiffDescriptionTextLabel label;
  label.SetText(12, 5);
  EXPECT_EQ(Utf8(label.GetString().GetText()), "12");
  EXPECT_EQ(label.GetString().GetOffset(), 5);
}

TEST_F(ReaderTest, TempoTextsShareOneTempoAndHairpinsNameTheirWedges) {
  chanfix::Score score(2);
  score[1].noteText(chanfix::kTempo, 0, 5, u"Allargando").noteText(chanfix::kTempo, 0, 5, u"Allegro");
  score[1].noteText(chanfix::kTempo, 0, 5, u"Allargando").noteText(chanfix::kTempo, 0, 5, u"sempre");
  Install(score);
  // The tempo is shared by all objects of the class, so a value left by another test would change
  // the first expectation.
  CNiffDescriptionTextTempo::ResetTempo();
  // A change before any tempo leaves 80; after Allegro (120) it scales by 80 %.
  const int expected[4] = {80, 120, 96, 96};
  for (int i = 0; i < 4; ++i) {
    // A new object on each pass shows that the tempo is carried by the class: the third text gives
    // 120 * 0.8 = 96, and "sempre", which names no tempo, leaves it there.
    CNiffDescriptionTextTempo tempo;
    tempo.ReadFromKTDoc(Block(score, 1, i), 0);
    EXPECT_EQ(tempo.GetNewBPM(), expected[i]) << i;
  }
  CNiffDescriptionTextTempo::ResetTempo();
  EXPECT_EQ(CNiffDescriptionTextTempo::GetCurrentTempo(), 80);

  CNiffDescriptionHairpin hairpin;
  // A hairpin has no direction until one is set, and asking for its string before that ends in a
  // writer error.
  EXPECT_THROW(hairpin.GetHairpinString(false), CNiffWriterError);
  hairpin.SetDirection(2);
  EXPECT_STREQ(hairpin.GetHairpinString(false), "wedge type=\"crescendo\" spread");
  EXPECT_STREQ(hairpin.GetHairpinString(true), "wedge type=\"stop\" spread");
}

// The sound volume and element of each dynamic, and the wedge's opening at its open end only.
TEST_F(ReaderTest, DynamicsCarryTheirVolumeAndHairpinsTheirOpeningAtTheOpenEnd) {
  // The last four dynamics have a code and an element but volume 0, so 0 does not mean an unknown
  // code; only the null text does. The volume is not capped at 127: ffff gives 141.
  const struct {
    const char16_t* text;
    const char16_t* element;
    int32_t volume;
  } dynamics[] = {{u"pppp", u"pppp/", 11}, {u"ppp", u"ppp/", 26}, {u"pp", u"pp/", 40},  {u"p", u"p/", 54},
                  {u"mp", u"mp/", 69},     {u"mf", u"mf/", 83},   {u"f", u"f/", 98},     {u"ff", u"ff/", 112},
                  {u"fff", u"fff/", 127},  {u"ffff", u"ffff/", 141}, {u"sf", u"sf/", 0}, {u"sfz", u"sfz/", 0},
                  {u"fp", u"fp/", 0},      {u"dim", u"dim/", 0}};
  for (const auto& d : dynamics) {
    const int32_t code = CNiffDescriptionTextDynamic::GetDynamicCode(d.text);
    ASSERT_NE(code, 0);
    EXPECT_EQ(std::u16string(CNiffDescriptionTextDynamic::GetMXMLText(code)), d.element);
    EXPECT_EQ(CNiffDescriptionTextDynamic::GetMXMLVolume(code), d.volume);
  }
  for (int32_t code : {0, 19, -1}) {
    EXPECT_EQ(CNiffDescriptionTextDynamic::GetMXMLText(code), nullptr) << code;
    EXPECT_EQ(CNiffDescriptionTextDynamic::GetMXMLVolume(code), 0) << code;
  }

  chanfix::Score score(2);
  score[1].hairpin(true, 0, 10, 100, 10, 200).hairpin(false, 0, 10, 100, 10, 200).hairpin(true, 0, 10, 100, 10, 0);
  Install(score);
  // The units are static in the writer, so they are saved here and put back at the end. Only
  // EXPECT checks stand in between, so a failed one does not skip the restoring.
  const double units = CMusicXMLWriter::GetMXMLUnitsValue();
  CMusicXMLWriter::SetMXMLUnits(0.5);
  const struct {
    int block;
    uint8_t direction;
    int32_t atStart, atStop;
  } hairpins[] = {{0, 2, 0, 100}, {1, 1, 100, 0}, {2, 2, 0, 0}, {0, 0, 0, 0}};
  for (const auto& h : hairpins) {
    CNiffDescriptionHairpin hairpin;
    hairpin.ReadFromKTDoc(Block(score, 1, h.block));
    hairpin.SetDirection(h.direction);
    EXPECT_EQ(hairpin.GetSeparation(false), h.atStart) << h.block << " " << int(h.direction);
    EXPECT_EQ(hairpin.GetSeparation(true), h.atStop) << h.block << " " << int(h.direction);
  }
  CMusicXMLWriter::SetMXMLUnits(units);
}

}  // namespace
