// vendrelbench: how long the engine takes to read a page, and how much memory it needs, beside
// how long the page takes to decode.
//
//   vendrelbench [--repeat N] [--dpi D] FILE|FOLDER...
//
// Each ground-truth file of a committed test page (a FOLDER stands for every ".txt" file under
// it; tests/data/pages: every committed page) whose page has the given resolution (default 300
// dpi) is loaded N times (default 3) and read whole, as the application reads a page: the
// engine's start-up, the page, its staves and the reading after them into the manuscript model.
// For each page the tool prints the fastest time of decoding the page image (the program's page
// loader and the 1-bit page the engine takes), of the start-up, of the reading (page, staves and
// everything after them), the ratio of the reading's time to the decoding time, and the peak
// memory of the process while the page was read (its resident set, measured afresh for each
// page) beside the size of the 1-bit page; then the times summed over the pages, with the
// seconds per page. Not a test: timings depend on the machine.
//
//   vendrelbench --output [--repeat N] [--dpi D] FILE|FOLDER...
//
// times instead, per page, the engine's own output of the model read from the page: writing it
// as a QVX file, reading that file back, and the preparation of the read score for output step by
// step: making it regular (rationalisation), its times and voices, attaching its slurs, lyrics,
// dynamics and texts, its pitches and bar start times; then writing it as the engine's MIDI file,
// its MusicXML 1.0 and 1.1 files and its NIFF file.
// Each is the fastest of N runs in milliseconds, with the size of the QVX file and the peak
// memory of the process while they ran beside the memory in use before them; beside them the
// opening time signature the time analysis found ("?" when guessed) with the page's first
// printed one, how many stave bars' voices add up, how many syllables and slurs (both ends)
// found their chords, and how many slurs are ties.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Code/Vendrel/attach.h"
#include "Code/Vendrel/config.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/exptmidi.h"
#include "Code/Vendrel/exptmxml.h"
#include "Code/Vendrel/exptniff.h"
#include "Code/Vendrel/exptutil.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/mscrutil.h"
#include "Code/Vendrel/timevoic.h"
#include "Code/Vendrel/vendrel.h"
#include "training/PageReading.h"

using namespace objectpipeline;

