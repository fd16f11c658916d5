// examples/instruments.script end to end, on a score read in the run's home: a stave renamed
// from the German catalogue (in the list and beside the stave in the score), a stave added with a
// typed name, deleted and given back by Edit > Undo, deleted again, a name moved to the bottom; the
// saved score keeps the names and the music where it was.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/InstrumentCatalogue.h"
#include "document/ManuscriptFile.h"
#include "e2e/ProgramRun.h"
#include "host/resources/HostResources.h"
#include "records/ScoreDocument.h"
#include "support/InstrumentTablesGuard.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Saved {
  bool ok = false;
  std::vector<std::u16string> names;            // channels 1 .. n - 1
  std::vector<std::vector<uint8_t>> channels;   // channels 0 .. n - 1
};

Saved Parse(const fs::path& path) {
  Saved saved;
  const std::vector<uint8_t> bytes = ReadAll(path);
  auto doc = std::make_unique<ScoreDocument>();
  ManscrptParse info;
  if (bytes.empty() || !parseManscrpt(bytes.data(), bytes.size(), false, false, *doc, info)) return saved;
  saved.ok = true;
  for (int c = 0; c < info.channels; ++c) {
    if (c > 0) saved.names.push_back(doc->StaveInstrument[c]);
    saved.channels.emplace_back(doc->manuscriptArea[c], doc->manuscriptArea[c] + doc->manuscriptPtr[c]);
  }
  return saved;
}

// Pixels of the rectangle that are not white.
long Ink(const QImage& image, int left, int top, int right, int bottom) {
  long n = 0;
  for (int y = std::max(top, 0); y < bottom && y < image.height(); ++y)
    for (int x = std::max(left, 0); x < right && x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) ++n;
  return n;
}

long Differing(const QImage& a, const QImage& b, int left, int top, int right, int bottom) {
  long n = 0;
  for (int y = std::max(top, 0); y < bottom && y < a.height() && y < b.height(); ++y)
    for (int x = std::max(left, 0); x < right && x < a.width() && x < b.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

TEST(InstrumentDialogsRun, NamesAddDeleteUndoMoveAndSaveOnAReadScore) {
  // The quintet's page is read in the same home as its staves are named: Edit > Undo, like every
  // edit of the score window, works on a score whose page keeps its scanned positions there.
  const fs::path home = testenv::MakeTempFolder("instruments-run");
  const fs::path out = home / "out";
  fs::create_directories(out);
  const fs::path page = fs::path(KANTELO_TEST_DATA_DIR) / "pages/13-quintet/13-quintet-p1-300-clean.tif";
  ProgramRun reading(home);
  ASSERT_EQ(reading.RunScript(programrun::ExampleSteps("read.script", out), {page.string()}, 600), 0)
      << reading.Stderr();
  const Saved original = Parse(out / "score.opt");
  ASSERT_TRUE(original.ok);
  ASSERT_EQ(original.names.size(), 5u);

  // The name the German catalogue gives group 3's first instrument.
  testenv::InstrumentTablesGuard tables;
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  ASSERT_TRUE(LoadInstrumentTables());
  const auto group = catalogueGroupInstruments(instrumentTableOf(kInstLangGerman), 3);
  ASSERT_FALSE(group.empty());
  const std::u16string german = group[0].name;

  const std::string steps = programrun::ExampleSteps("instruments.script", out);
  ASSERT_FALSE(steps.empty());

  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(steps, {(out / "score.opt").string()}, 900), 0) << run.Stderr();

  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  for (const char* name : {"instruments-setup.png", "instruments-choice.png", "instruments-renamed.png",
                           "instruments-moved.png", "instruments-score-renamed.png"})
    fs::copy_file(out / name, kept / name, fs::copy_options::overwrite_existing);

  // The dialogs were drawn with their lists filled.
  const QImage setup(QString::fromStdString((out / "instruments-setup.png").string()));
  const QImage instruments(QString::fromStdString((out / "instruments-choice.png").string()));
  ASSERT_FALSE(setup.isNull());
  ASSERT_FALSE(instruments.isNull());
  EXPECT_GT(Ink(setup, 20, 40, 280, 120), 100);    // five rows of names
  EXPECT_EQ(Ink(setup, 20, 130, 280, 300), 0);     // nothing below them
  EXPECT_GT(Ink(instruments, 20, 40, 200, 240), 200);   // the nine groups
  EXPECT_GT(Ink(instruments, 220, 40, 520, 240), 100);  // the first group's instruments
  // The renamed row's ink changed in the list, and the score's instrument buttons at the left of
  // the window show the new name.
  const QImage renamed(QString::fromStdString((out / "instruments-renamed.png").string()));
  EXPECT_GT(Differing(setup, renamed, 20, 72, 280, 88), 20);
  const QImage before(QString::fromStdString((out / "instruments-score.png").string()));
  const QImage after(QString::fromStdString((out / "instruments-score-renamed.png").string()));
  ASSERT_FALSE(before.isNull());
  ASSERT_EQ(before.size(), after.size());
  // The names stand left of the staves, where nothing else changes.
  EXPECT_GT(Differing(before, after, 0, 0, 110, before.height()), 20);

  // Saved: the new name in row 2, row 0's name at the bottom, the added stave gone, the music of
  // every channel where it was.
  const Saved saved = Parse(out / "instruments-moved.opt");
  ASSERT_TRUE(saved.ok);
  const std::vector<std::u16string> names = {original.names[1], german, original.names[3], original.names[4],
                                             original.names[0]};
  EXPECT_EQ(saved.names, names);
  EXPECT_EQ(saved.channels, original.channels);
  // Before the deletion the added stave was there, named, with only the page's structure marks.
  const Saved withAdded = Parse(out / "instruments-added.opt");
  ASSERT_TRUE(withAdded.ok);
  ASSERT_EQ(withAdded.names.size(), 6u);
  EXPECT_EQ(withAdded.names[5], u"Celesta");
  ASSERT_EQ(withAdded.channels.size(), 7u);
  const std::vector<uint8_t>& added = withAdded.channels[6];
  ASSERT_FALSE(added.empty());
  for (uint8_t b : added) EXPECT_TRUE(b == 0x80 || b == 0x88 || b == 0x90) << int(b);
  // The deletion took the added stave away; Edit > Undo after it gave every byte of the score
  // before it back.
  const Saved deleted = Parse(out / "instruments-deleted.opt");
  ASSERT_TRUE(deleted.ok);
  EXPECT_EQ(deleted.names.size(), 5u);
  EXPECT_EQ(ReadAll(out / "instruments-undone.opt"), ReadAll(out / "instruments-added.opt"));
}

}  // namespace
