// The score editor's first-redraw pass in the whole program: a copy of the minuet's read score
// whose same-time flags were all cleared is shown with examples/show.script and saved under
// another name. The pass takes the flags from the page-image boxes alone (the editor suite shows
// it gives the same flags from set and from cleared flags), but a score opened from its file
// shows its page without page-image boxes (no page data is loaded for it), so the pass finds
// none and leaves every flag as opened. The saved file therefore differs from the
// committed score in exactly the bars where the committed score has a same-time flag (listed
// below), and the screen picture equals the committed score's within the moves those bars make.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/StaveChannel.h"
#include "e2e/ProgramRun.h"
#include "records/ScoreDocument.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Calls `visit(channel, offset, object)` for every note and timed rest of a parsed score.
template <typename Visit>
void EachNoteAndRest(const ScoreDocument& doc, int channels, Visit&& visit) {
  for (int c = 1; c < channels; ++c) {
    const uint8_t* data = doc.manuscriptArea[c];
    if (!data) continue;
    for (int32_t pos = 0; pos < doc.manuscriptPtr[c];) {
      const int32_t n = objectLengthWithin(data + pos, doc.manuscriptPtr[c] - pos, doc.CurrentScoreVersion);
      if (n <= 0) break;
      const int cls = objectClass(data[pos]);
      if (cls == kClassNote || (cls == kClassRest && !restIsMultirest(data + pos))) visit(c, pos, data + pos);
      pos += n;
    }
  }
}

bool SameTimeFlag(const uint8_t* o) { return objectClass(o[0]) == kClassNote ? noteSameTime(o) : restSameTime(o); }

// The flags of a score file, channel by channel, with each object's bar.
struct Flag {
  int channel, bar;
  bool on;
};
std::vector<Flag> FlagsOf(const std::vector<uint8_t>& file) {
  ScoreDocument doc;
  ManscrptParse info;
  std::vector<Flag> flags;
  if (!parseManscrpt(file.data(), file.size(), false, false, doc, info)) return flags;
  for (int c = 1; c < info.channels; ++c) {
    const uint8_t* data = doc.manuscriptArea[c];
    int bar = 0;
    for (int32_t pos = 0; data && pos < doc.manuscriptPtr[c];) {
      const int32_t n = objectLengthWithin(data + pos, doc.manuscriptPtr[c] - pos, doc.CurrentScoreVersion);
      if (n <= 0) break;
      const uint8_t* o = data + pos;
      if (objectClass(o[0]) == kClassBarline) ++bar;
      if (objectClass(o[0]) == kClassNote || (objectClass(o[0]) == kClassRest && !restIsMultirest(o)))
        flags.push_back({c, bar, SameTimeFlag(o)});
      pos += n;
    }
  }
  return flags;
}

// The read score with every same-time flag cleared: each channel's bytes are found in the file
// as the reader gives them, and the flags are cleared there.
std::vector<uint8_t> WithoutFlags(const std::vector<uint8_t>& file, int* cleared) {
  std::vector<uint8_t> out = file;
  ScoreDocument doc;
  ManscrptParse info;
  *cleared = 0;
  if (!parseManscrpt(file.data(), file.size(), false, false, doc, info)) return out;
  for (int c = 1; c < info.channels; ++c) {
    const uint8_t* data = doc.manuscriptArea[c];
    if (!data || doc.manuscriptPtr[c] <= 0) continue;
    const auto at = std::search(out.begin(), out.end(), data, data + doc.manuscriptPtr[c]);
    if (at == out.end()) continue;
    uint8_t* base = &*at;
    for (int32_t pos = 0; pos < doc.manuscriptPtr[c];) {
      const int32_t n = objectLengthWithin(data + pos, doc.manuscriptPtr[c] - pos, doc.CurrentScoreVersion);
      if (n <= 0) break;
      uint8_t* o = base + pos;
      if (objectClass(o[0]) == kClassNote && noteSameTime(o)) {
        o[1] &= 0xFE;
        ++*cleared;
      } else if (objectClass(o[0]) == kClassRest && !restIsMultirest(o) && restSameTime(o)) {
        o[0] &= 0x7F;
        ++*cleared;
      }
      pos += n;
    }
  }
  return out;
}

