// examples/object-dialogs.script end to end: the etude's two pages are read in the run's home (a
// score can be edited only where its pages were read), then a clef, a key and a time signature
// are changed, a tempo text, a chord diagram, a fingering, a trill, a triplet and a multi-bar rest
// made through their dialogs, a tempo text made on page 2 too, and both texts reworded by Find and
// Replace. Each dialog's picture is checked on its pixels, each change on the score's picture at
// the object's place, the saved score's channels for the dialogs' bytes, and Edit > Undo after the
// replacement for the bytes before it.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

bool Ink(QRgb p) { return qGray(p) < 200; }
// The selection's highlight: a light blue, where the current stave's notes are dark blue.
bool Highlight(QRgb p) { return qBlue(p) >= 200 && qRed(p) <= 120 && qBlue(p) - qGreen(p) >= 60; }

struct Box {
  int left, top, right, bottom;
};

// Dark pixels of the box (the dialogs' text and marks are black on a light ground).
int Dark(const QImage& image, Box b, int below = 120) {
  int n = 0;
  for (int y = std::max(b.top, 0); y < b.bottom && y < image.height(); ++y)
    for (int x = std::max(b.left, 0); x < b.right && x < image.width(); ++x) n += qGray(image.pixel(x, y)) < below;
  return n;
}

// Pixels of the box inked in one picture and not in the other.
int ChangedInk(const QImage& before, const QImage& after, Box b) {
  int n = 0;
  for (int y = std::max(b.top, 0); y < b.bottom && y < after.height() && y < before.height(); ++y)
    for (int x = std::max(b.left, 0); x < b.right && x < after.width() && x < before.width(); ++x)
      n += Ink(before.pixel(x, y)) != Ink(after.pixel(x, y));
  return n;
}

// The middle of the pixels highlighted in `selected` and not in `before`: the object a press
// selected. (-1, -1) when there are fewer than ten.
QPoint NewlyHighlighted(const QImage& before, const QImage& selected) {
  long sx = 0, sy = 0, n = 0;
  for (int y = 0; y < selected.height() && y < before.height(); ++y)
    for (int x = 0; x < selected.width() && x < before.width(); ++x)
      if (Highlight(selected.pixel(x, y)) && !Highlight(before.pixel(x, y))) sx += x, sy += y, ++n;
  return n >= 10 ? QPoint(int(sx / n), int(sy / n)) : QPoint(-1, -1);
}

