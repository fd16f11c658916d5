// The score editor under sequences of edits, for the fuzz target editor_ops and the editor
// suite's replay of its inputs. The first four bytes choose the page edited, loaded afresh for
// each input: the first page of the minuet's ground-truth channels (drawn blind, the drawn boxes
// taken as page-image boxes), or a page of one of the committed read scores
// (tests/data/document/read/) with its own page data. Every further four bytes choose one step:
// loading the edit block, amending (a byte of the
// object changed), inserting the template of a class at the caret, deleting, a barline changed in
// every stave, or the page drawn again, with pitches kept or not and the Command key held or not.
// After every step the channels walk, their page starts are those their marks give, the drawn
// rows stand on their objects in offset order and every row has its page-image box.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/ShellHooks.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "host/app/HostApp.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/HostResources.h"
#include "pages/PageData.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/Paths.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/MusicFont.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "support/EditorChecker.h"
#include "support/GroundTruthChannels.h"

namespace editorops {

inline bool g_command = false;

inline gtchannels::Piece& Minuet() {
  static gtchannels::Piece piece = [] {
    gtchannels::Piece p;
    std::string error;
    if (!gtchannels::ConvertPiece(std::filesystem::path(KANTELO_SOURCE_DIR) / "tests/data/pages/05-piano-minuet", p,
                                  error)) {
      std::fprintf(stderr, "cannot convert the minuet: %s\n", error.c_str());
      std::abort();
    }
    return p;
  }();
  return piece;
}

inline void DrawBlind() {
  std::fill(std::begin(barlinex), std::end(barlinex), 0);
  redobarlinex = true;
  CScoreRenderer::SetOutImageHeight(kNoOutimage);
  CScoreRenderer::m_ZoomFactor = 1.33;
  WinSizeX = 1200;
  BlankDraw = true;
  Rect all;
  SetRect(&all, 0, 0, 1199, 1199);
  RedrawOutput(1, 1, nullptr, &all, false, nullptr);
}

inline void LoadPage() {
  g_Document.clear();
  const gtchannels::Piece& piece = Minuet();
  gtchannels::InstallPiece(piece, g_Document, [](int c, const chanfix::Bytes& bytes) {
    if (bytes.empty() || !MoreManMem(c, int32_t(bytes.size()))) return;
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = piece.score->channelCount();
  openScan.scannedDpi = 300;
  StaveSize = 24;
  CurrentPage = 1;
  openScan.nObjectRects = 0;
  pagenstaves = 0;
  DrawBlind();
  for (int i = 0; i < drawndata.count; ++i) {
    const DrawnRow& r = drawndata.rows[i];
    openScan.objectRects[i][0] = r.x0;
    openScan.objectRects[i][1] = r.x1;
    openScan.objectRects[i][2] = r.y0;
    openScan.objectRects[i][3] = r.y1;
  }
  openScan.nObjectRects = drawndata.count;
  pagenstaves = ndstaves > 0 ? ndstaves : 1;
  DrawBlind();
  pagenstaves = 0;
  editrectn = selrectn = -1;
  nedmults = 0;
  InsertBefore = false;
  OrigBytes = 0;
  editBlock = nullptr;
}

// The committed read scores a fuzz input may choose after the ground-truth minuet.
inline constexpr const char* kReadScores[] = {"05-piano-minuet", "13-quintet", "14-piano-etude", "10-orchestra"};

// Loads page 1 + `page` (modulo the page count) of the committed read score `name` as the program
// shows it: the score file, the page's page data (boxes and staves), the page drawn blind.
inline bool LoadReadScore(const char* name, int page) {
  // The open score is the run's own: nothing to save before another is opened.
  scoreHasUnsavedChanges.set([] { return false; });
  DeleteScore.set([](int, bool) { return true; });
  const std::filesystem::path file =
      std::filesystem::path(KANTELO_SOURCE_DIR) / "tests/data/document/read" / (std::string(name) + ".opt");
  char16_t path[kProgramPathBuffer];
  if (Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer) != noErr) return false;
  if (!LoadManscrptFile(path, false, false) || NumPages < 1) return false;
  StaveSize = 24;
  CurrentPage = 1 + page % NumPages;
  openScan.nObjectRects = 0;
  loadPageData(false, false, nullptr, nullptr);
  DrawBlind();
  editrectn = selrectn = -1;
  nedmults = 0;
  InsertBefore = false;
  OrigBytes = 0;
  editBlock = nullptr;
  return drawndata.count > 0;
}

// Sets up the drawing, the music font, the Command key's source and the editor's templates once.
inline void Prepare() {
  static const bool ready = [] {
    host::EnsureApplication();
    host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
    GFX_Setup();
    CMusicFont::InitSymbols();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    setupEditor();
    return true;
  }();
  (void)ready;
}

// Runs the steps of `data` on a fresh copy of the page; what went wrong, "" when nothing did.
inline std::string RunSteps(const uint8_t* data, size_t size) {
  Prepare();
  Kbd_SetKeySource([](int key) { return g_command && key == kCommandKey; });
  if (size < 4) return "";
  const int score = data[0] % (1 + int(std::size(kReadScores)));
  if (score == 0) {
    LoadPage();
  } else if (!LoadReadScore(kReadScores[score - 1], data[1])) {
    return std::string("cannot load the read score ") + kReadScores[score - 1] + "\n";
  }
  const std::string loaded = editorcheck::Problems(openScan.scoreStaves);
  if (!loaded.empty()) return "as loaded:\n" + loaded;
  for (size_t i = 4; i + 4 <= size && i < 4 * 65; i += 4) {
    const int op = data[i] % 6;
    const int count = drawndata.count;
    const int row = count > 0 ? ((data[i + 1] << 8) | data[i + 2]) % count : -1;
    const uint8_t flags = data[i + 3];
    g_MaintainNotePitches = (flags & 1) != 0;
    g_command = (flags & 2) != 0;
    switch (op) {
      case 0:  // load the edit block from a row
        selrectn = row;
        seteditBlock((flags & 4) != 0);
        selrectn = -1;
        break;
      case 1: {  // amend: one byte after the first changed
        selrectn = row;
        const bool loaded = seteditBlock(true);
        selrectn = -1;
        const int32_t length = editBlockObjectLength();
        if (!loaded || length < 2) break;
        editBlock[1 + flags % (length - 1)] ^= uint8_t(data[i + 2] | 1);
        updateEditor(true, (flags & 8) != 0, false, (flags & 16) != 0, (flags & 32) != 0);
        break;
      }
      case 2: {  // insert the template of a class at the caret by the row
        if (row < 0) break;
        selrectn = -1;
        irectx1 = crectx1 = drawndata.rows[row].x0 + (flags & 7);
        currStave = getdstave(row) < 0x10000 ? getdstave(row) : -2;
        if (!seteditBlock((flags & 4) != 0)) break;
        static const uint8_t kClasses[] = {kClassBarline, kClassClef, kClassKeySig, kClassNote, kClassRest, kClassGroup};
        const int cls = kClasses[data[i + 2] % 6];
        editBlock = editTemplate(cls);
        if (cls == kClassNote) {
          ednotesBlock[0] = 0x0C;
          ednotesBlock[5] = uint8_t(1 + data[i + 1] % 31);
        }
        updateEditor(false, (flags & 8) != 0, false, (flags & 16) != 0, (flags & 32) != 0);
        break;
      }
      case 3:  // delete
        selrectn = row;
        if (seteditBlock(true)) updateEditorDel(false, (flags & 16) != 0, (flags & 8) != 0);
        selrectn = -1;
        break;
      case 4:  // a barline changed in every stave
        selrectn = row;
        if (seteditBlock(true) && objectClass(editBlock[0]) == kClassBarline && objectSubtype(editBlock[0]) < 16) {
          editBlock[0] = uint8_t((flags & 7) << 3);
          updateEditor(true, false, false, false, false);
        }
        selrectn = -1;
        break;
      default: {  // the page drawn again, its boxes kept where the rows still have them
        const int boxes = openScan.nObjectRects;
        DrawBlind();
        if (drawndata.count != boxes) {
          for (int r = boxes; r < drawndata.count; ++r) {
            openScan.objectRects[r][0] = drawndata.rows[r].x0;
            openScan.objectRects[r][1] = drawndata.rows[r].x1;
            openScan.objectRects[r][2] = drawndata.rows[r].y0;
            openScan.objectRects[r][3] = drawndata.rows[r].y1;
          }
          openScan.nObjectRects = drawndata.count;
        }
        editrectn = -1;
        break;
      }
    }
    const std::string problems = editorcheck::Problems(openScan.scoreStaves);
    if (!problems.empty()) {
      g_command = false;
      return "after step " + std::to_string(i / 4 - 1) + " (operation " + std::to_string(op) + "):\n" + problems;
    }
  }
  g_command = false;
  g_Document.clear();
  drawndata.count = 0;
  openScan.nObjectRects = 0;
  return "";
}

}  // namespace editorops