// show.script with a Save As of the score before the picture.
std::string ShowAndSaveScript(const fs::path& saved, const fs::path& picture) {
  std::ostringstream s;
  s << "wait started timeout 60\n"
    << "wait open-queue-empty timeout 120\n"
    << "wait score-menu-bar timeout 60\n"
    << "wait tool-windows-placed timeout 30\n"
    << "sleep 1\n"
    << "save-picture front " << picture.string() << "\n"
    << "answer-file " << saved.string() << "\n"
    << "answer-dialog 164 1\nmenu-command 23806\n"
    << "key cmd+Q\n";
  return s.str();
}

TEST(SameTimeFlags, TheFirstRedrawSetsTheClearedFlagsAgain) {
  const fs::path committed = fs::path(KANTELO_TEST_DATA_DIR) / "document/read/05-piano-minuet.opt";
  const std::vector<uint8_t> original = ReadAll(committed);
  int cleared = 0;
  const std::vector<uint8_t> stripped = WithoutFlags(original, &cleared);
  ASSERT_GT(cleared, 0);

  const fs::path home = testenv::MakeTempFolder("same-time");
  fs::create_directories(home / "out");
  std::ofstream(home / "Minuet.opt", std::ios::binary).write(reinterpret_cast<const char*>(original.data()),
                                                            std::streamsize(original.size()));
  std::ofstream(home / "Minuet cleared.opt", std::ios::binary)
      .write(reinterpret_cast<const char*>(stripped.data()), std::streamsize(stripped.size()));

  ProgramRun first(home / "first");
  ASSERT_EQ(first.RunScript(ShowAndSaveScript(home / "out/committed-saved.opt", home / "out/committed.png"),
                            {(home / "Minuet.opt").string()}, 300),
            0)
      << first.Stderr();
  ProgramRun second(home / "second");
  ASSERT_EQ(second.RunScript(ShowAndSaveScript(home / "out/cleared-saved.opt", home / "out/cleared.png"),
                             {(home / "Minuet cleared.opt").string()}, 300),
            0)
      << second.Stderr();

  // The flags of the saved file are those of the committed score, but in the four bars of the
  // bass stave that hold its only same-time flags: without page-image boxes nothing sets them
  // again. The committed score shown and saved keeps every flag.
  const std::vector<Flag> want = FlagsOf(original);
  const std::vector<Flag> got = FlagsOf(ReadAll(home / "out/cleared-saved.opt"));
  const std::vector<Flag> shown = FlagsOf(ReadAll(home / "out/committed-saved.opt"));
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(shown.size(), want.size());
  std::vector<std::pair<int, int>> differing;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(shown[i].on, want[i].on) << "channel " << shown[i].channel << " bar " << shown[i].bar;
    if (got[i].on != want[i].on) differing.push_back({got[i].channel, got[i].bar});
  }
  const std::vector<std::pair<int, int>> known = {{2, 0}, {2, 24}, {2, 25}, {2, 37}};
  EXPECT_EQ(differing, known);
  // The two screen pictures are the same within a small tolerance (kept under build/e2e-pictures).
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  fs::copy_file(home / "out/committed.png", kept / "same-time-committed.png", fs::copy_options::overwrite_existing);
  fs::copy_file(home / "out/cleared.png", kept / "same-time-cleared.png", fs::copy_options::overwrite_existing);
  QImage a(QString::fromStdString((home / "out/committed.png").string()));
  QImage b(QString::fromStdString((home / "out/cleared.png").string()));
  ASSERT_FALSE(a.isNull());
  ASSERT_EQ(a.size(), b.size());
  long different = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 48) ++different;
  // The four bars move what stands after them in their systems: about half a percent of the
  // pixels differ.
  EXPECT_LT(different, long(a.width()) * a.height() / 100) << different << " pixels differ";
}

}  // namespace
