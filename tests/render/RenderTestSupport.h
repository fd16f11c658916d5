// Shared pieces of the renderer suites: the program's drawing set up once, an off-screen page
// the renderer draws into with its window origin at the page's corner, ink boxes and PNGs.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/DrawingTestSupport.h"
#include "platform/Gfx.h"
#include "render/MusicFont.h"
#include "render/ScoreRenderer.h"

namespace rendertest {

inline void UseRenderer() {
  drawingtest::UseProgramDrawing();
  CMusicFont::InitSymbols();
}

// An off-screen page of w x h pixels, white, with the renderer's origin and redraw region on it
// at the given zoom: document (x, -d) lands on pixel (x z, d z).
class Page {
 public:
  Page(int w, int h, double zoom) : w_(w), h_(h), world_(drawingtest::MakeRect(0, 0, w, h)) {
    UseRenderer();
    savedZoom_ = CScoreRenderer::m_ZoomFactor;
    CScoreRenderer::m_ZoomFactor = zoom;
    CScoreRenderer::SetWindowOrigin(1, 1);
    CScoreRenderer::SetRedrawRegion(drawingtest::MakeRect(0, 0, w, h));
    Rect all = drawingtest::MakeRect(0, 0, w, h);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    PaintRect(&all);
    Wimp_SetColour(kBlack);
  }
  ~Page() { CScoreRenderer::m_ZoomFactor = savedZoom_; }

  int Width() const { return w_; }
  int Height() const { return h_; }
  // 0xRRGGBB of pixel (h, v).
  uint32_t Pixel(int h, int v) const {
    PixMapHandle pm = GetGWorldPixMap(world_.Get());
    const uint8_t* base = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pm));
    long row = GetPixRowBytes(pm);
    return *reinterpret_cast<const uint32_t*>(base + v * row + h * 4) & 0xFFFFFF;
  }
  // Ink: a pixel visibly darker than the white page (the soft edges of glyphs count).
  bool Inked(int h, int v) const {
    if (h < 0 || v < 0 || h >= w_ || v >= h_) return false;
    uint32_t c = Pixel(h, v);
    int r = c >> 16, g = (c >> 8) & 255, b = c & 255;
    return r * 3 + g * 6 + b < 10 * 235;
  }
  // The smallest rectangle holding every inked pixel of the area (empty when none).
  Rect InkBox(const Rect& area) const {
    Rect box = drawingtest::MakeRect(32767, 32767, -1, -1);
    for (int v = std::max<int>(0, area.top); v < std::min<int>(h_, area.bottom); ++v)
      for (int h = std::max<int>(0, area.left); h < std::min<int>(w_, area.right); ++h)
        if (Inked(h, v)) {
          box.left = std::min<short>(box.left, short(h));
          box.right = std::max<short>(box.right, short(h + 1));
          box.top = std::min<short>(box.top, short(v));
          box.bottom = std::max<short>(box.bottom, short(v + 1));
        }
    return box;
  }
  int InkCount(const Rect& area) const {
    int n = 0;
    for (int v = std::max<int>(0, area.top); v < std::min<int>(h_, area.bottom); ++v)
      for (int h = std::max<int>(0, area.left); h < std::min<int>(w_, area.right); ++h) n += Inked(h, v);
    return n;
  }
  // Saves the page as PNG under build/render-pictures/.
  std::filesystem::path Save(const std::string& name) const {
    std::filesystem::path dir = OutputFolder();
    Rect all = drawingtest::MakeRect(0, 0, w_, h_);
    PicHandle picture = host::PictureFromPort(world_.Get(), &all);
    std::filesystem::path file = dir / (name + ".png");
    EXPECT_TRUE(host::WritePictureFile(picture, file.string().c_str()));
    KillPicture(picture);
    return file;
  }
  static std::filesystem::path OutputFolder() {
    std::filesystem::path dir = std::filesystem::path(KANTELO_BUILD_DIR) / "render-pictures";
    std::filesystem::create_directories(dir);
    return dir;
  }

 private:
  int w_, h_;
  drawingtest::World world_;
  double savedZoom_;
};

// The page against its committed picture tests/render/reference/NAME.png: fewer than one pixel in
// 500 may differ in ink. With KANTELO_REMAKE_REFERENCES set the picture is remade instead
// (tests/render/remake_references.sh).
inline void CompareWithReference(const Page& page, const std::string& name) {
  std::filesystem::path ref = std::filesystem::path(KANTELO_SOURCE_DIR) / "tests/render/reference" / (name + ".png");
  std::filesystem::path made = page.Save(name);
  if (std::getenv("KANTELO_REMAKE_REFERENCES")) {
    std::filesystem::create_directories(ref.parent_path());
    std::filesystem::copy_file(made, ref, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(ref)) << ref;
  PicHandle picture = host::ReadPictureFile(ref.string().c_str());
  ASSERT_TRUE(picture);
  Page expected(page.Width(), page.Height(), 1.0);
  Rect all = drawingtest::MakeRect(0, 0, page.Width(), page.Height());
  DrawPicture(picture, &all);
  KillPicture(picture);
  int differ = 0;
  for (int v = 0; v < page.Height(); ++v)
    for (int h = 0; h < page.Width(); ++h) differ += page.Inked(h, v) != expected.Inked(h, v);
  EXPECT_LT(differ, page.Width() * page.Height() / 500) << name << ": " << differ << " pixels differ";
}

}  // namespace rendertest
