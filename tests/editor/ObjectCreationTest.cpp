// Creating objects from the menus and the keypad: the bytes each creation builds, attaching marks
// to the selected note (where they go and the page-image box they receive), replacing in place
// and placement, with the editor's tables checked after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assembly/GuitarChords.h"
#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorCommandHooks.h"
#include "document/EditorRows.h"
#include "document/ObjectCreation.h"
#include "document/ObjectPlacing.h"
#include "editor/EditorFixture.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "records/PageScale.h"
#include "support/TestEnv.h"

namespace {

using chanfix::Note;
using editortest::EditorPage;
using Bytes = std::vector<uint8_t>;

std::u16string Message(int number) {
  char16_t buffer[256] = {};
  Msgs_Lookup(number, buffer, 256);
  return buffer;
}

// A text object as the editor writes it in `version`: first byte, length field, own bytes, then
// the characters.
Bytes Text(uint8_t version, uint8_t first, const Bytes& own, const std::u16string& chars = u"") {
  Bytes chars8;
  for (char16_t c : chars) {
    chars8.push_back(uint8_t(c & 0xFF));
    if (version >= 3) chars8.push_back(uint8_t(c >> 8));
  }
  const size_t field = own.size() + chars8.size();
  Bytes out{first, uint8_t(field & 0xFF)};
  if (version >= 3) out.push_back(uint8_t(field >> 8));
  out.insert(out.end(), own.begin(), own.end());
  out.insert(out.end(), chars8.begin(), chars8.end());
  return out;
}

class ObjectCreation : public EditorPage {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    // Each commit stores an undo step in the program's own folder.
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    Kbd_SetKeySource([](int) { return false; });
    placeobject = g_PastingObject = g_QuickEdit = QnzAdjust = false;
    hooks_.set(OpenTextEditDlg, [] { ++opened_[0]; });
    hooks_.set(OpenFingeringDlg, [] { ++opened_[1]; });
    hooks_.set(OpenChordDiagramDlg, [] { ++opened_[2]; });
    hooks_.set(packGuitarChordDiagram, [](uint8_t* o, bool show, int base, const int* strings) {
      guitarframe frame{};
      frame.baseFret = uint8_t(base);
      for (int i = 0; i < 6; ++i) frame.strings[i] = uint8_t(strings[i]);
      SetGuitarChordBlockSymbol(o, show, &frame);
    });
    opened_[0] = opened_[1] = opened_[2] = 0;
  }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    placeobject = g_PastingObject = g_QuickEdit = false;
    EditorPage::TearDown();
  }

  // One stave of `fill` in stream version `version`, drawn with boxes.
  void InstallVersion(uint8_t version, const std::function<void(chanfix::Channel&)>& fill) {
    chanfix::Score score(2, version);
    score[0].endPage().endScore();
    fill(score[1]);
    score[1].endSystem().endPage().endScore();
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    StaveNumLines[1] = 5;
    openScan.scoreStaves = score.channelCount();
    StaveSize = 24;
    Draw(1);
    // A page image is drawn at a finer scale than the score: its notes stand further apart than
    // the widths the attached objects reach beyond their notes.
    for (int i = 0; i < openScan.nObjectRects; ++i)
      for (int k = 0; k < 2; ++k) openScan.objectRects[i][k] = int16_t(openScan.objectRects[i][k] * 4);
  }
  void Select(int row) {
    selrectn = row;
    ASSERT_TRUE(seteditBlock(true));
    selrectn = -1;
  }
  static Bytes EditBlockBytes() {
    const int32_t n = editBlockObjectLength();
    return n > 0 ? Bytes(editBlock, editBlock + n) : Bytes{};
  }
  static Bytes RowBytes(int row) {
    const uint8_t* o = ObjectOf(row);
    return Bytes(o, o + getnumbytes(o));
  }
  static std::vector<int> Box(int row) {
    return {openScan.objectRects[row][0], openScan.objectRects[row][1], openScan.objectRects[row][2],
            openScan.objectRects[row][3]};
  }
  // The n-th note row (from 0) of channel 1.
  static int NoteRow(int n) {
    int row = -1;
    for (int i = 0; i <= n; ++i) row = RowOf(kClassNote, 1, row + 1);
    return row;
  }

  static inline int opened_[3] = {};
};

