// Every committed test page and example page, read through the program's own page loader: the
// size, depth and resolution it reports are those of the ground truth, the loaded bitmap has the
// ink where the ground truth puts the staff lines, and ink is ink (not the paper) after loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "host/resources/HostResources.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "training/GroundTruth.h"

namespace fs = std::filesystem;
using namespace groundtruth;

namespace {

std::u16string ProgramPathOf(const fs::path& posix) {
  char16_t out[kProgramPathBuffer];
  EXPECT_EQ(Filename_PosixToSemiPosix(posix.c_str(), out, kProgramPathBuffer), noErr) << posix;
  return out;
}

// A sprite area block, sized as the page store sizes it: the reported size plus 1032 bytes.
class Area {
 public:
  explicit Area(int64_t capacity) : words_(static_cast<size_t>((capacity + 3) / 4), 0) {
    get()->size = static_cast<int32_t>(capacity);
  }
  sprite_areainfo* get() { return reinterpret_cast<sprite_areainfo*>(words_.data()); }

 private:
  std::vector<int32_t> words_;
};

// The loaded page: ink tests in the loader's conventions (1 bit: a set bit is ink; 8 bits:
// grey level, dark is ink), with a white-on-black page counted the other way round.
class LoadedPage {
 public:
  LoadedPage(sprite_areainfo* area, int bits, bool inverted) : area_(area), bits_(bits), inverted_(inverted) {
    sprite_header* h = Sprite_Header(area);
    rowBytes_ = int64_t(h->width + 1) * 4;
    pixels_ = Sprite_Pixels(area);
  }
  bool Ink(int x, int y) const {
    const unsigned char* row = pixels_ + y * rowBytes_;
    bool dark = bits_ == 1 ? ((row[x / 8] >> (x % 8)) & 1) != 0 : row[x] < 128;
    return dark != inverted_;
  }
  // Ink anywhere in the 3 x 3 pixels around a point.
  bool InkNear(double x, double y, int width, int height) const {
    int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int px = cx + dx, py = cy + dy;
        if (px >= 0 && py >= 0 && px < width && py < height && Ink(px, py)) return true;
      }
    return false;
  }

 private:
  sprite_areainfo* area_;
  int bits_;
  bool inverted_;
  int64_t rowBytes_ = 0;
  const unsigned char* pixels_ = nullptr;
};

class CommittedPagesTest : public testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    g_ImageNumberInFile = 0;
  }
};

// One case per piece, so the pieces load in parallel processes.
class CommittedPieceTest : public CommittedPagesTest, public testing::WithParamInterface<std::string> {};

std::vector<std::string> PieceNames() {
  std::vector<std::string> names;
  for (const fs::path& folder : PieceFolders()) names.push_back(folder.filename().string());
  return names;
}

}  // namespace

TEST(CommittedPages, ThereArePiecesToLoad) { EXPECT_GE(PieceNames().size(), 12u); }

