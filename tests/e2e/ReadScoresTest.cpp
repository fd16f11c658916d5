// Read scores end to end through the real program: each page is read with examples/read.script,
// shown with examples/show.script and exported with tools/dev/optexport. The window's picture is
// then checked against the same score file opened and drawn here, at the window's size and zoom,
// and against a committed reference picture; every drawn chord and rest holds ink, the barlines
// stand where the page's boxes or the system's alignment put them, and the chords and rests drawn
// for each channel are the notes and rests the export writes for its part.
//
// All pages are read in one home, one after another, so that this file's test reads each page
// once (ctest runs it as one test).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ShellHooks.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "e2e/ProgramRun.h"
#include "host/windows/Windows.h"
#include "pages/PageList.h"
#include "pages/ScoreDeletion.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/Mem.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "platform/WindowLayer.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextBlockOcr.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/RenderTestSupport.h"
#include "render/RendererStartup.h"
#include "render/ScoreRenderer.h"
#include "shell/Dispatchers.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

struct ReadPage {
  const char* name;  // also the reference picture's name: read-NAME
  const char* page;  // below the source folder
};

const ReadPage kReadPages[] = {
    {"piano-minuet", "examples/piano-minuet.tif"},
    {"05-piano-minuet", "tests/data/pages/05-piano-minuet/05-piano-minuet-p1-300-clean.tif"},
    {"06-song", "tests/data/pages/06-song/06-song-p1-300-clean.tif"},
    {"09-string-trio", "tests/data/pages/09-string-trio/09-string-trio-p1-300-clean.tif"},
    {"14-piano-etude", "tests/data/pages/14-piano-etude/14-piano-etude-p1-300-clean.tif"},
};

// The example script with its out/ files moved into `out` and renamed after the page.
std::string ExampleScript(const std::string& script, const fs::path& out, const std::string& name) {
  std::string steps = programrun::ExampleSteps(script, out);
  for (auto [from, to] : {std::pair<std::string, std::string>{"score.opt", name + ".opt"},
                          {"score-window.png", name + "-window.png"}}) {
    const std::string was = " " + (out / from).string(), now = " " + (out / to).string();
    for (size_t at = steps.find(was); at != std::string::npos; at = steps.find(was, at + 1))
      steps.replace(at, was.size(), now);
  }
  return steps;
}

// Ink as the renderer's tests count it: a pixel visibly darker than the white page.
bool Inked(uint32_t rgb) {
  int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  return r * 3 + g * 6 + b < 10 * 235;
}