void Melody(chanfix::Channel& ch) {
  ch.clef(chanfix::kTreble).time(4, 4);
  ch.note(Note(chanfix::kQuarter, {{4}}).inVoice(1));
  ch.note(Note(chanfix::kEighth, {{5}}).inVoice(1).dot());
  ch.note(Note(chanfix::kQuarter, {{6}}).inVoice(1).dot(2));
  ch.rest(chanfix::kEighth, 1);
  ch.note(Note(chanfix::kHalf, {{2}}).inVoice(1));
  ch.bar();
}

// With nothing selected every creation builds its object in the template of its class and waits
// to be placed; the bytes are those of the creation table, in both text formats.
TEST_F(ObjectCreation, WithNothingSelectedEachCreationBuildsItsBytesAndWaitsToBePlaced) {
  for (uint8_t version : {uint8_t(2), uint8_t(5)}) {
    SCOPED_TRACE(int(version));
    InstallVersion(version, Melody);
    QnzVoice = 2;
    // The diagram's three packed bytes: shown, base fret 0, strings 7 3 2 0 1 0.
    const uint8_t d0 = uint8_t(1 | ((7 & 3) << 6)), d1 = uint8_t((7 >> 2) | (3 << 1) | (2 << 4) | ((0 & 1) << 7)),
                  d2 = uint8_t((0 >> 1) | (1 << 2) | (0 << 5));
    struct Case {
      const char* what;
      std::function<void()> create;
      Bytes bytes;
    };
    const Case cases[] = {
        {"single barline", [] { CreateBarline(0); }, {0x00}},
        {"barline 1", [] { CreateBarline(1); }, {0x30}},
        {"barline 2", [] { CreateBarline(2); }, {0x38}},
        {"barline 4", [] { CreateBarline(4); }, {0x10}},
        {"barline 5", [] { CreateBarline(5); }, {0x18}},
        {"barline 6", [] { CreateBarline(6); }, {0x20}},
        {"barline 7 keeps the template", [] { edbarlineBlock[0] = 0x08; CreateBarline(7); }, {0x08}},
        {"treble clef", [] { CreateClef(0); }, {0x09, 0}},
        {"clef 4", [] { CreateClef(4); }, {0x09, 4}},
        {"clef 12", [] { CreateClef(12); }, {0x39, 1}},
        {"clef 16", [] { CreateClef(16); }, {0x51, 0}},
        {"seven flats", [] { CreateKeysig(0); }, {0x72}},
        {"one flat", [] { CreateMajKeysig(6); }, {0x12}},
        {"no key", [] { CreateKeysig(7); }, {0x02}},
        {"one sharp", [] { CreateMinKeysig(8); }, {0x1A}},
        {"seven sharps", [] { CreateKeysig(14); }, {0x7A}},
        {"time 3/4 as symbol, hidden", [] { CreateTimesig(3, 5, true, true); }, {0x1B, 5 + 8 + 32}},
        {"time 6/8", [] { CreateTimesig(6, 4, false, false); }, {0x33, 4}},
        {"multirest of 20 bars, voice 2", [] { CreateRest(20); }, {0x4D, 0x01 + 2 * 64}},
        {"multirest of 1023 bars", [] { CreateRest(1023); }, {0xFD, 0x3F + 2 * 64}},
        {"pedal", [] { CreateSymbol(209); }, {0xD6, 0, 0, 1, 0}},
        {"ornament", [] { CreateSymbol(215); }, {0xE6, 0, 0, 4, 0}},
        {"to coda", [] { CreateSymbol(224); }, Text(version, 0x4F, {0, 7}, u"To Coda")},
        {"segno", [] { CreateSymbol(225); }, Text(version, 0x57, {0, 7}, u"D.S. al coda")},
        {"fingering", [] { CreateFingering(); }, Text(version, 0x7F, {1, 0, 0, 0, 0})},
        {"chord symbol", [] { CreateChordSymbol(); }, Text(version, 0x77, {0, 7, 2, 0, 0, 0, 0})},
        {"chord diagram", [] { CreateChordDiagram(); }, Text(version, 0x77, {0, 7, d0, d1, d2, 0, 0})},
        {"staff text 0", [] { CreateStaffText(0); }, Text(version, 21 * 8 + 7, {0, 0x87}, Message(396))},
        {"staff text 1", [] { CreateStaffText(1); }, Text(version, 22 * 8 + 7, {0, 5}, Message(397))},
        {"staff text 2", [] { CreateStaffText(2); }, Text(version, 23 * 8 + 7, {0, 5}, Message(398))},
        {"staff text 3", [] { CreateStaffText(3); }, Text(version, 1 * 8 + 7, {0, 0x87}, Message(399))},
        {"staff text 4", [] { CreateStaffText(4); }, Text(version, 0 * 8 + 7, {0, 0x87}, Message(401))},
        {"staff text 256", [] { CreateStaffText(256); }, Text(version, 4 * 8 + 7, {0, 5}, Message(400))},
        {"crescendo", [] { CreateLine(0); }, Text(version, 0x97, {0, 0, 0x14, 0x28, 0, 0x14, 0x0A})},
        {"diminuendo", [] { CreateLine(1); }, Text(version, 0x9F, {0, 0, 0x14, 0x28, 0, 0x14, 0x0A})},
        {"slur below", [] { CreateLine(2); }, {0x8E, 0, 0, 0x40, 0x88}},
        {"slur above", [] { CreateLine(3); }, {0x8E, 0, 0, 0x40, 0x08}},
        {"ending", [] { CreateLine(4); }, Text(version, 0x67, {0, 30, 1}, u"1.")},
        {"subtitle keeps the template's position",
         [version] {
           std::memcpy(edmiscBlock + textHeaderSize(version), "\x11\x22\x33\x44", 4);
           CreateSystemText(6);
         },
         Text(version, 25 * 8 + 7, {0x11, 0x22, 0x33, 0x44}, Message(1230))},
        {"copyright", [] { CreateSystemText(9); }, Text(version, 8 * 8 + 7, {0x11, 0x22, 0x33, 0x44}, Message(1233))},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      placeobject = false;
      QnzAdjust = true;
      editrectn = -1;
      nedmults = 0;
      const Bytes channel = Channel(1);
      c.create();
      EXPECT_EQ(EditBlockBytes(), c.bytes);
      EXPECT_TRUE(placeobject);
      EXPECT_FALSE(QnzAdjust);
      EXPECT_EQ(Channel(1), channel);
    }
    EXPECT_FALSE(Message(1230).empty());
  }
}