Box Around(QPoint c, int dx, int dy) { return {c.x() - dx, c.y() - dy, c.x() + dx, c.y() + dy}; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How many objects of the channel's listing begin with these bytes (as optdump writes them).
long Count(const std::vector<std::string>& objects, const std::string& bytes) {
  return std::count_if(objects.begin(), objects.end(),
                       [&](const std::string& o) { return o.rfind(bytes + " ", 0) == 0; });
}
long Containing(const std::vector<std::string>& objects, const std::string& text) {
  return std::count_if(objects.begin(), objects.end(),
                       [&](const std::string& o) { return o.find(text) != std::string::npos; });
}

TEST(ObjectDialogsRun, EachDialogMakesItsObjectOnAReadScoreAndFindAndReplaceRewordsBothPages) {
  const fs::path home = testenv::MakeTempFolder("object-dialogs");
  const fs::path out = home / "out";
  fs::create_directories(out);
  const std::vector<std::string> read = programrun::EtudePages(home);
  ProgramRun reading(home);
  ASSERT_EQ(reading.RunScript(programrun::ExampleSteps("read.script", out), read, 600), 0) << reading.Stderr();
  ASSERT_TRUE(fs::exists(out / "score.opt"));
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(programrun::ExampleSteps("object-dialogs.script", out), {(out / "score.opt").string()}, 300),
            0)
      << run.Stderr();
  EXPECT_NE(run.Stderr().find("2 texts were replaced."), std::string::npos) << run.Stderr();

  auto picture = [&](const std::string& name) {
    QImage image = programrun::KeptPicture(out / ("object-dialogs-" + name + ".png"));
    EXPECT_FALSE(image.isNull()) << name;
    return image.convertToFormat(QImage::Format_RGB32);
  };

  // The dialogs, on their items' places. The clef and symbol lists: the chosen row (58 pixels high
  // from the list's top at 40) inverted, the others not, and nothing of a fourth row drawn below
  // the list's three (over the check box or the buttons).
  const QImage clef = picture("clef"), symbol = picture("symbol");
  EXPECT_GT(Dark(clef, {22, 100, 190, 154}), 4000);
  EXPECT_LT(Dark(clef, {22, 42, 190, 96}), 1500);
  EXPECT_EQ(Dark(clef, {24, 222, 190, 256}, 60), 0);
  EXPECT_GT(Dark(symbol, {22, 158, 190, 212}), 4000);
  EXPECT_LT(Dark(symbol, {22, 100, 190, 154}), 1500);
  EXPECT_EQ(Dark(symbol, {24, 222, 60, 270}, 60), 0);
  // Key: Sharps chosen (its dot), Flats not, "2" in the number field.
  const QImage key = picture("key");
  EXPECT_GT(Dark(key, {34, 62, 46, 76}), Dark(key, {34, 40, 46, 54}) + 6);
  EXPECT_GT(Dark(key, {126, 96, 150, 114}), 5);
  // Time: Common time chosen.
  const QImage time = picture("time");
  EXPECT_GT(Dark(time, {152, 42, 164, 56}), Dark(time, {152, 64, 164, 78}) + 6);
  // The text, the multi-bar rest's and the tuplet's numbers typed into their fields.
  EXPECT_GT(Dark(picture("tempo"), {18, 48, 120, 66}), 40);
  EXPECT_GT(Dark(picture("rest"), {34, 42, 90, 60}), 10);
  EXPECT_GT(Dark(picture("tuplet"), {134, 40, 178, 58}, 200), 4);
  // Finger 3 shown by note 1's pop-up, the other notes' empty.
  const QImage fingering = picture("fingering");
  EXPECT_GT(Dark(fingering, {122, 38, 180, 56}), 4);
  EXPECT_EQ(Dark(fingering, {122, 62, 180, 80}), 0);
  // The diagram: the dot pressed on string 5 at the second fret (the grid's unit 13 from its top
  // line at 22, string 5 at 78, in item 8 at (204, 40)).
  const QImage diagram = picture("diagram");
  EXPECT_GT(Dark(diagram, {204 + 74, 40 + 37, 204 + 83, 40 + 46}), 30);
  // Find and Replace with both words, and the count it answered with.
  const QImage find = picture("find");
  EXPECT_GT(Dark(find, {118, 16, 414, 34}), 40);
  EXPECT_GT(Dark(find, {118, 92, 414, 110}), 40);
  EXPECT_GT(Dark(picture("replaced"), {60, 10, 300, 34}), 60);

  // The score after each OK: ink changed at the place of the object the press selected.
  const QImage opened = picture("opened");
  const QImage clefSelected = picture("clef-selected"), clefDone = picture("clef-done");
  const QPoint clefAt = NewlyHighlighted(opened, clefSelected);
  ASSERT_GE(clefAt.x(), 0);
  EXPECT_GT(ChangedInk(clefSelected, clefDone, Around(clefAt, 20, 40)), 100);
  // The two sharps stand right of the clef.
  const QImage keyDone = picture("key-done");
  EXPECT_GT(ChangedInk(clefDone, keyDone, {clefAt.x() + 8, clefAt.y() - 40, clefAt.x() + 60, clefAt.y() + 40}), 40);
  struct Step {
    const char* name;
    const char* before;  // the picture before the press that selected the object
    int dx, dy, least;   // the box round the selected object where ink changed, and how much
  };
  const Step steps[] = {
      {"time", "key-done", 20, 40, 60},         {"tempo", "time-done", 80, 70, 60},
      {"diagram", "tempo-done", 40, 90, 60},    {"fingering", "diagram-done", 30, 60, 8},
      {"symbol", "fingering-done", 30, 60, 30}, {"tuplet", "symbol-done", 40, 60, 8},
      {"page2", "page2-opened", 80, 70, 30},
  };
  QPoint tupletAt;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const QImage selected = picture(std::string(s.name) + "-selected");
    const QImage done = picture(std::string(s.name) + "-done");
    const QPoint at = NewlyHighlighted(picture(s.before), selected);
    ASSERT_GE(at.x(), 0);
    EXPECT_GT(ChangedInk(selected, done, Around(at, s.dx, s.dy)), s.least);
    if (std::string(s.name) == "tuplet") tupletAt = at;
  }
  // The multi-bar rest after the first barline, right of the triplet's note, on both staves.
  const QImage restBefore = picture("rest-before"), restDone = picture("rest-done");
  const int x0 = tupletAt.x() + 40, x1 = tupletAt.x() + 300;
  EXPECT_GT(ChangedInk(restBefore, restDone, {x0, tupletAt.y() - 50, x1, tupletAt.y() + 30}), 40);
  EXPECT_GT(ChangedInk(restBefore, restDone, {x0, tupletAt.y() + 40, x1, tupletAt.y() + 140}), 40);

  // The saved score: the dialogs' bytes in the upper stave (channel 1); the time signature and
  // the multi-bar rest stand for the system, so the lower stave has them too.
  auto saved = programrun::ObjectListing(out / "object-dialogs.opt", home);
  ASSERT_EQ(saved.size(), 3u);
  const std::vector<std::string>& upper = saved[1];
  const std::vector<std::string>& lower = saved[2];
  EXPECT_EQ(Count(upper, "21 00"), 1);                 // the alto clef, row 1
  EXPECT_EQ(Count(upper, "2a"), 1);                    // two sharps
  EXPECT_EQ(Count(upper, "23 25"), 1);                 // common time
  EXPECT_EQ(Count(lower, "23 25"), 1);
  EXPECT_EQ(Count(upper, "0d 01"), 1);                 // a rest of 16 bars
  EXPECT_EQ(Count(lower, "0d 01"), 1);
  EXPECT_EQ(Count(upper, "86 10 00 83 07"), 1);        // a bracketed triplet over the notes' value
  EXPECT_EQ(Count(upper, "e6 08 00 00 00"), 1);        // a trill over the note
  EXPECT_EQ(Count(upper, "7f 05 00 03 00 00 00 00"), 1);  // finger 3
  EXPECT_EQ(Count(upper, "77 07 00 00 07 c1 27 44 00 00"), 1);  // the diagram with string 5 at fret 2
  EXPECT_EQ(Containing(upper, "\"Andante\""), 2);
  EXPECT_EQ(Containing(upper, "\"Allegro\""), 0);
  // Before the replacement both texts read "Allegro"; Undo after it gives those bytes back.
  const auto texts = programrun::ObjectListing(out / "object-dialogs-texts.opt", home);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(Containing(texts.at(1), "\"Allegro\""), 2);
  EXPECT_EQ(Containing(texts.at(1), "\"Andante\""), 0);
  EXPECT_EQ(ReadText(out / "object-dialogs-undone.opt"), ReadText(out / "object-dialogs-texts.opt"));
}

}  // namespace