// The test process takes the run's folders while it opens the run's score, as the program did.
class UserFolders {
 public:
  explicit UserFolders(const fs::path& home) {
    for (const auto& [name, value] :
         {std::pair<const char*, fs::path>{"HOME", home}, {"XDG_CONFIG_HOME", home / "config"},
          {"XDG_DATA_HOME", home / "data"}, {"XDG_CACHE_HOME", home / "cache"}}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? old : "");
      setenv(name, value.c_str(), 1);
    }
    InitialiseProgramPaths();
  }
  ~UserFolders() {
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    InitialiseProgramPaths();
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

// --- The export's notes and rests ----------------------------------------------------------------

// One chord (its heads) or rest, as drawn or as exported, with its bar: the drawn bar counts the
// channel's barlines on the page, the exported one is the measure's number.
struct Event {
  bool rest;
  int heads;
  int bar;
  int32_t offset;  // drawn only: where the object lies in its channel
};
// Per part (channel, from 1) and voice (from 0), in order.
using Events = std::map<std::pair<int, int>, std::vector<Event>>;

std::string TagText(const std::string& xml, const std::string& tag) {
  size_t at = xml.find("<" + tag + ">");
  if (at == std::string::npos) return {};
  at += tag.size() + 2;
  return xml.substr(at, xml.find('<', at) - at);
}

Events ExportedEvents(const fs::path& file) {
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  const std::string xml = text.str();
  Events events;
  int part = 0, measure = 0;
  for (size_t at = 0;;) {
    const size_t partAt = xml.find("<part id=\"P", at), measureAt = xml.find("<measure number=\"", at),
                 noteAt = xml.find("<note>", at);
    const size_t next = std::min({partAt, measureAt, noteAt});
    if (next == std::string::npos) break;
    if (next == partAt) {
      part = std::atoi(xml.c_str() + partAt + 11);
      at = partAt + 1;
    } else if (next == measureAt) {
      measure = std::atoi(xml.c_str() + measureAt + 17);
      at = measureAt + 1;
    } else {
      const size_t end = xml.find("</note>", noteAt);
      if (end == std::string::npos) break;
      const std::string note = xml.substr(noteAt, end - noteAt);
      at = end;
      const std::string voiceText = TagText(note, "voice");
      const int voice = voiceText.empty() ? 0 : std::atoi(voiceText.c_str()) - 1;
      std::vector<Event>& list = events[{part, voice}];
      if (note.find("<chord/>") != std::string::npos && !list.empty() && !list.back().rest) {
        ++list.back().heads;
      } else {
        list.push_back(Event{note.find("<rest") != std::string::npos, 1, measure, -1});
      }
    }
  }
  return events;
}

// The chords and rests of the drawn rows, per channel and voice, in drawing order.
Events DrawnEvents() {
  Events events;
  std::map<int, int> bars;  // per channel: barlines drawn so far
  for (int i = 0; i < std::min<int>(drawndata.count, kDrawnCountLimit); ++i) {
    const DrawnRow& row = drawndata.rows[i];
    if (row.channel < 1 || !manuscriptArea[row.channel]) continue;
    const uint8_t* o = manuscriptArea[row.channel] + row.offset;
    const int cls = objectClass(o[0]);
    int& bar = bars.emplace(row.channel, 1).first->second;
    if (cls == 0 && !(o[0] & 0x80)) ++bar;
    if (cls == 4) events[{row.channel, noteVoice(o)}].push_back(Event{false, noteCount(o), bar, row.offset});
    if (cls == 5) events[{row.channel, restVoice(o)}].push_back(Event{true, 1, bar, row.offset});
  }
  return events;
}

// The drawn events against the exported ones: one to one and in order, apart from the rests the
// export adds to fill its bars and the chords and rests it leaves out because they overrun their
// bar (from the first that does not fit to the bar's end; listed in `cut`). Empty when they
// correspond, else where they part.
std::string Correspondence(const Events& drawn, const Events& exported, std::vector<std::string>& cut) {
  std::string faults;
  auto where = [](const std::pair<int, int>& key) {
    return "part " + std::to_string(key.first) + " voice " + std::to_string(key.second) + ": ";
  };
  static const std::vector<Event> none;
  for (const auto& [key, list] : exported) {
    auto found = drawn.find(key);
    const std::vector<Event>& mine = found == drawn.end() ? none : found->second;
    // Measure numbers and drawn bars differ by a fixed amount (a pickup bar): taken from the
    // first pair.
    const int shift = list.empty() || mine.empty() ? 0 : list[0].bar - mine[0].bar;
    size_t k = 0;
    for (size_t e = 0; e < list.size() && faults.empty();) {
      const Event& x = list[e];
      if (k < mine.size() && x.rest == mine[k].rest && x.heads == mine[k].heads && x.bar == mine[k].bar + shift) {
        ++k, ++e;
      } else if (x.rest) {
        ++e;  // a rest filling the bar
      } else if (k < mine.size() && mine[k].bar + shift < x.bar) {
        for (const int bar = mine[k].bar; k < mine.size() && mine[k].bar == bar; ++k)
          cut.push_back(where(key) + "offset " + std::to_string(mine[k].offset) + " in bar " + std::to_string(bar));
      } else {
        faults += where(key) + "exported " + std::to_string(e) + " (a chord of " + std::to_string(x.heads) +
                  " in measure " + std::to_string(x.bar) + ") is not drawn " + std::to_string(k) + "\n";
      }
    }
    if (faults.empty() && k != mine.size())
      faults += where(key) + std::to_string(mine.size() - k) + " drawn chords and rests from offset " +
                std::to_string(mine[k].offset) + " not exported\n";
  }
  for (const auto& [key, list] : drawn)
    if (!list.empty() && !exported.count(key)) faults += where(key) + "drawn, not exported\n";
  return faults;
}

// --- Barlines ------------------------------------------------------------------------------------

// How far before its line's end a barline ending the line stands, by subtype.
double SnapWidth(int subtype) {
  switch (subtype) {
    case 0: return 0;
    case 2: return 14;
    case 3: return 11;
    case 4: return 21;
    case 7: return 6;
    default: return 4.85;
  }
}

// Barlines that stand neither within 2 units of their scanned box (at the strip's scale) nor
// where the system's alignment moved them: to the box of the object before them, to their line's
// end, or (on a page without boxes) to the same x as the same barline of the system's other
// staves.
std::vector<std::string> MisplacedBarlines() {
  std::vector<std::string> faults;
  const double sx = double(screen_delta.x) * outimageZoom / 100.0;
  // Without boxes: the x of each system's barlines, by stave row and count.
  std::map<std::pair<int, int>, std::vector<int>> rowBars;
  for (int i = 0; i < std::min<int>(drawndata.count, kDrawnCountLimit); ++i) {
    const DrawnRow& row = drawndata.rows[i];
    if (row.channel < 1 || !manuscriptArea[row.channel] || row.stave < 0 || row.stave >= kDrawnStaves) continue;
    const uint8_t* o = manuscriptArea[row.channel] + row.offset;
    if (objectClass(o[0]) != 0 || (o[0] & 0x80)) continue;
    const int subtype = objectSubtype(o[0]);
    const int x = row.x0 + (subtype == 0 || subtype == 9 ? 2 : 0);
    if (openScan.nObjectRects == 0) {
      rowBars[{dstavesystem[row.stave], row.stave}].push_back(x);
      continue;
    }
    if (i >= openScan.nObjectRects) continue;  // no box of its own: placed by the layout
    const double scanned = openScan.objectRects[i][0] * sx;
    const bool atBox = std::abs(x - scanned) <= 2;
    const bool afterPrevious = i > 0 && std::abs(x - int(openScan.objectRects[i - 1][0] * sx)) <= 1;
    const bool atLineEnd = std::abs(x + SnapWidth(subtype) - dstavexen[row.stave]) <= 2;
    if (!atBox && !afterPrevious && !atLineEnd)
      faults.push_back("object " + std::to_string(i) + " (channel " + std::to_string(row.channel) + " offset " +
                       std::to_string(row.offset) + ") drawn at " + std::to_string(x) + ", scanned at " +
                       std::to_string(scanned) + ", line end " + std::to_string(dstavexen[row.stave]));
  }
  // Aligned: the k-th barline of every stave of a system at one x, where the staves have the
  // same count.
  std::map<int, std::vector<const std::vector<int>*>> systems;
  for (const auto& [key, bars] : rowBars) systems[key.first].push_back(&bars);
  for (const auto& [system, rows] : systems)
    for (size_t r = 1; r < rows.size(); ++r) {
      if (rows[r]->size() != rows[0]->size()) continue;
      for (size_t k = 0; k < rows[r]->size(); ++k)
        if (std::abs((*rows[r])[k] - (*rows[0])[k]) > 1)
          faults.push_back("system " + std::to_string(system) + " barline " + std::to_string(k) + " at " +
                           std::to_string((*rows[r])[k]) + ", not aligned with " + std::to_string((*rows[0])[k]));
    }
  return faults;
}

// --- The test ------------------------------------------------------------------------------------

// This suite's windows stand on the program's screen of runs without a display, set before the
// first test makes the application.
class ProgramScreen : public ::testing::Environment {
 public:
  void SetUp() override { host::SetOffscreenScreenSize(1280, 1024); }
};
[[maybe_unused]] ::testing::Environment* const kProgramScreen = ::testing::AddGlobalTestEnvironment(new ProgramScreen);

class ReadScores : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    hooks_.keepAll();
    hooks_.set(scoreHasUnsavedChanges, [] { return !outputSaved; }).set(DeleteScore, scoredeletion::DeleteScore);
    InstallShellWindows();
    CreateWindows(0);
  }
  void TearDown() override {
    // The score goes as a newly opened one would replace it.
    DeleteScore(-1, true);
    StopRenderer();
    Mem_Free(reinterpret_cast<void**>(&scfactors));
    Mem_Free(reinterpret_cast<void**>(&outlTable));
    CMusicFont::InitSymbols();
  }
  // The program's start-up in the run's folders (its page list, fonts, renderer and score
  // window), once; later runs only add pages to the list, which is read again.
  void StartUpIn(bool first) {
    if (first) {
      initialiseDadodOdavaFolder(false);
      OpticalMR_Initialise();
    } else {
      setupScanned();
    }
  }
  HookGuard hooks_;
};