// Choices outside the tables build nothing and leave placement as it was.
TEST_F(ObjectCreation, ChoicesOutsideTheTablesDoNothing) {
  InstallVersion(5, Melody);
  const std::function<void()> calls[] = {
      [] { CreateBarline(3); },      [] { CreateKeysig(-1); },     [] { CreateKeysig(15); },
      [] { CreateRest(0); },         [] { CreateRest(1024); },     [] { CreateTimesig(32, 2, false, false); },
      [] { CreateSymbol(210); },     [] { CreateSymbol(216); },    [] { CreateSymbol(226); },
      [] { CreateStaffText(5); },    [] { CreateLine(5); },        [] { CreateSystemText(4); },
      [] { CreateSystemText(10); },
  };
  for (const auto& call : calls) {
    editBlock = nullptr;
    placeobject = false;
    call();
    EXPECT_EQ(editBlock, nullptr);
    EXPECT_FALSE(placeobject);
  }
}

// Each mark attached to the selected note: where it is inserted, the page-image box it gets from
// the note's, the dialog that opens, and the tables after the step.
TEST_F(ObjectCreation, EachAttachmentGoesBesideTheNoteWithItsBox) {
  // The page unit follows the installed score's stave size, so it is taken after each installation
  // (before it, it is whatever an earlier test left).
  double step = 0;
  const int res = 300;
  struct Case {
    const char* what;
    std::function<void()> create;
    bool before;
    int cls;
    // The expected box from the note's box (x0, x1, top, bottom).
    std::function<std::vector<int>(const std::vector<int>&)> box;
    int dialog;  // 0 text, 1 fingering, 2 chord diagram, -1 none
  };
  const Case cases[] = {
      {"fingering", [] { CreateFingering(); }, true, kClassText,
       [&](const std::vector<int>& n) { return std::vector<int>{n[0], int(n[1] + 5 * step), n[2] - 40, n[2] - 40}; }, 1},
      {"chord symbol", [] { CreateChordSymbol(); }, false, kClassText,
       [&](const std::vector<int>& n) { return std::vector<int>{n[0], int(n[1] + 10 * step), n[2], n[2]}; }, 2},
      {"chord diagram", [] { CreateChordDiagram(); }, false, kClassText,
       [&](const std::vector<int>& n) { return std::vector<int>{n[0], int(n[1] + 10 * step), n[2], n[2]}; }, 2},
      {"expression below", [] { CreateStaffText(0); }, false, kClassText,
       [&](const std::vector<int>& n) { return std::vector<int>{n[0], int(n[1] + 10 * step), n[3], n[3]}; }, 0},
      {"tempo above", [] { CreateStaffText(2); }, false, kClassText,
       [&](const std::vector<int>& n) { return std::vector<int>{n[0], int(n[1] + 10 * step), n[2], n[2]}; }, 0},
      {"crescendo", [] { CreateLine(0); }, true, kClassText,
       [&](const std::vector<int>& n) { return std::vector<int>{n[0], int(n[1] + 30 * step), n[3], n[3]}; }, -1},
      {"ending", [] { CreateLine(4); }, true, kClassText,
       [&](const std::vector<int>& n) { return std::vector<int>{n[0], int(n[1] + 30 * step), n[3], n[3]}; }, 0},
      {"pedal", [] { CreateSymbol(208); }, true, kClassGroup,
       [&](const std::vector<int>& n) {
         return std::vector<int>{n[0], n[1] + res / 15, n[2] - res / 15, n[2] - res / 15};
       }, -1},
      {"to coda", [] { CreateSymbol(224); }, false, kClassText,
       [&](const std::vector<int>& n) { return std::vector<int>{n[0], n[1], n[2], n[2]}; }, 0},
  };
  for (uint8_t version : {uint8_t(2), uint8_t(5)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " in version " << int(version));
      InstallVersion(version, Melody);
      step = mm0_5topix();
      opened_[0] = opened_[1] = opened_[2] = 0;
      const int note = NoteRow(1);
      const Bytes noteBytes = RowBytes(note);
      const std::vector<int> noteBox = Box(note);
      const int rows = drawndata.count;
      Select(note);
      c.create();
      EXPECT_EDITOR_CONSISTENT(Channels());
      ASSERT_EQ(drawndata.count, rows + 1);
      const int added = c.before ? note : note + 1;
      const int noteNow = c.before ? note + 1 : note;
      EXPECT_EQ(RowBytes(noteNow), noteBytes);
      EXPECT_EQ(objectClass(ObjectOf(added)[0]), c.cls);
      EXPECT_EQ(Box(added), c.box(noteBox));
      // The group is kept with the note selected; a text stays the edited object.
      EXPECT_EQ(editrectn, c.cls == kClassGroup ? noteNow : added);
      EXPECT_EQ(OrigBytes, getnumbytes(ObjectOf(editrectn)));
      for (int d = 0; d < 3; ++d) EXPECT_EQ(opened_[d], d == c.dialog ? 1 : 0) << d;
      EXPECT_FALSE(placeobject);
      Draw(1);
      EXPECT_EDITOR_CONSISTENT(Channels());
    }
  }
}

