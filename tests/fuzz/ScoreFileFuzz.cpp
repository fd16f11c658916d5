// The own score file reader: any bytes are parsed into a fresh document, and a document that loads
// must save to a file that loads again (a score the program accepts may never become one the user
// cannot reopen after saving). A score that loads is also measured page by page, as the score
// window measures the page it shows: the renderer walks whatever channels a file may hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/ManuscriptFile.h"
#include "fuzz/FuzzSupport.h"
#include "host/app/HostApp.h"
#include "platform/Gfx.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/MusicFont.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"

namespace {

// The measuring pass over every page of the loaded score, at the score window's usual size and
// zoom; the score is the open one while it is measured.
void MeasureEveryPage(ScoreDocument& doc, const ManscrptParse& info) {
  static bool ready = false;
  if (!ready) {
    host::EnsureApplication();
    GFX_Setup();
    CMusicFont::InitSymbols();
    ready = true;
  }
  g_Document.swap(doc);
  openScan.scoreStaves = info.channels > 0 ? info.channels : 0;
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
  openScan.nObjectRects = 0;
  pagenstaves = 0;
  CScoreRenderer::m_ZoomFactor = 1.33;
  WinSizeX = 1000;
  WinSizeY = 1300;
  Rect area;
  SetRect(&area, 0, 0, short(WinSizeX), short(WinSizeY));
  for (int page = 1; page <= NumPages; ++page) {
    CurrentPage = page;
    redobarlinex = true;
    BlankDraw = true;
    RedrawOutput(1, 1, nullptr, &area, false, nullptr);
  }
  CurrentPage = 0;
  g_Document.swap(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  ScoreDocument doc;
  ManscrptParse info;
  if (!parseManscrpt(data, size, false, false, doc, info)) return 0;
  MeasureEveryPage(doc, info);
  std::vector<uint8_t> saved;
  if (!buildManscrptBytes(doc, OutputScoreVersion, false, 0, saved)) {
    std::fprintf(stderr, "a score that loaded could not be laid out for saving\n");
    std::abort();
  }
  ScoreDocument again;
  ManscrptParse againInfo;
  if (!parseManscrpt(saved.data(), saved.size(), false, false, again, againInfo)) {
    std::fprintf(stderr, "a score that loaded was saved as a file that does not load (message %d)\n",
                 againInfo.message);
    std::abort();
  }
  return 0;
}
