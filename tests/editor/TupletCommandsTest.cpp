// Tuplets made on the selected note or rest: the bytes written, nesting and overlapping refused
// with their messages, counts and lengths that do not fit refused, and the brackets of all
// tuplets switched, with the editor's tables checked after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "document/ObjectPlacing.h"
#include "document/TupletCommands.h"
#include "editor/EditorFixture.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "support/AlertRecorder.h"

namespace {

using chanfix::Note;
using editortest::EditorPage;
using Bytes = std::vector<uint8_t>;

std::u16string Message(int number) {
  char16_t buffer[256] = {};
  Msgs_Lookup(number, buffer, 256);
  return buffer;
}

class TupletCommands : public EditorPage {
 protected:
  void SetUp() override {
    EditorPage::SetUp();
    // Each commit stores an undo step in the program's own folder.
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    Kbd_SetKeySource([](int) { return false; });
    placeobject = g_PastingObject = g_QuickEdit = false;
  }
  void TearDown() override {
    Kbd_SetKeySource(nullptr);
    placeobject = false;
    EditorPage::TearDown();
  }
  void Install(const std::function<void(chanfix::Channel&)>& fill) {
    InstallPage([&](chanfix::Channel& ch, int) { fill(ch); });
  }
  void Select(int row) {
    selrectn = row;
    ASSERT_TRUE(seteditBlock(true));
    selrectn = -1;
  }
  static Bytes RowBytes(int row) {
    const uint8_t* o = ObjectOf(row);
    return Bytes(o, o + getnumbytes(o));
  }
  // The n-th row (from 0) of notes and rests of channel 1.
  static int TimedRow(int n) {
    for (int i = 0; i < drawndata.count; ++i) {
      if (drawndata.rows[i].channel != 1) continue;
      const int cls = objectClass(ObjectOf(i)[0]);
      if ((cls == kClassNote || cls == kClassRest) && n-- == 0) return i;
    }
    return -1;
  }
  // Makes a quick tuplet on the n-th timed object; the alerts it showed.
  std::vector<std::u16string> QuickTuplet(int timed, int n, int m, bool bracket = true) {
    testenv::AlertRecorder alerts;
    Select(TimedRow(timed));
    CreateQuickTuplet(n, m, bracket);
    std::vector<std::u16string> texts;
    for (const auto& a : alerts.Shown()) texts.push_back(a.text);
    return texts;
  }
};

// The bytes of a tuplet made on a note or rest: its real length and voice, its count with the
// bracket, its unit less one; it stands in front of the object, which stays selected.
TEST_F(TupletCommands, ATupletOnANoteHoldsItsRealLengthVoiceCountAndUnit) {
  struct Case {
    const char* what;
    std::function<void(chanfix::Channel&)> object;
    int n, m;
    bool bracket;
    Bytes bytes;
    bool top;
  };
  const Case cases[] = {
      {"triplet on a quarter", [](chanfix::Channel& ch) { ch.note(Note(chanfix::kQuarter, {{4}})); }, 3, 0, true,
       {0x86, 64, 0, 0x83, 31}, true},
      {"five in the time of three eighths, voice 1",
       [](chanfix::Channel& ch) { ch.note(Note(chanfix::kEighth, {{4}}).inVoice(1)); }, 5, 3, false,
       {0x86, 48, 0x40, 5, 15}, false},
      {"duplet on a dotted quarter rest, voice 3",
       [](chanfix::Channel& ch) { ch.rest(chanfix::Rest(chanfix::kQuarter).dot().inVoice(3)); }, 2, 0, false,
       {0x86, 144, 0xC0, 2, 47}, false},
      {"127 halves in the time of 64: 8128 written, 4096 played",
       [](chanfix::Channel& ch) { ch.note(Note(chanfix::kHalf, {{4}})); }, 127, 0, false, {0x86, 0x00, 0x10, 127, 63},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install([&](chanfix::Channel& ch) {
      ch.clef(chanfix::kTreble);
      c.object(ch);
      ch.bar();
    });
    const int row = TimedRow(0);
    const Bytes object = RowBytes(row);
    const int16_t x0 = openScan.objectRects[row][0], x1 = openScan.objectRects[row][1];
    const int16_t y = openScan.objectRects[row][c.top ? 2 : 3];
    EXPECT_TRUE(QuickTuplet(0, c.n, c.m, c.bracket).empty());
    EXPECT_EDITOR_CONSISTENT(Channels());
    EXPECT_EQ(RowBytes(row), c.bytes);
    EXPECT_EQ(RowBytes(row + 1), object);
    EXPECT_EQ(std::vector<int>(openScan.objectRects[row], openScan.objectRects[row] + 4),
              std::vector<int>({x0, x1, y, y}));
    EXPECT_EQ(editrectn, row + 1);
    EXPECT_EQ(OrigBytes, int32_t(object.size()));
    EXPECT_EQ(Bytes(editBlock, editBlock + OrigBytes), object);
    Draw(1);
    EXPECT_EDITOR_CONSISTENT(Channels());
  }
}

// A tuplet may not start inside an unfinished tuplet of its voice, nor run into a later one; a
// barline ends both searches, and voice 2 fills tuplets of every voice.
TEST_F(TupletCommands, NestingAndOverlappingAreRefusedWithTheirMessages) {
  auto bar = [](chanfix::Channel& ch) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.note(Note(chanfix::kQuarter, {{5}}));
    ch.note(Note(chanfix::kQuarter, {{5}}).inVoice(1));
    ch.note(Note(chanfix::kQuarter, {{6}}));
    ch.note(Note(chanfix::kQuarter, {{7}}));
    ch.bar();
    ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  };
  struct Step {
    int timed, n;
    std::u16string message;  // empty: the tuplet is made
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::u16string nested = Message(kMsgTupletNested), overlaps = Message(kMsgTupletOverlaps);
  const Case cases[] = {
      {"on the second note of an unfinished triplet", {{0, 3, u""}, {1, 3, nested}}},
      {"on a note of another voice inside it", {{0, 3, u""}, {2, 2, u""}}},
      {"after the triplet is complete", {{0, 3, u""}, {4, 2, u""}}},
      {"running into a later triplet", {{3, 2, u""}, {0, 4, overlaps}}},
      {"ending before the later triplet", {{3, 2, u""}, {0, 2, u""}}},
      {"a barline ends the search", {{5, 2, u""}, {4, 3, u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(bar);
    for (const Step& s : c.steps) {
      const Bytes before = Channel(1);
      const std::vector<std::u16string> shown = QuickTuplet(s.timed, s.n, 0);
      EXPECT_EDITOR_CONSISTENT(Channels());
      if (s.message.empty()) {
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(manuscriptPtr[1], int32_t(before.size()) + 5);
      } else {
        EXPECT_EQ(shown, std::vector<std::u16string>({s.message}));
        EXPECT_EQ(Channel(1), before);
      }
    }
  }
  EXPECT_FALSE(nested.empty());
  EXPECT_NE(nested, overlaps);
}

// A pasted tuplet of no notes, and one whose real length does not fit 14 bits, are refused with
// message 489; so are the dialog's counts outside 2-127 and units above 126.
TEST_F(TupletCommands, CountsAndLengthsThatDoNotFitAreRefused) {
  Install([](chanfix::Channel& ch) {
    ch.clef(chanfix::kTreble);
    ch.note(Note(chanfix::kWhole, {{4}}).dot(2));
    ch.bar();
  });
  const std::u16string range = Message(kMsgTupletOutOfRange);
  ASSERT_FALSE(range.empty());
  const Bytes before = Channel(1);
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a copied tuplet of no notes", [] { const uint8_t t[5] = {0x86, 0, 0, 0x80, 0}; AddTupletToNote(t, editBlock); }},
      {"a copied tuplet too long for its bytes",
       [] { const uint8_t t[5] = {0x86, 0, 0, 127, 126}; AddTupletToNote(t, editBlock); }},
      {"the dialog's one note", [] { nedmults = 2; CreateTuplet(1, 0, true); }},
      {"the dialog's 128 notes", [] { nedmults = 2; CreateTuplet(128, 0, true); }},
      {"the dialog's 127 units", [] { nedmults = 2; CreateTuplet(3, 127, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::AlertRecorder alerts;
    Select(TimedRow(0));
    nedmults = 0;
    c.run();
    nedmults = 0;
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].text, range);
    EXPECT_EQ(Channel(1), before);
  }
}

// From the dialog with nothing selected the tuplet waits to be placed; the brackets of every
// tuplet follow the choice.
TEST_F(TupletCommands, TheDialogsTupletWaitsToBePlacedAndBracketsFollowTheChoice) {
  Install([](chanfix::Channel& ch) {
    ch.clef(chanfix::kTreble);
    for (int i = 0; i < 5; ++i) ch.note(Note(chanfix::kQuarter, {{4}}));
    ch.bar();
  });
  editrectn = -1;
  CreateTuplet(5, 4, false);
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(Bytes(editBlock, editBlock + 5), Bytes({0x86, 0, 0, 5, 4}));
  placeobject = false;
  QuickTuplet(0, 3, 0, false);
  QuickTuplet(3, 2, 0, true);
  applyTupletFormat(true);
  std::vector<int> brackets;
  for (int32_t pos = 0; pos < manuscriptPtr[1]; pos += getnumbytes(manuscriptArea[1] + pos))
    if (manuscriptArea[1][pos] == 0x86) brackets.push_back(manuscriptArea[1][pos + 3]);
  EXPECT_EQ(brackets, std::vector<int>({0x83, 0x82}));
  applyTupletFormat(false);
  brackets.clear();
  for (int32_t pos = 0; pos < manuscriptPtr[1]; pos += getnumbytes(manuscriptArea[1] + pos))
    if (manuscriptArea[1][pos] == 0x86) brackets.push_back(manuscriptArea[1][pos + 3]);
  EXPECT_EQ(brackets, std::vector<int>({3, 2}));
  EXPECT_EDITOR_CONSISTENT(Channels());
}

}  // namespace