TEST_F(ReadScores, TheWindowShowsTheFileAsDrawnHereWithItsBarlinesAndItsExport) {
  const fs::path home = testenv::MakeTempFolder("read-scores");
  const fs::path out = home / "out";
  fs::create_directories(out);
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  for (const ReadPage& p : kReadPages) {
    SCOPED_TRACE(p.name);
    const std::string name = p.name;
    const fs::path page = fs::path(KANTELO_SOURCE_DIR) / p.page;
    const fs::path score = out / (name + ".opt"), picture = out / (name + "-window.png"),
                   xml = out / (name + ".xml");
    {
      ProgramRun read(home);
      ASSERT_EQ(read.RunScript(ExampleScript("read.script", out, name), {page.string()}, 900), 0) << read.Stderr();
      ProgramRun show(home);
      ASSERT_EQ(show.RunScript(ExampleScript("show.script", out, name), {score.string()}, 300), 0) << show.Stderr();
      ASSERT_EQ(testenv::RunProgram({OPTEXPORT_PROGRAM, score.string(), xml.string()}), 0);
    }
    fs::copy_file(picture, kept / ("read-" + name + "-window.png"), fs::copy_options::overwrite_existing);
    QImage window(QString::fromStdString(picture.string()));
    ASSERT_FALSE(window.isNull());

    // The same file opened here as the program opens it, from the run's music-pages folder.
    UserFolders folders(home);
    StartUpIn(&p == &kReadPages[0]);
    char16_t path[kProgramPathBuffer];
    Filename_PosixToSemiPosix(score.c_str(), path, kProgramPathBuffer);
    outputSaved = true;  // the score opened before this one was not changed here
    // The program's score window stands right of the page list docked at the left of the screen,
    // which this start-up does not make: the window here is given the program's width.
    ASSERT_TRUE(LoadManscrptFile(path, false, false));
    Rect before;
    GetClientRect(outputWin, &before);
    SizeWindow(outputWin, int16_t(window.width()), int16_t(before.bottom - before.top), false);
    Rect client;
    GetClientRect(outputWin, &client);
    // As wide as the program's window (the width lays the staves out); as high as its picture
    // (the program's menu bar leaves its window less room).
    ASSERT_EQ(client.right - client.left, window.width());
    // The score window's redraw: the client area less the scroll bars, below the button bar and
    // the image strip.
    Rect area = drawingtest::MakeRect(0, 0, window.width() - 15, window.height() - 15);
    rendertest::Page drawn(window.width(), window.height(), CScoreRenderer::m_ZoomFactor);
    const int originY = outputVScroll - CScoreRenderer::GetScanWinHeight() - 26;
    RedrawOutput(1 - outputHScroll, originY, nullptr, &area, false, nullptr);
    // The window's first drawing already shows every system's barlines aligned.
    for (const std::string& fault : MisplacedBarlines()) ADD_FAILURE() << "in the window: " << fault;
    std::printf("%s: zoom %.3f, %d object boxes, %d stave rows, strip %d\n", p.name, CScoreRenderer::m_ZoomFactor,
                int(openScan.nObjectRects), int(ndstaves), CScoreRenderer::GetScanWinHeight());
    drawn.Save("read-" + name);

    // The window's picture is the file drawn here.
    int differ = 0;
    for (int v = area.top; v < area.bottom; ++v)
      for (int h = area.left; h < area.right; ++h) differ += Inked(window.pixel(h, v)) != drawn.Inked(h, v);
    EXPECT_LT(differ, (area.right - area.left) * (area.bottom - area.top) / 500) << differ << " pixels differ";
    rendertest::CompareWithReference(drawn, "read-" + name);

    // The whole page drawn the same way, as high as its rows reach and as wide as the screen (the
    // window shows only its left part): every drawn chord and rest holds ink. Rows are in
    // document units, y downward; the window's origin shifts them by whole pixels.
    const double z = CScoreRenderer::m_ZoomFactor;
    const int dx = -outputHScroll, dy = 1 - originY;
    int bottom = 0;
    for (int i = 0; i < std::min<int>(drawndata.count, kDrawnCountLimit); ++i)
      bottom = std::max<int>(bottom, drawndata.rows[i].y1);
    const int height = std::min(int((bottom + 40) * z) + dy, 9000);
    const int wide = std::max<int>(window.width(), before.right - before.left);
    rendertest::Page whole(wide, height, z);
    Rect all = drawingtest::MakeRect(0, 0, wide - 15, height - 1);
    RedrawOutput(1 - outputHScroll, originY, nullptr, &all, false, nullptr);
    whole.Save("read-" + name + "-whole");
    int rows = 0;
    for (int i = 0; i < std::min<int>(drawndata.count, kDrawnCountLimit); ++i) {
      const DrawnRow& r = drawndata.rows[i];
      if (r.channel < 1 || !manuscriptArea[r.channel]) continue;
      const int cls = objectClass(manuscriptArea[r.channel][r.offset]);
      if (cls != 4 && cls != 5) continue;
      ++rows;
      const Rect box = drawingtest::MakeRect(int(r.x0 * z) + dx - 2, int(r.y0 * z) + dy - 3, int(r.x1 * z) + dx + 3,
                                             int(r.y1 * z) + dy + 2);
      EXPECT_GT(whole.InkCount(box), 0) << "channel " << r.channel << " offset " << r.offset;
    }
    EXPECT_GT(rows, 20);

    for (const std::string& fault : MisplacedBarlines()) ADD_FAILURE() << fault;
    std::vector<std::string> cut;
    const std::string parted = Correspondence(DrawnEvents(), ExportedEvents(xml), cut);
    EXPECT_TRUE(parted.empty()) << parted;
    for (const std::string& c : cut) std::printf("%s: not exported, overrunning its bar: %s\n", p.name, c.c_str());
  }
}

}  // namespace