// Marks attach to notes and rests only (lines to notes only); a pedal spans the following note of
// its voice, the ending and the hairpin take the line's own bytes.
TEST_F(ObjectCreation, MarksAttachOnlyToNotesAndRests) {
  InstallVersion(5, Melody);
  const Bytes before = Channel(1);
  Select(RowOf(kClassBarline));
  CreateSymbol(208);
  CreateFingering();
  EXPECT_EQ(Channel(1), before);
  EXPECT_FALSE(placeobject);
  Select(RowOf(kClassRest));
  CreateLine(0);
  EXPECT_EQ(Channel(1), before);
  CreateStaffText(3);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(manuscriptPtr[1], int32_t(before.size()) + int32_t(Text(5, 0x0F, {0, 0x87}, Message(399)).size()));
  // A pedal on the first note spans the second (a dotted eighth: 16 + 8) in the note's voice.
  Select(NoteRow(0));
  CreateSymbol(208);
  const int pedal = NoteRow(0) - 1;
  EXPECT_EQ(RowBytes(pedal), Bytes({0xD6, 24, 1 * 64, 0, 0}));
  EXPECT_EQ(Bytes(edgroupingBlock, edgroupingBlock + 5), Bytes({0xD6, 0, 0, 0, 0}));
  // The ending's position becomes 0, 5; the hairpin's bytes those of a line.
  Select(NoteRow(2));
  CreateLine(4);
  EXPECT_EQ(RowBytes(NoteRow(2) - 1), Text(5, 0x67, {0, 5, 1}, u"1."));
  Select(NoteRow(2));
  CreateLine(1);
  EXPECT_EQ(RowBytes(NoteRow(2) - 1), Text(5, 0x9F, {0, 0, 5, 30, 0, 5, 1}));
  EXPECT_EDITOR_CONSISTENT(Channels());
}

