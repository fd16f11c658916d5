// Damaged stave channels that still walk: objects cut short by the channel's end, texts whose
// length field claims more than the channel holds, texts without terminator. Each is drawn and
// measured reading nothing outside the channel (the sanitizer build checks the reads); an object
// cut short is only counted and ends the channel's walk.
#include "render/StaveFixture.h"

namespace {

using chanfix::Channel;
using chanfix::Note;
using stavetest::Box;
using stavetest::kH;
using stavetest::kW;
using Damaged = stavetest::StavePage;
using rendertest::Page;

struct DamageCase {
  const char* what;
  std::function<void(Channel&)> fill;
  int rows;  // drawn-object count: the crotchet's row, then the damaged object's number
};

TEST_F(Damaged, CutShortObjectsAreCountedAndEndTheWalk) {
  const DamageCase cases[] = {
      // A chord of 31 notes of which the channel holds none: its header runs over the system's
      // end mark and the page's.
      {"chord cut short", [](Channel& c) { c.note(Note(chanfix::kQuarter, {{4}})).raw({0xFC, 0x14, 0, 0}); }, 2},
      // A group of five bytes with two left.
      {"group cut short", [](Channel& c) { c.note(Note(chanfix::kQuarter, {{4}})).raw({0x8E}); }, 2},
      // A lyric whose length field claims 200 bytes.
      {"text longer than the channel", [](Channel& c) { c.note(Note(chanfix::kQuarter, {{4}})).raw({0x0F, 200, 0, 0}); },
       2},
      // A lyric whose text runs to the object's end without a terminator is drawn.
      {"text without terminator",
       [](Channel& c) { c.note(Note(chanfix::kQuarter, {{4}})).noteTextBytes(chanfix::kLyric, 0, -3, {'l', 0, 'a', 0}); },
       2},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWith(c.fill);
    Page page(kW, kH, 1.0);
    std::vector<Box> rows = MeasureAndDraw(page);
    EXPECT_EQ(c.rows, int(rows.size()));
    EXPECT_EQ(Box({69, 79, 48, 75}), rows[0]);
  }
}

}  // namespace