namespace {

using clock_type = std::chrono::steady_clock;

double msince(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// The process's peak resident set since the last reset, in MB; -1 where the system does not say.
double peakmb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

// Starts the peak resident set afresh from what the process holds now, after handing the memory
// freed by earlier pages back to the system.
void resetpeak() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Times of one page in milliseconds, and its memory in MB.
struct times {
  double decode = 0, startup = 0, read = 0;
  double peak = 0, page = 0;
  void keepfaster(const times& t) {
    decode = std::min(decode, t.decode);
    startup = std::min(startup, t.startup);
    read = std::min(read, t.read);
    peak = std::max(peak, t.peak);
  }
  void add(const times& t) {
    decode += t.decode;
    startup += t.startup;
    read += t.read;
    peak = std::max(peak, t.peak);
    page = std::max(page, t.page);
  }
};

void print(const char* label, const times& t, int pages) {
  std::printf("%-44s decode %7.0f  start-up %5.0f  read %7.0f ms  ratio %5.2f  peak %6.0f MB (page %4.1f MB)", label,
              t.decode, t.startup, t.read, t.decode > 0 ? t.read / t.decode : 0.0, t.peak, t.page);
  if (pages > 1) std::printf("  %.2f s a page", t.read / 1000.0 / pages);
  std::printf("\n");
}

// One run of a page; false when it could not be loaded or read.
bool runonce(const std::string& file, times& t, std::string& error) {
  groundtruth::PageTruth truth;
  if (!groundtruth::ReadPageTruth(file, truth, error)) return false;
  EnginePage page;
  resetpeak();
  auto start = clock_type::now();
  if (!LoadTruthPage(file, truth, page, error)) return false;
  t.decode = msince(start);
  t.page = page.bits.size() / 1048576.0;
  // The start-up alone, then the whole read (which starts the engine again, as each page does).
  start = clock_type::now();
  errortag tag = StartEngine();
  t.startup = msince(start);
  DeinitialiseVendrel();
  if (tag != nullptr) {
    error = std::string("start-up ended with ") + tag;
    return false;
  }
  const pagereading::Reading r = pagereading::ReadPage(page);
  t.peak = peakmb();
  if (!r.Read()) {
    error = "not read (staves " + std::to_string(r.staveResult) + ", reading " + std::to_string(r.readResult) +
            (r.tag ? std::string(", ") + r.tag : "") + ")";
    return false;
  }
  t.read = r.seconds * 1000.0;
  return true;
}

// The process's resident set now, in MB.
double residentmb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

// Times of the output steps of one page in milliseconds, the file's size and the memory in MB.
struct outputtimes {
  double write = 0, read = 0, rationalise = 0, timevoice = 0, attach = 0, augment = 0, midi = 0;
  double mxml = 0, mxml11 = 0;  // the MusicXML 1.0 and 1.1 writers
  double niff = 0;
  double filekb = 0, before = 0, peak = 0;
  int bars = 0, barsok = 0;  // stave bars of the prepared score, and those whose voices add up
  int syllables = 0, syllablesattached = 0, slurs = 0, slursattached = 0, ties = 0;
  std::string opening;       // the opening time signature the time analysis found
  void keepfaster(const outputtimes& t) {
    write = std::min(write, t.write);
    read = std::min(read, t.read);
    rationalise = std::min(rationalise, t.rationalise);
    timevoice = std::min(timevoice, t.timevoice);
    attach = std::min(attach, t.attach);
    augment = std::min(augment, t.augment);
    midi = std::min(midi, t.midi);
    mxml = std::min(mxml, t.mxml);
    mxml11 = std::min(mxml11, t.mxml11);
    niff = std::min(niff, t.niff);
    peak = std::max(peak, t.peak);
  }
};

// The output steps on the model of one page; false when it could not be read or a step failed.
bool outputonce(const std::string& file, outputtimes& t, std::string& error) {
  groundtruth::PageTruth truth;
  if (!groundtruth::ReadPageTruth(file, truth, error)) return false;
  EnginePage page;
  if (!LoadTruthPage(file, truth, page, error)) return false;
  MScriptScore model{};
  errortag tag = nullptr;
  const pagereading::Reading r = pagereading::ReadPage(page, nullptr, nullptr, [&](pagereading::Reading&) {
    tag = environ_guard([&] { return mscrutil_copyscore(&model, &thescore) ? nullptr : "Xheapmem"; });
  });
  if (!r.Read() || tag != nullptr) {
    error = std::string("not read") + (r.tag ? std::string(": ") + r.tag : tag ? std::string(": ") + tag : "");
    environ_guard([&] { mscrptio_tidyup(&model); });
    return false;
  }
  const std::filesystem::path qvx = std::filesystem::temp_directory_path() / ("vendrelbench" + std::to_string(getpid()) + ".qvx");
  filelocation location{};
  std::snprintf(location.path, sizeof location.path, "%s", qvx.c_str());
  MScriptScore back{};
  resetpeak();
  t.before = residentmb();
  auto start = clock_type::now();
  tag = environ_guard([&] { return mscrptio_outputscore(&model, &location); });
  t.write = msince(start);
  if (tag == nullptr) {
    t.filekb = std::filesystem::file_size(qvx) / 1024.0;
    start = clock_type::now();
    tag = environ_guard([&] { return mscrptio_inputscore(&back, qvx.c_str()); });
    t.read = msince(start);
  }
  if (tag == nullptr) {
    start = clock_type::now();
    bool added = false;
    tag = environ_guard([&] { return mscrutil_rationalisescore(&back, &added); });
    t.rationalise = msince(start);
    if (tag != nullptr && std::strcmp(tag, "Xbadstvjoin") == 0) tag = nullptr;
  }
  if (tag == nullptr) {
    start = clock_type::now();
    tag = environ_guard([&] { timevoic_doscore(&back, config_lookfortriplets() ? 1 : 0); });
    t.timevoice = msince(start);
  }
  if (tag == nullptr) {
    start = clock_type::now();
    tag = environ_guard([&] { attach_all(&back); });
    t.attach = msince(start);
  }
  if (tag == nullptr) {
    start = clock_type::now();
    tag = environ_guard([&] { exptutil_augmentscore(&back); });
    t.augment = msince(start);
    const timevoic_timesig opening = timevoic_getinitialtsig();
    t.opening = std::to_string(opening.top) + "/" + std::to_string(opening.bottom) + (opening.read ? "" : "?");
    for (int p = 0; p < back.nofpages; ++p)
      for (int y = 0; y < back.pages[p].nofsystems; ++y)
        for (int s = 0; s < back.pages[p].systems[y].nofstaves; ++s) {
          const MScriptStave& st = back.pages[p].systems[y].staves[s];
          t.bars += st.nofbars;
          for (int b = 0; b < st.nofbars; ++b) t.barsok += st.bars[b].barok ? 1 : 0;
          for (int l = 0; l < st.noflyriclines; ++l)
            for (int e = 0; e < st.lyriclines[l].nofelements; ++e) {
              ++t.syllables;
              t.syllablesattached += st.lyriclines[l].elements[e].attachsymbol >= 0 ? 1 : 0;
            }
        }
    environ_guard([&] {
      for (int p = 0; p < back.nofpages; ++p)
        for (int y = 0; y < back.pages[p].nofsystems; ++y) {
          const MScriptSystem& sys = back.pages[p].systems[y];
          for (int k = 0; k < sys.nofslurs; ++k) {
            if (sys.slurs[k].istie) {
              ++t.ties;
              continue;
            }
            ++t.slurs;
            t.slursattached += attach_slurisattached(&back, p, y, k) ? 1 : 0;
          }
        }
    });
  }
  const std::filesystem::path mid = std::filesystem::path(qvx).replace_extension(".mid");
  if (tag == nullptr) {
    filelocation midlocation{};
    std::snprintf(midlocation.path, sizeof midlocation.path, "%s", mid.c_str());
    start = clock_type::now();
    tag = environ_guard([&] { return exptMIDI_mscripttofile(&back, &midlocation, 0, nullptr); });
    t.midi = msince(start);
  }
  const std::filesystem::path xml = std::filesystem::path(qvx).replace_extension(".xml");
  using writer_t = errortag (*)(MScriptScore*, const filelocation*);
  for (auto [writer, ms] : {std::pair<writer_t, double*>{exptMXML_mscripttofile, &t.mxml},
                            std::pair<writer_t, double*>{exptMXML11_mscripttofile, &t.mxml11}}) {
    if (tag != nullptr) break;
    filelocation xmllocation{};
    std::snprintf(xmllocation.path, sizeof xmllocation.path, "%s", xml.c_str());
    start = clock_type::now();
    tag = environ_guard([&] { return writer(&back, &xmllocation); });
    *ms = msince(start);
  }
  const std::filesystem::path nif = std::filesystem::path(qvx).replace_extension(".nif");
  if (tag == nullptr) {
    filelocation niflocation{};
    std::snprintf(niflocation.path, sizeof niflocation.path, "%s", nif.c_str());
    start = clock_type::now();
    tag = environ_guard([&] { return exptNIFFg_mscripttofile(&back, &niflocation); });
    t.niff = msince(start);
  }
  t.peak = peakmb();
  std::error_code ec;
  std::filesystem::remove(nif, ec);
  std::filesystem::remove(qvx, ec);
  std::filesystem::remove(mid, ec);
  std::filesystem::remove(xml, ec);
  environ_guard([&] {
    mscrptio_tidyup(&back);
    mscrptio_tidyup(&model);
  });
  if (tag != nullptr) error = std::string("output ended with ") + tag;
  return tag == nullptr;
}

int outputbench(const std::vector<std::string>& files, int repeat, int dpi) {
  int pages = 0, failures = 0;
  outputtimes sum;
  for (const std::string& file : files) {
    groundtruth::PageTruth truth;
    std::string error;
    if (!groundtruth::ReadPageTruth(file, truth, error) || truth.dpi != dpi) continue;
    outputtimes best;
    bool ok = true;
    for (int k = 0; k < repeat && ok; ++k) {
      outputtimes t;
      ok = outputonce(file, t, error);
      if (k == 0)
        best = t;
      else
        best.keepfaster(t);
    }
    const std::string name = std::filesystem::path(file).stem().string();
    if (!ok) {
      std::printf("%-44s %s\n", name.c_str(), error.c_str());
      ++failures;
      continue;
    }
    std::string truthopening = "-";
    for (const groundtruth::Symbol& y : truth.symbols)
      if (y.kind == "TimeSignature") {
        truthopening = y.detail;
        break;
      }
    std::printf("%-44s QVX %6.0f KB  write %6.2f  read %6.2f  rationalise %6.2f  times %6.2f  attach %6.2f  pitches %6.2f"
                "  MIDI %6.2f  MusicXML %6.2f  1.1 %6.2f  NIFF %6.2f ms  peak %5.0f MB (%5.0f before)  opening %s (printed %s)  bars ok %d/%d"
                "  syllables attached %d/%d  slurs attached %d/%d  ties %d\n",
                name.c_str(), best.filekb, best.write, best.read, best.rationalise, best.timevoice, best.attach,
                best.augment, best.midi, best.mxml, best.mxml11, best.niff, best.peak, best.before, best.opening.c_str(), truthopening.c_str(), best.barsok,
                best.bars, best.syllablesattached, best.syllables, best.slursattached, best.slurs, best.ties);
    sum.write += best.write;
    sum.read += best.read;
    sum.rationalise += best.rationalise;
    sum.timevoice += best.timevoice;
    sum.attach += best.attach;
    sum.augment += best.augment;
    sum.midi += best.midi;
    sum.mxml += best.mxml;
    sum.mxml11 += best.mxml11;
    sum.niff += best.niff;
    sum.filekb += best.filekb;
    sum.peak = std::max(sum.peak, best.peak);
    ++pages;
  }
  if (pages > 1)
    std::printf("%-44s QVX %6.0f KB  write %6.2f  read %6.2f  rationalise %6.2f  times %6.2f  attach %6.2f  pitches %6.2f"
                "  MIDI %6.2f  MusicXML %6.2f  1.1 %6.2f  NIFF %6.2f ms  peak %5.0f MB\n",
                ("all " + std::to_string(pages) + " pages").c_str(), sum.filekb, sum.write, sum.read, sum.rationalise,
                sum.timevoice, sum.attach, sum.augment, sum.midi, sum.mxml, sum.mxml11, sum.niff, sum.peak);
  return failures == 0 ? 0 : 1;
}

int usage() {
  std::fprintf(stderr, "usage: vendrelbench [--output] [--repeat N] [--dpi D] FILE|FOLDER...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  int dpi = 300;
  bool output = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--output") == 0)
      output = true;
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc)
      dpi = std::atoi(argv[++i]);
    else if (argv[i][0] == '-')
      return usage();
    else
      for (const std::filesystem::path& f : TruthFiles(argv[i])) files.push_back(f.string());
  }
  if (files.empty()) return usage();
  if (output) return outputbench(files, repeat, dpi);
  times sum;
  int pages = 0, failures = 0;
  for (const std::string& file : files) {
    groundtruth::PageTruth truth;
    std::string error;
    if (!groundtruth::ReadPageTruth(file, truth, error) || truth.dpi != dpi) continue;
    times best;
    bool ok = true;
    for (int k = 0; k < repeat && ok; ++k) {
      times t;
      ok = runonce(file, t, error);
      if (k == 0)
        best = t;
      else
        best.keepfaster(t);
    }
    std::string name = std::filesystem::path(file).stem().string();
    if (!ok) {
      std::printf("%-44s %s\n", name.c_str(), error.c_str());
      ++failures;
      continue;
    }
    print(name.c_str(), best, 1);
    sum.add(best);
    ++pages;
  }
  if (pages > 1) {
    char label[64];
    std::snprintf(label, sizeof label, "all %d pages", pages);
    print(label, sum, pages);
  }
  return failures == 0 ? 0 : 1;
}