// A slur over a multiple selection of four notes of voice 1 spans the second, third and fourth
// notes; the rest between them and notes of other voices do not count.
TEST_F(ObjectCreation, ASlurOverAMultipleSelectionSpansTheNotesAfterTheFirst) {
  for (int type : {2, 3}) {
    SCOPED_TRACE(type);
    InstallVersion(5, [](chanfix::Channel& ch) {
      ch.clef(chanfix::kTreble).time(4, 4);
      ch.note(Note(chanfix::kQuarter, {{4}}).inVoice(1));
      ch.note(Note(chanfix::kEighth, {{5}}).inVoice(1).dot());
      ch.note(Note(chanfix::kQuarter, {{3}}).inVoice(2));
      ch.note(Note(chanfix::kQuarter, {{6}}).inVoice(1).dot(2));
      ch.rest(chanfix::kEighth, 1);
      ch.note(Note(chanfix::kHalf, {{2}}).inVoice(1));
      ch.note(Note(chanfix::kHalf, {{2}}).inVoice(1));
      ch.bar();
    });
    const int notes[4] = {NoteRow(0), NoteRow(1), NoteRow(3), NoteRow(4)};
    const std::vector<int> first = Box(notes[0]), last = Box(notes[3]);
    Select(notes[0]);
    nedmults = 4;
    for (int i = 0; i < 4; ++i) editmultn[i] = int16_t(notes[i]);
    CreateLine(type);
    EXPECT_EDITOR_CONSISTENT(Channels());
    // The slur stands in front of the first note and is linked to the last: its end is the fourth
    // note of its voice from it (byte 1 holds that count less two once linked).
    EXPECT_EQ(RowBytes(notes[0]), Bytes({0x8E, 2, 0x40, 0x40, uint8_t(type == 2 ? 0x88 : 0x08)}));
    EXPECT_EQ(nedmults, 0);
    // Byte 4 bit 7 set: the slur stands above the notes.
    const int lift = 300 / 50;
    const bool up = type == 2;
    EXPECT_EQ(Box(notes[0]), std::vector<int>({(first[0] + first[1]) / 2, (last[0] + last[1]) / 2,
                                               up ? first[2] - lift : first[3] + lift,
                                               up ? last[2] - lift : last[3] + lift}));
  }
}