TEST_P(CommittedPieceTest, EveryPageLoadsWithTheSizeAndResolutionOfItsGroundTruth) {
  std::vector<fs::path> files;
  for (const fs::path& p : PageTruthFiles())
    if (p.parent_path().filename() == GetParam()) files.push_back(p);
  ASSERT_FALSE(files.empty());
  for (const fs::path& truthPath : files) {
    SCOPED_TRACE(truthPath.filename().string());
    PageTruth truth;
    std::string error;
    ASSERT_TRUE(ReadPageTruth(truthPath, truth, error)) << error;
    std::u16string path = ProgramPathOf(truthPath.parent_path() / truth.image);

    // Measured raw: pixels, rows, bits per sample, resolution.
    int size = -1, width = -1, height = -1, mode = -1, dpi = -1;
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, &dpi, true), nullptr);
    EXPECT_EQ(width, truth.width);
    EXPECT_EQ(height, truth.height);
    EXPECT_EQ(mode, truth.bits);
    EXPECT_EQ(dpi, truth.dpi);
    int64_t rowBytes = Sprite_RowBytes(truth.width, truth.bits);
    EXPECT_EQ(size, rowBytes * truth.height);

    // Measured for a sprite area, then loaded into one.
    int words = -1, rows = -1;
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &words, &rows, &mode, &dpi, false), nullptr);
    EXPECT_EQ(size, rowBytes * truth.height + 1024);
    EXPECT_EQ(words, rowBytes / 4 - 1);
    EXPECT_EQ(rows, truth.height - 1);
    EXPECT_EQ(mode, truth.bits == 1 ? kSpriteMode1 : kSpriteMode8);
    EXPECT_EQ(dpi, truth.dpi);

    Area area(int64_t(size) + 1032);
    ASSERT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
    sprite_info info{};
    ASSERT_EQ(Sprite_ReadInfo(area.get(), "scanned", &info), nullptr);
    EXPECT_EQ(info.width, truth.width);
    EXPECT_EQ(info.height, truth.height);
    EXPECT_EQ(info.mode, truth.bits == 1 ? kSpriteMode1 : kSpriteMode8);

    // The staff lines are where the ground truth puts them: along the middle half of every
    // line of every stave, nearly every sample finds ink within a pixel.
    LoadedPage page(area.get(), truth.bits, truth.Inverted());
    for (const Stave& s : truth.staves) {
      int samples = 0, hits = 0;
      for (const Segment& line : s.lines) {
        for (int k = 0; k < 16; ++k) {
          double t = 0.25 + 0.5 * k / 15.0;
          double x = line.x0 + t * (line.x1 - line.x0), y = line.y0 + t * (line.y1 - line.y0);
          if (x < 0 || y < 0 || x >= truth.width || y >= truth.height) continue;
          ++samples;
          hits += page.InkNear(x, y, truth.width, truth.height);
        }
      }
      ASSERT_GT(samples, 0) << "stave " << s.staff << " of system " << s.system;
      EXPECT_GE(hits, samples * 9 / 10) << hits << " of " << samples << " samples on the lines of stave " << s.staff
                                        << " of system " << s.system << " found ink";
    }

    // Noteheads and barlines are inked inside their boxes.
    int boxes = 0, inked = 0;
    auto boxHasInk = [&](const Box& b) {
      int x0 = std::max(0, int(std::floor(b.x0))), y0 = std::max(0, int(std::floor(b.y0)));
      int x1 = std::min(truth.width - 1, int(std::ceil(b.x1))), y1 = std::min(truth.height - 1, int(std::ceil(b.y1)));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          if (page.Ink(x, y)) return true;
      return false;
    };
    for (const Symbol& s : truth.symbols)
      if (s.kind == "NoteHead") {
        ++boxes;
        inked += boxHasInk(s.box);
      }
    for (const Barline& b : truth.bars) {
      ++boxes;
      inked += boxHasInk(b.box);
    }
    ASSERT_GT(boxes, 0);
    EXPECT_GE(inked, boxes * 95 / 100) << inked << " of " << boxes << " notehead and barline boxes hold ink";

    // Ink is the small part of the page: the loader has not turned paper into ink.
    int64_t ink = 0, total = 0;
    for (int y = 0; y < truth.height; y += 3)
      for (int x = 0; x < truth.width; x += 3) {
        ++total;
        ink += page.Ink(x, y);
      }
    double share = double(ink) / double(total);
    EXPECT_GT(share, 0.01);
    EXPECT_LT(share, 0.30);
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, CommittedPieceTest, testing::ValuesIn(PieceNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(CommittedPagesTest, TheExamplePagesLoad) {
  fs::path folder = fs::path(KANTELO_SOURCE_DIR) / "examples";
  std::vector<fs::path> pages;
  bool pdf = false;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".tif") pages.push_back(e.path());
    if (e.path().extension() == ".pdf") {
      std::ifstream in(e.path(), std::ios::binary);
      char head[5] = {};
      in.read(head, 5);
      pdf = std::string(head, 5) == "%PDF-";
    }
  }
  EXPECT_TRUE(pdf) << "an example PDF";
  ASSERT_GE(pages.size(), 2u);
  for (const fs::path& p : pages) {
    SCOPED_TRACE(p.filename().string());
    std::u16string path = ProgramPathOf(p);
    int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, &dpi, true), nullptr);
    EXPECT_EQ(dpi, 300);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(width, 2480);   // A4 at 300 dpi
    EXPECT_EQ(height, 3508);
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &width, &height, &mode, &dpi, false), nullptr);
    Area area(int64_t(size) + 1032);
    EXPECT_EQ(Sprite_Load(area.get(), path.c_str()), nullptr);
  }
}
