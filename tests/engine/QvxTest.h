// Shared by the suites of the engine's stand-alone output: manuscript scores made by hand in the
// engine heap, QVX files written to and read from a temporary folder, and a comparison of two
// scores in every field the QVX file holds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscrptio.h"
#include "EngineTest.h"
#include "support/TestEnv.h"

namespace enginetest {

// Allocates a zeroed engine array of n records into the slot.
template <class T>
T* engarray(T** slot, int n) {
  // A count of zero or less still allocates one record, so the slot is not left null by an empty
  // array. A failed allocation is only recorded as a test failure; the caller goes on with
  // whatever the slot then holds.
  EXPECT_TRUE(heapmem_zalloc(slot, sizeof(T) * static_cast<std::size_t>(n > 0 ? n : 1)));
  return *slot;
}

// A score of one page of the given systems, each with the given number of staves and bars per
// stave; every bar closed by a "Single" barline at column 400 with actual time 1/1.
inline void makescore(MScriptScore* score, const std::vector<int>& staves, int bars = 1) {
  // The defaults go in first, since the fields set below would otherwise be overwritten by them.
  mscrptio_filldefaultscore(score);
  std::strcpy(score->title, "Hand made");
  engarray(&score->pages, 1);
  score->nofpages = 1;
  MScriptPage& page = score->pages[0];
  page.width = 2000;
  page.height = 3000;
  // Spacing is held in 1024ths of a pixel, so this is 20 pixels.
  page.spacing = 20 * 1024;
  engarray(&page.systems, static_cast<int>(staves.size()));
  page.nofsystems = static_cast<int>(staves.size());
  for (int y = 0; y < page.nofsystems; ++y) {
    MScriptSystem& system = page.systems[y];
    // Systems start 600 rows apart: 100, 700, 1300 and so on. With staves 160 rows apart, up to
    // three staves end before the next system begins (100 + 320 + 64 = 484).
    system.top = 100 + 600 * y;
    system.left = 50;
    system.width = 1800;
    engarray(&system.staves, staves[static_cast<std::size_t>(y)]);
    system.nofstaves = staves[static_cast<std::size_t>(y)];
    for (int s = 0; s < system.nofstaves; ++s) {
      MScriptStave& stave = system.staves[s];
      mscrptio_filldefaultstave(&stave);
      stave.top = system.top + 160 * s;
      stave.left = system.left;
      stave.width = system.width;
      engarray(&stave.bars, bars);
      // The count and the room are kept equal, so the array has no spare record and adding a
      // symbol later must enlarge it first.
      stave.nofbars = stave.nofbarstheresroomfor = bars;
      for (int b = 0; b < bars; ++b) {
        MScriptBar& bar = stave.bars[b];
        // Filled with defaults before the symbols are allocated, so that the new array and its
        // counts are what the bar keeps.
        mscrptio_filldefaultbar(&bar);
        engarray(&bar.symbols, 1);
        bar.nofsymbols = bar.nofsymbolstheresroomfor = 1;
        bar.symbols[0].tag = msym_barline;
        // Bar b closes at 400 * (b + 1), so two bars end at 400 and 800. Both line columns are
        // equal, which makes the barline one line wide in the model.
        bar.symbols[0].barline.leftlinex = 400 * (b + 1);
        bar.symbols[0].barline.rightlinex = 400 * (b + 1);
        bar.symbols[0].barline.timeslice = makeniffrat(1, 1);
      }
    }
    // The height runs from the top of the first stave to 64 rows below the top of the last: three
    // staves give 320 + 64 = 384. It reads the last stave, so each entry of staves must be at
    // least 1.
    system.height = system.staves[system.nofstaves - 1].top - system.top + 64;
  }
}

// A chord of one note at note position p with its stem up at column c (the stem's free end at
// the row of p - 7).
inline MScriptChord chordat(int c, int p = 0) {
  MScriptChord chord;
  mscrptio_filldefaultchord(&chord);
  chord.notes[0].p = p;
  // Points are given row first, then column. Note positions grow downwards, so p - 7 is above the
  // head.
  chord.flagposn = {mscrptio_noteposntostaver(p - 7), c};
  // With a single note the head end of the stem is that note's own position; a test that adds
  // notes further from the flag has to set this itself if it matters.
  chord.headend = p;
  chord.voiceID = 0;
  return chord;
}

// A chord for the voice analysis to place: one note at position p with no voice yet, in a beam
// group of its own (numbered by its column), its stem up or (down) with its free end below.
inline MScriptChord unvoicedchord(int c, int p, bool down = false) {
  MScriptChord chord = chordat(c, p);
  // Overrides the voice 0 that chordat gives, -1 marking the chord as not yet placed.
  chord.voiceID = -1;
  // Chords at different columns get different groups; two chords made at the same column would
  // share one.
  chord.beam.id = c;
  if (down) {
    // The direction and the free end have to change together: for p = 0 the end moves from
    // position -7 to position 7, while the head end stays at p.
    chord.stemup = 0;
    chord.flagposn = {mscrptio_noteposntostaver(p + 7), c};
  }
  return chord;
}

// Makes room for one more record at the end of an engine array of n.
template <class T>
void growby1(T** slot, int n) {
  // A null slot has nothing to extend, so it gets a fresh zeroed array. The count is not changed
  // here: the caller raises it after filling the new record. The array may move, so pointers into
  // the old one must not be used afterwards.
  if (*slot == nullptr)
    EXPECT_TRUE(heapmem_zalloc(slot, sizeof(T) * static_cast<std::size_t>(n + 1)));
  else
    EXPECT_TRUE(heapmem_extendarray(slot, sizeof(T), n, n + 1));
}

// Adds a symbol to a bar (before its closing barline, the bar then sorted).
inline void addsymbol(MScriptBar* bar, const MScriptSymbol& s) {
  // Room is made before the store, because index nofsymbols lies just past the end of an array
  // that is full.
  growby1(&bar->symbols, bar->nofsymbols);
  bar->symbols[bar->nofsymbols++] = s;
  bar->nofsymbolstheresroomfor = bar->nofsymbols;
  // The new symbol was appended after the closing barline; sorting by column puts it back in its
  // place. Symbols may change index here, so a test should look them up again after adding one.
  mscrptio_sortbarleftright(bar);
}

// Wraps the chord in a zeroed symbol and hands it to addsymbol. The tag must be set along with the
// chord, as it is what code such as samefilefields uses to choose which part of the symbol to
// read.
inline void addchord(MScriptBar* bar, const MScriptChord& c) {
  MScriptSymbol s{};
  s.tag = msym_chord;
  s.chord = c;
  addsymbol(bar, s);
}

// Reads in binary mode so that line endings are not translated and two files can be compared byte
// for byte. A file that cannot be opened gives an empty string and no failure, so callers
// comparing two files should also check that one is not empty.
inline std::string readtext(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces any earlier content and writes the bytes unchanged. The stream closes on return, so the
// file can be read straight afterwards.
inline void writetext(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// Builds the engine's fixed-size location from a path. The structure is zeroed and at most one
// byte less than the array is copied, so the path is always terminated; a longer path is cut
// short.
inline filelocation locationof(const std::filesystem::path& file) {
  filelocation loc{};
  std::strncpy(loc.path, file.c_str(), sizeof loc.path - 1);
  return loc;
}

// Writes the score to the file; the writer's tag.
inline errortag writeqvx(const MScriptScore* score, const std::filesystem::path& file) {
  // A named local, since the writer takes its address and it has to live until the guarded call
  // returns.
  filelocation loc = locationof(file);
  return environ_guard([&] { return mscrptio_outputscore(score, &loc); });
}

// Reads the file into the (empty) score; the reader's tag.
inline errortag readqvx(MScriptScore* score, const std::filesystem::path& file) {
  // The guard turns an error raised inside the reader into a returned tag; null means success. The
  // score must be empty, and what the reader allocates in it is the caller's to tidy up.
  return environ_guard([&] { return mscrptio_inputscore(score, file.c_str()); });
}

// Compares the characters, not the addresses, so neither pointer may be null; samefilefields
// replaces a null image path by an empty string before calling it.
inline bool sameword(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Every field the QVX file holds is equal in the two scores; the first difference is reported.
inline ::testing::AssertionResult samefilefields(const MScriptScore& a, const MScriptScore& b) {
  std::ostringstream where;
  // Captures the stream by reference, so a report carries the position written most recently, for
  // example "page 0 system 1: " followed by the field name.
  auto differ = [&](const std::string& what) { return ::testing::AssertionFailure() << where.str() << what; };
// Works on whatever a_ and b_ mean at the point of use, so each block binds those two names to the
// pair of records in hand. A difference returns from the whole function, and the text of the field
// becomes the message. Values are compared exactly, with no tolerance.
#define QVX_SAME(x)                   \
  if (!((a_.x) == (b_.x))) return differ(#x)
  {
    const MScriptScore& a_ = a;
    const MScriptScore& b_ = b;
    // Text goes through sameword, because == on character arrays would compare addresses.
    if (!sameword(a.title, b.title)) return differ("title");
    QVX_SAME(miditempo);
    QVX_SAME(midivelocity);
    QVX_SAME(midilyrics);
    QVX_SAME(midirepeats);
    QVX_SAME(preedit);
    // Checked before the loop below, which runs to a's count and indexes b's pages with it. The
    // same rule holds at each level: a count is compared before the records it counts.
    QVX_SAME(nofpages);
  }
  for (int p = 0; p < a.nofpages; ++p) {
    const MScriptPage& a_ = a.pages[p];
    const MScriptPage& b_ = b.pages[p];
    where.str("");
    where << "page " << p << ": ";
    QVX_SAME(width);
    QVX_SAME(height);
    QVX_SAME(origwidth);
    QVX_SAME(origheight);
    QVX_SAME(skewangle);
    QVX_SAME(rowoffset);
    QVX_SAME(coloffset);
    QVX_SAME(spacing);
    QVX_SAME(nofsystems);
    // A missing path and an empty one count as equal.
    if (!sameword(a_.imagefpath ? a_.imagefpath : "", b_.imagefpath ? b_.imagefpath : "")) return differ("imagefpath");
    for (int y = 0; y < a_.nofsystems; ++y) {
      // Given names of their own, because inside the next block a new a_ initialised from
      // a_.systems would refer to itself and not to the page.
      const MScriptSystem& ya = a_.systems[y];
      const MScriptSystem& yb = b_.systems[y];
      where.str("");
      where << "page " << p << " system " << y << ": ";
      {
        const MScriptSystem& a_ = ya;
        const MScriptSystem& b_ = yb;
        QVX_SAME(top);
        QVX_SAME(left);
        QVX_SAME(width);
        QVX_SAME(height);
        QVX_SAME(nofstaves);
        QVX_SAME(nofslurs);
      }
      // Slurs belong to the system, so they are compared before its staves, and a report for one
      // names only the page and system.
      for (int k = 0; k < ya.nofslurs; ++k) {
        const MScriptSlurEtc& a_ = ya.slurs[k];
        const MScriptSlurEtc& b_ = yb.slurs[k];
        QVX_SAME(leftpt.r);
        QVX_SAME(leftpt.c);
        QVX_SAME(rightpt.r);
        QVX_SAME(rightpt.c);
        QVX_SAME(radius);
      }
      for (int s = 0; s < ya.nofstaves; ++s) {
        const MScriptStave& sa = ya.staves[s];
        const MScriptStave& sb = yb.staves[s];
        where.str("");
        where << "page " << p << " system " << y << " stave " << s << ": ";
        {
          const MScriptStave& a_ = sa;
          const MScriptStave& b_ = sb;
          QVX_SAME(top);
          QVX_SAME(left);
          QVX_SAME(width);
          QVX_SAME(size);
          QVX_SAME(voicessplit);
          QVX_SAME(joinedtobelow);
          QVX_SAME(stavelink);
          QVX_SAME(invented);
          QVX_SAME(nofbars);
          QVX_SAME(noflyriclines);
          QVX_SAME(noftexts);
          QVX_SAME(nofdynamics);
          QVX_SAME(nofflowcontrols);
          QVX_SAME(noffloatingsymbols);
        }
        // From here the loops compare records by index, so the same records in a different order
        // count as a difference.
        for (int l = 0; l < sa.noflyriclines; ++l) {
          const MScriptLyricLine& la = sa.lyriclines[l];
          const MScriptLyricLine& lb = sb.lyriclines[l];
          {
            const MScriptLyricLine& a_ = la;
            const MScriptLyricLine& b_ = lb;
            QVX_SAME(abot);
            QVX_SAME(height);
            QVX_SAME(style);
            QVX_SAME(nofelements);
          }
          for (int e = 0; e < la.nofelements; ++e) {
            const MScriptLyricElement& a_ = la.elements[e];
            const MScriptLyricElement& b_ = lb.elements[e];
            QVX_SAME(extender);
            QVX_SAME(c0);
            QVX_SAME(c1);
            QVX_SAME(midc);
            if (!sameword(a_.text, b_.text)) return differ("syllable text");
          }
        }
        for (int t = 0; t < sa.noftexts; ++t) {
          const MScriptStaveText& a_ = sa.texts[t];
          const MScriptStaveText& b_ = sb.texts[t];
          QVX_SAME(abot);
          QVX_SAME(c0);
          QVX_SAME(c1);
          QVX_SAME(height);
          QVX_SAME(style);
          QVX_SAME(type);
          if (!sameword(a_.text, b_.text)) return differ("stave text");
        }
        for (int d = 0; d < sa.nofdynamics; ++d) {
          const MScriptDynamic& a_ = sa.dynamics[d];
          const MScriptDynamic& b_ = sb.dynamics[d];
          QVX_SAME(type);
          QVX_SAME(c);
          QVX_SAME(c0);
          QVX_SAME(c1);
          QVX_SAME(r);
        }
        for (int d = 0; d < sa.nofflowcontrols; ++d) {
          const MScriptFlowControl& a_ = sa.flowcontrols[d];
          const MScriptFlowControl& b_ = sb.flowcontrols[d];
          QVX_SAME(type);
          QVX_SAME(c);
          QVX_SAME(c0);
          QVX_SAME(c1);
          QVX_SAME(r);
        }
        for (int d = 0; d < sa.noffloatingsymbols; ++d) {
          const MScriptFloatingSymbol& a_ = sa.floatingsymbols[d];
          const MScriptFloatingSymbol& b_ = sb.floatingsymbols[d];
          QVX_SAME(type);
          QVX_SAME(c);
          QVX_SAME(r);
        }
        for (int bi = 0; bi < sa.nofbars; ++bi) {
          const MScriptBar& ba = sa.bars[bi];
          const MScriptBar& bb = sb.bars[bi];
          where.str("");
          where << "page " << p << " system " << y << " stave " << s << " bar " << bi << ": ";
          // The symbol count is the one field of the bar itself that is compared; its bartime, for
          // instance, is not.
          if (ba.nofsymbols != bb.nofsymbols) return differ("nofsymbols");
          for (int i = 0; i < ba.nofsymbols; ++i) {
            const MScriptSymbol& ma = ba.symbols[i];
            const MScriptSymbol& mb = bb.symbols[i];
            // Tags must agree before the switch, which reads the same kind of record from both
            // symbols on the strength of a's tag.
            if (ma.tag != mb.tag) return differ("tag of symbol " + std::to_string(i));
            switch (ma.tag) {
              case msym_clef: {
                const MScriptClef& a_ = ma.clef;
                const MScriptClef& b_ = mb.clef;
                QVX_SAME(shape);
                QVX_SAME(centre.r);
                QVX_SAME(centre.c);
                QVX_SAME(pitchposn);
                break;
              }
              case msym_keysig: {
                const MScriptKeySig& a_ = ma.keysig;
                const MScriptKeySig& b_ = mb.keysig;
                QVX_SAME(key);
                QVX_SAME(centre.r);
                QVX_SAME(centre.c);
                break;
              }
              case msym_timesig: {
                const MScriptTimeSig& a_ = ma.timesig;
                const MScriptTimeSig& b_ = mb.timesig;
                QVX_SAME(showasalpha);
                QVX_SAME(top);
                QVX_SAME(bottom);
                QVX_SAME(centre.r);
                QVX_SAME(centre.c);
                break;
              }
              case msym_barline: {
                const MScriptBarline& a_ = ma.barline;
                const MScriptBarline& b_ = mb.barline;
                // The barline's timeslice is left out of the comparison, so two barlines that
                // differ only there pass.
                QVX_SAME(type);
                QVX_SAME(leftlinex);
                QVX_SAME(rightlinex);
                QVX_SAME(invented);
                break;
              }
              // Any tag other than the four above is compared as a chord. A new kind of symbol
              // needs its own case, or its fields would be read through the chord.
              default: {
                const MScriptChord& a_ = ma.chord;
                const MScriptChord& b_ = mb.chord;
                QVX_SAME(virtualstem);
                QVX_SAME(stemup);
                QVX_SAME(stemslash);
                QVX_SAME(tuplettransform);
                QVX_SAME(tupletID);
                QVX_SAME(nofmmrestbars);
                QVX_SAME(accent);
                QVX_SAME(staccato);
                QVX_SAME(marcato);
                QVX_SAME(staccatissimo);
                QVX_SAME(tenuto);
                QVX_SAME(pause);
                QVX_SAME(upbow);
                QVX_SAME(downbow);
                QVX_SAME(trill);
                QVX_SAME(mordent);
                QVX_SAME(invmordent);
                QVX_SAME(naugdots);
                QVX_SAME(nflags);
                QVX_SAME(flagposn.r);
                QVX_SAME(flagposn.c);
                QVX_SAME(headend);
                QVX_SAME(beam.id);
                QVX_SAME(beam.nofnodes);
                QVX_SAME(beam.nofleft);
                QVX_SAME(beam.nofright);
                QVX_SAME(nofnotes);
                // Only the first nofnotes entries are compared; what lies in the unused ones does
                // not matter. The voiceID is not compared either.
                for (int n = 0; n < a_.nofnotes; ++n) {
                  QVX_SAME(notes[n].shape);
                  QVX_SAME(notes[n].staveoffset);
                  QVX_SAME(notes[n].p);
                  QVX_SAME(notes[n].accid);
                  QVX_SAME(notes[n].accid_dc);
                  QVX_SAME(notes[n].normalside);
                }
              }
            }
          }
        }
      }
    }
  }
#undef QVX_SAME
  return ::testing::AssertionSuccess();
}

}  // namespace enginetest