// A pedal made over a multiple selection of four notes of voice 1 spans the durations of the
// second, third and fourth; notes of other voices, rests and notes after the selection do not count.
TEST_F(ObjectCreation, APedalOverAMultipleSelectionSpansTheNotesAfterTheFirst) {
  InstallVersion(5, [](chanfix::Channel& ch) {
    ch.clef(chanfix::kTreble).time(4, 4);
    ch.note(Note(chanfix::kQuarter, {{4}}).inVoice(1));
    ch.note(Note(chanfix::kEighth, {{5}}).inVoice(1).dot());
    ch.note(Note(chanfix::kQuarter, {{3}}).inVoice(2));
    ch.note(Note(chanfix::kQuarter, {{6}}).inVoice(1).dot(2));
    ch.rest(chanfix::kEighth, 1);
    ch.note(Note(chanfix::kHalf, {{2}}).inVoice(1));
    ch.note(Note(chanfix::kHalf, {{2}}).inVoice(1));
    ch.bar();
  });
  const int notes[4] = {NoteRow(0), NoteRow(1), NoteRow(3), NoteRow(4)};
  Select(notes[0]);
  nedmults = 4;
  for (int i = 0; i < 4; ++i) editmultn[i] = int16_t(notes[i]);
  CreateSymbol(209);
  EXPECT_EDITOR_CONSISTENT(Channels());
  // Dotted eighth (24) + double-dotted quarter (32 + 16 + 8) + half (64) = 144.
  EXPECT_EQ(RowBytes(notes[0]), Bytes({0xD6, 144, 0x40, 1, 0}));
  // The pedal joins the selection, the note stays the edited object.
  ASSERT_EQ(nedmults, 5);
  EXPECT_EQ(editmultn[4], notes[0]);
  EXPECT_EQ(editrectn, notes[0] + 1);
}

// A single selection's slur ends at the next note of the voice; without one it does nothing.
TEST_F(ObjectCreation, ASlurNeedsALaterNoteOfItsVoice) {
  InstallVersion(5, Melody);
  Select(NoteRow(0));
  CreateLine(2);
  EXPECT_EQ(RowBytes(NoteRow(0) - 1), Bytes({0x8E, 0, 64, 0x40, 0x88}));
  const Bytes before = Channel(1);
  Select(NoteRow(3));
  CreateLine(2);
  EXPECT_EQ(Channel(1), before);
}

// A text added to a note while a multiple selection stands joins it; the entries behind move on.
TEST_F(ObjectCreation, AnAttachedTextJoinsTheMultipleSelection) {
  InstallVersion(5, Melody);
  const int a = NoteRow(1), b = NoteRow(3);
  nedmults = 2;
  editmultn[0] = int16_t(a);
  editmultn[1] = int16_t(b);
  editrectn = a;
  CreateStaffText(1);
  EXPECT_EDITOR_CONSISTENT(Channels());
  ASSERT_EQ(nedmults, 3);
  EXPECT_EQ(editmultn[0], a);
  EXPECT_EQ(editmultn[1], b + 1);
  EXPECT_EQ(editmultn[2], a + 1);
  EXPECT_EQ(objectSubtype(ObjectOf(a + 1)[0]), 22);
  EXPECT_EQ(objectClass(ObjectOf(b + 1)[0]), kClassNote);
}

// Staff texts of other subtypes are not attached; pasting opens no dialog.
TEST_F(ObjectCreation, StaffTextsOfOtherSubtypesAreNotAttached) {
  InstallVersion(5, Melody);
  Select(NoteRow(0));
  const Bytes before = Channel(1);
  const uint8_t offsets[4] = {0, 5, 0, 0};
  for (int subtype : {2, 3, 9, 24, 25}) {
    std::basic_string<uint8_t> text;
    if (!buildTextObject(subtype, offsets, u"x", 5, text)) {
      text = {uint8_t(subtype * 8 + 7), 3, 0, 0, 5, 'x'};
    }
    AddStaffTextToNote(text.data());
    EXPECT_EQ(Channel(1), before) << subtype;
  }
  g_PastingObject = true;
  std::basic_string<uint8_t> text;
  ASSERT_TRUE(buildTextObject(4, offsets, u"A", 5, text));
  AddStaffTextToNote(text.data());
  EXPECT_EQ(opened_[0], 0);
  EXPECT_EQ(objectSubtype(ObjectOf(NoteRow(0) + 1)[0]), 4);
}

// A page text placed by a click goes in front of the page's closing marks in channel 0, at the
// click's position in page units; a position beyond the 16-bit range is held at its largest.
TEST_F(ObjectCreation, APageTextGoesToTheEndOfThePagesTitles) {
  for (uint8_t version : {uint8_t(2), uint8_t(5)}) {
    SCOPED_TRACE(int(version));
    InstallVersion(version, Melody);
    opened_[0] = 0;
    CreateSystemText(5);
    ASSERT_TRUE(placeobject);
    placeobject = false;
    const int rows = drawndata.count;
    const int32_t used = manuscriptPtr[0];
    const double unit = mm0_1topix();
    AddSystemTextToPage(edmiscBlock, 300, 9000000);
    EXPECT_EDITOR_CONSISTENT(Channels());
    ASSERT_EQ(drawndata.count, rows + 2);
    const uint8_t* stored = manuscriptArea[0] + used - 2;
    const int h = textHeaderSize(version);
    EXPECT_EQ(objectSubtype(stored[0]), 5);
    EXPECT_EQ(stored[h] | (stored[h + 1] << 8), int(300 / unit));
    EXPECT_EQ(stored[h + 2] | (stored[h + 3] << 8), 65535);
    EXPECT_EQ(manuscriptArea[0][manuscriptPtr[0] - 2], kEndOfPage);
    EXPECT_EQ(editstave, -2);
    EXPECT_EQ(opened_[0], 1);
    Draw(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

TEST_F(ObjectCreation, TheClefDialogStartsAtTheSelectedClef) {
  InstallVersion(5, [](chanfix::Channel& ch) {
    ch.raw({0x39, 1});  // code 7, octave 1
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.raw({0x09, 4});  // code 1, octave 4
    ch.raw({0x09, 3});  // code 1, octave 3: not in the dialog
    ch.bar();
  });
  int selection = -5;
  CreateClefDefaultSelection(&selection);
  EXPECT_EQ(selection, 0);
  const int first = RowOf(kClassClef);
  const int expected[3] = {12, 4, 0};
  for (int i = 0, row = first; i < 3; ++i, row = RowOf(kClassClef, 1, row + 1)) {
    ASSERT_GE(row, 0);
    Select(row);
    selection = -5;
    CreateClefDefaultSelection(&selection);
    EXPECT_EQ(selection, expected[i]) << i;
  }
  Select(NoteRow(0));
  CreateClefDefaultSelection(&selection);
  EXPECT_EQ(selection, 0);
}

// A note built while a rest is selected replaces the rest in place; a barline built while a note
// is selected waits to be placed and the note stays in the score.
TEST_F(ObjectCreation, CompatibleObjectsReplaceInPlaceOthersArePlaced) {
  InstallVersion(5, Melody);
  const int rest = RowOf(kClassRest);
  Select(rest);
  const int rows = drawndata.count;
  CreateKeysig(9);
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(drawndata.count, rows);
  EXPECT_EQ(RowBytes(rest), Bytes({0x2A}));
  EXPECT_FALSE(g_QuickEdit);
  EXPECT_FALSE(placeobject);

  const Bytes before = Channel(1);
  Select(NoteRow(0));
  CreateBarline(1);
  EXPECT_EQ(Channel(1), before);
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(editrectn, -1);
  EXPECT_EQ(EditBlockBytes(), Bytes({0x30}));
}

TEST_F(ObjectCreation, CompatibilityByClassAndTextFamily) {
  auto text = [](int subtype) { return Bytes{uint8_t(subtype * 8 + 7), 2, 0, 0, 0}; };
  const Bytes barline{0x00}, clef{0x09, 0}, key{0x02}, time{0x23, 2}, note{0x0C, 0x14, 0, 0, 0, 20},
      rest{0x55, 0}, slur{0x8E, 0, 0, 0x40, 0x88}, tie{0x86, 0, 0, 0, 0}, tuplet{0x9E, 0, 0, 3, 0};
  struct Case {
    Bytes old, replacement;
    bool compatible;
  };
  const Case cases[] = {
      {barline, {0x30}, true},    {barline, clef, false},     {clef, note, true},       {note, rest, true},
      {rest, key, true},          {key, time, false},         {time, {0x1B, 3}, true},  {time, barline, false},
      {slur, slur, true},         {slur, tie, false},         {tie, tie, false},        {tuplet, tuplet, false},
      {text(21), text(9), true},  {text(24), text(0), true},  {text(5), text(25), true}, {text(17), text(0), false},
      {text(18), text(19), true}, {text(18), text(21), false}, {text(12), text(12), false},
      {text(26), text(26), false}, {text(14), note, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compatibleObjects(c.old.data(), c.replacement.data()), c.compatible)
        << int(c.old[0]) << " by " << int(c.replacement[0]);
}

}  // namespace

namespace {

// Copying a chord with two of its three notes selected copies a two-note chord, which replaces a
// rest in place; a copied tuplet pasted onto a rest changes nothing; copying across two staves
// takes the notes and rests of the first one's stave, and pasting them waits to be placed.
TEST_F(ObjectCreation, CopyAndPasteThroughTheCuttingBlock) {
  InstallPage(
      [](chanfix::Channel& ch, int) {
        ch.clef(chanfix::kTreble);
        ch.note(Note(chanfix::kQuarter, {{2}, {4}, {6}}));
        ch.rest(chanfix::kQuarter);
        ch.group(0, 64, 0, 3, 31);
        ch.note(Note(chanfix::kQuarter, {{3}}));
        ch.bar();
      },
      2);
  const int chord = RowOf(kClassNote);
  Select(chord);
  const Bytes chordBytes = RowBytes(chord);
  std::fill(std::begin(selectedNote), std::end(selectedNote), uint8_t(0));
  selectedNote[0] = selectedNote[2] = 1;
  fillCuttingBlock();
  ASSERT_EQ(nCuttingBlockEntries, 1);
  const Bytes twoNotes = {0x14, chordBytes[1], chordBytes[2], chordBytes[3], chordBytes[4], chordBytes[5], chordBytes[7]};
  EXPECT_EQ(Bytes(cuttingBlock[0], cuttingBlock[0] + 7), twoNotes);
  EXPECT_EQ(cuttingBlockOrigBlockN[0], chord);

  const int rest = RowOf(kClassRest);
  Select(rest);
  pasteCuttingBlock();
  EXPECT_EDITOR_CONSISTENT(Channels());
  EXPECT_EQ(RowBytes(rest), twoNotes);
  Draw(1);

  // The tuplet copied and pasted onto the rest of the second stave.
  Select(RowOf(kClassGroup));
  fillCuttingBlock();
  const Bytes before = Channel(2);
  Select(RowOf(kClassRest, 2));
  pasteCuttingBlock();
  EXPECT_EQ(Channel(2), before);

  // A multiple selection over both staves: the first stave's notes and rests only, placed
  // relative to the selection's top left.
  const int a = RowOf(kClassNote, 1), b = RowOf(kClassNote, 2), c = RowOf(kClassNote, 1, a + 1),
            bar = RowOf(kClassBarline, 1);
  nedmults = 4;
  editmultn[0] = int16_t(a);
  editmultn[1] = int16_t(bar);
  editmultn[2] = int16_t(b);
  editmultn[3] = int16_t(c);
  fillCuttingBlock();
  ASSERT_EQ(nCuttingBlockEntries, 2);
  EXPECT_EQ(cuttingBlockOrigBlockN[0], a);
  EXPECT_EQ(cuttingBlockOrigBlockN[1], c);
  const int left = std::min({drawndata.rows[a].x0, drawndata.rows[b].x0, drawndata.rows[c].x0, drawndata.rows[bar].x0});
  EXPECT_EQ(cuttingBlockRelPos[1].dx, drawndata.rows[c].x0 - left);
  placeobject = false;
  pasteCuttingBlock();
  EXPECT_TRUE(placeobject);
  EXPECT_TRUE(g_PastingObject);
  EXPECT_EQ(EditBlockBytes(), RowBytes(a));
  nedmults = 0;
  clearCuttingBlock();
  EXPECT_EQ(nCuttingBlockEntries, 0);
}

}  // namespace
