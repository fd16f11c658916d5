// The text-character definitions of "TextChrs": compiling the development text, and tuning and
// measuring it on rendered tablature pages.
//
//   textchrs compile TEXT OUT     compiles the development text into a definitions file
//   textchrs tune FOLDER...       proposes definitions for the characters 0-9 and x from the
//                                 fret numbers of the rendered pages under the folders, and
//                                 first-pass definitions from the same numbers with their
//                                 string's line drawn back in (written as development text to
//                                 standard output)
//   textchrs eval FILE FOLDER...  reads every single-digit fret number (and dead note) of the
//                                 pages with the definitions file, as engraved and with the line
//                                 drawn in: right above 99, right above 89 and wrong above 89,
//                                 clean and degraded pages apart
//
// Tuning uses the pages of `tools/learned/render.py --set tab` (tools/learned/music/tab-*.ly): a
// guitar tab stave, fret numbers 0-9 on every string and a dead note (x) before each rest. The
// committed test page of guitar music (tests/data/pages/07-guitar) measures, never tunes. The
// samples are those of the training library (training/ClassifierSamples.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "reading/DataFiles.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextCharacters.h"
#include "training/ClassifierSamples.h"
#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace {

struct Sample : classifiersamples::CharSample {
  bool clean;
  bool lined;  // cut from the copy of its page with the string lines drawn back across the numbers
  const objectpipeline::EnginePage* page;
};

std::vector<objectpipeline::EnginePage> g_pages;

std::vector<Sample> Samples(const std::vector<std::string>& folders) {
  std::vector<std::filesystem::path> files;
  for (const auto& f : folders)
    for (const auto& p : objectpipeline::TruthFiles(f)) files.push_back(p);
  g_pages.clear();
  g_pages.reserve(2 * files.size());
  std::vector<Sample> samples;
  for (const auto& path : files) {
    groundtruth::PageTruth truth;
    groundtruth::MusicTruth music;
    std::string error;
    g_pages.emplace_back();
    if (!groundtruth::ReadPageTruth(path, truth, error) ||
        !objectpipeline::LoadTruthPage(path, truth, g_pages.back(), error) ||
        !groundtruth::ReadMusicTruth(groundtruth::EventsFile(path.parent_path()), music, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      g_pages.pop_back();
      continue;
    }
    const auto chars = classifiersamples::FretCharacters(truth, music, g_pages.back());
    for (const auto& c : chars) samples.push_back({c, truth.variant == "clean", false, &g_pages.back()});
    g_pages.push_back(g_pages.back());
    for (const auto& c : chars) classifiersamples::DrawStringLine(g_pages.back(), c);
    for (const auto& c : chars)
      if (c.lineY >= 0) samples.push_back({c, truth.variant == "clean", true, &g_pages.back()});
  }
  return samples;
}

int Read(const Sample& s, char16_t* out) { return classifiersamples::ReadCharacter(*s.page, s, out); }

std::u16string ProgramPath(const char* posix) {
  char16_t out[kProgramPathBuffer];
  Filename_PosixToSemiPosix(std::filesystem::absolute(posix).string().c_str(), out, kProgramPathBuffer);
  return out;
}

int Compile(const char* text, const char* out) {
  if (!createNewTextData(ProgramPath(text).c_str())) return 1;
  const std::vector<uint8_t> bytes = TextCharFileBytes();
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  std::printf("%d definitions, %zu bytes\n", nNewChars, bytes.size());
  return f ? 0 : 1;
}

int Eval(const char* file, const std::vector<std::string>& folders) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (LoadTextCharBytes(bytes.data(), bytes.size()) != TextCharLoad::Loaded) {
    std::fprintf(stderr, "%s: not a definitions file\n", file);
    return 1;
  }
  const auto samples = Samples(folders);
  struct Tally { int n = 0, right99 = 0, right89 = 0, wrong89 = 0; } tally[4];
  std::map<std::pair<char, char>, int> confusions;
  for (const Sample& s : samples) {
    char16_t out[4] = {};
    const int c = Read(s, out);
    Tally& t = tally[(s.clean ? 0 : 1) + (s.lined ? 2 : 0)];
    ++t.n;
    const bool right = classifiersamples::ReadAsFretCharacter(out[0], s.ch);
    t.right99 += right && c > 99;
    t.right89 += right && c > 89;
    t.wrong89 += !right && c > 89;
    if (!s.lined && (!right || c <= 89)) ++confusions[{s.ch, c > 89 ? char(out[0]) : '-'}];
  }
  const char* names[4] = {"clean", "degraded", "clean, the line drawn in", "degraded, the line drawn in"};
  for (int k = 0; k < 4; ++k)
    std::printf("%-27s %5d: right above 99 %5.1f %%, right above 89 %5.1f %%, wrong above 89 %5.1f %%\n",
                names[k], tally[k].n, 100.0 * tally[k].right99 / std::max(1, tally[k].n),
                100.0 * tally[k].right89 / std::max(1, tally[k].n), 100.0 * tally[k].wrong89 / std::max(1, tally[k].n));
  for (auto [k, n] : confusions) std::printf("  %c read as %c: %d\n", k.first, k.second, n);
  return 0;
}

// --- Tuning ---------------------------------------------------------------------------------

struct Probe {
  uint8_t box[4];  // x from, x to, y from, y to (sixteenths)
  bool ink;
};

TextFeature ProbeFeature(const Probe& p) {
  TextFeature f{};
  std::copy(p.box, p.box + 4, f.startBox);
  std::copy(p.box, p.box + 4, f.rowBox);
  std::copy(p.box, p.box + 4, f.columnBox);
  const uint8_t centre[4] = {0, 16, 0, 16};
  std::copy(centre, centre + 4, f.centreBox);
  for (TextEdge& e : f.edges) {
    const uint8_t limits[8] = {0, 100, 0, 100, 0, 16, 0, 16};
    std::copy(limits, limits + 8, e.limits);
  }
  f.colour = p.ink;
  return f;
}

bool Passes(const Probe& p, const Sample& s) {
  TextCharDef d{};
  d.features[0] = ProbeFeature(p);
  d.featureCount = 1;
  d.minDen = 1, d.maxNum = 255, d.maxDen = 1;
  NewChars[0] = d;
  nNewChars = 1;
  return comparetextNew(s.page->bits.data(), s.page->RowBytes() / 4 - 1, s.page->height, s.x0, s.y0, s.x1, s.y1, 0,
                        0, true, 0) == 100;
}

bool Overlap(const Probe& a, const Probe& b) {
  return a.ink == b.ink && a.box[0] <= b.box[1] && b.box[0] <= a.box[1] && a.box[2] <= b.box[3] && b.box[2] <= a.box[3];
}

// One definition of the character from its samples `mine`, whose probes together miss each of
// `others` as often as they can; printed as development text.
void Define(char ch, bool firstPass, const std::vector<Sample>& samples, const std::vector<Probe>& probes,
            const std::vector<std::vector<char>>& pass, const std::vector<size_t>& mine,
            const std::vector<size_t>& others) {
  // Probes that hold on every clean sample and on at least 97 % of all of this character's.
  std::vector<size_t> usable;
  for (size_t p = 0; p < probes.size(); ++p) {
    int held = 0;
    bool cleanAll = true;
    for (size_t s : mine) {
      held += pass[p][s];
      if (samples[s].clean && !pass[p][s]) cleanAll = false;
    }
    if (cleanAll && held * 100 >= int(mine.size()) * 97) usable.push_back(p);
  }
  std::vector<int> misses(samples.size(), 0);
  std::vector<size_t> chosen;
  while (chosen.size() < 9) {
    // The probe that adds most misses on samples missed least so far (weighted: a first miss counts most).
    long best = 0;
    size_t bestProbe = 0;
    for (size_t p : usable) {
      bool clash = false;
      for (size_t q : chosen) clash = clash || Overlap(probes[p], probes[q]) || p == q;
      if (clash) continue;
      long gain = 0;
      for (size_t s : others)
        if (!pass[p][s]) gain += misses[s] == 0 ? 1000 : misses[s] == 1 ? 30 : 1;
      if (gain > best) best = gain, bestProbe = p;
    }
    if (best == 0) break;
    chosen.push_back(bestProbe);
    for (size_t s : others)
      if (!pass[bestProbe][s]) ++misses[s];
  }
  int uncovered = 0;
  for (size_t s : others) uncovered += misses[s] == 0;
  double lo = 9, hi = 0;
  for (size_t s : mine) {
    const double r = double(samples[s].x1 - samples[s].x0) / (samples[s].y1 - samples[s].y0);
    lo = std::min(lo, r), hi = std::max(hi, r);
  }
  const int minNum = std::max(1, int(lo * 100 / 1.15)), maxNum = std::min(255, int(hi * 100 * 1.15) + 1);
  std::printf("/ %c: %zu samples; %zu usable probes; %d samples of other characters missed by none /\n", ch,
              mine.size(), usable.size(), uncovered);
  const int second = ch == 'x' ? 0 : ch - '0';
  // Between equal scores the higher priority wins: the characters whose probes leave fewer
  // samples of others uncovered are the more particular ones.
  const int priority = std::max(0, 100 - uncovered);
  std::printf("'%c' %d %zu %d  %d 100 %d 100  %d\n", ch, second, chosen.size(), priority, minNum, maxNum,
              firstPass ? 1 : 0);
  for (size_t p : chosen) {
    const Probe& pr = probes[p];
    std::printf("  %2d %2d %2d %2d  %2d %2d %2d %2d  %2d %2d %2d %2d  0 0  0 0  0 16 0 16  %d 0 ", pr.box[0], pr.box[1],
                pr.box[2], pr.box[3], pr.box[0], pr.box[1], pr.box[2], pr.box[3], pr.box[0], pr.box[1], pr.box[2],
                pr.box[3], pr.ink ? 1 : 0);
    for (int e = 0; e < 4; ++e) std::printf(" 0 100 0 100 0 16 0 16 0 0");
    std::printf(" / %s /\n", pr.ink ? "ink" : "paper");
  }
  std::printf("\n");
}

int Tune(const std::vector<std::string>& folders) {
  const auto samples = Samples(folders);
  std::vector<Probe> probes;
  for (int w : {2, 3, 4})
    for (int h : {2, 3, 4})
      for (int a = 0; a + w <= 16; ++a)
        for (int c = 0; c + h <= 16; ++c)
          for (bool ink : {true, false}) probes.push_back({{uint8_t(a), uint8_t(a + w), uint8_t(c), uint8_t(c + h)}, ink});
  // pass[p][s]
  std::vector<std::vector<char>> pass(probes.size(), std::vector<char>(samples.size()));
  for (size_t p = 0; p < probes.size(); ++p)
    for (size_t s = 0; s < samples.size(); ++s) pass[p][s] = Passes(probes[p], samples[s]);
  // The comments of a development text may hold neither slashes nor quotes.
  std::printf("/ Text-character definitions of the fret numbers 0 to 9 and the dead note x, and of I\n"
              "  (a plain upright stroke, read as 1), compiled by the textchrs builder into the resources\n"
              "  file TextChrs.\n\n"
              "  Each definition of 0 to 9 and x is a set of probes: a small box within the box of the\n"
              "  character (in sixteenths) that must hold ink, or must hold paper. A probe traces only\n"
              "  inside its own box, so the probes of a definition do not take the start pixels of one\n"
              "  another, and its limits cost nothing: a probe is found or missed. A definition of n normal\n"
              "  probes loses 100 by n for each one missed, so with at most nine a single miss leaves it at\n"
              "  88 or less, below what the tablature reader accepts (above 89). The probes were chosen by\n"
              "  textchrs tune from fret numbers rendered in three fonts (the tab pieces of the learned\n"
              "  music) clean and degraded: each holds on every clean sample of its character and on nearly\n"
              "  every degraded one, and together they miss on every sample of every other character at\n"
              "  least once, as often as they can.\n\n"
              "  Entry order: code, second code, feature count, priority, aspect minimum numerator and\n"
              "  denominator, maximum numerator and denominator, first pass; per feature: start box,\n"
              "  row-trace box, column-trace box (x from, x to, y from, y to each), minimum width and\n"
              "  height, x- and y-extent mode, centre box, colour, kind, then for the edges A, B, C and D:\n"
              "  missing lowest, highest, preferred low and high, position lowest, highest, preferred low\n"
              "  and high, direction class, gap bridging. /\n\n");
  const char chars[] = "0123456789x";
  // The definitions of the second pass from the numbers as engraved; then those of the first pass
  // from the numbers with their string's line drawn back in, which must miss every other
  // character's number with or without the line (a first-pass definition that finds all its
  // probes ends the reading).
  for (const bool lined : {false, true}) {
    if (lined)
      std::printf("/ First pass: the same characters with the line of their string through them, where the\n"
                  "  tablature reader finds the line running on through the number and tries these first. /\n\n");
    for (const char ch : std::string(chars)) {
      std::vector<size_t> mine, others;
      for (size_t s = 0; s < samples.size(); ++s) {
        if (samples[s].ch == ch ? samples[s].lined == lined : (lined || !samples[s].lined))
          (samples[s].ch == ch ? mine : others).push_back(s);
      }
      if (mine.empty()) continue;
      Define(ch, lined, samples, probes, pass, mine, others);
    }
  }
  // I: a plain upright stroke, narrower than any digit; ink at its top, middle and foot. A stroke
  // fills its box, so every probe of a 1 holds on it too: I takes the highest priority, so that
  // between equal scores a stroke reads as I, which the tablature reader keeps as a 1 unless the
  // stroke runs on beyond the number (a barline or stem crossing the line). It comes in both
  // passes, as a barline has the line running through it.
  for (const bool lined : {false, true}) {
    std::printf("/ I: a plain upright stroke, much narrower than high%s /\n",
                lined ? ", with the line through it (first pass)" : "");
    std::printf("'I' 1 3 100  1 100 40 100  %d\n", lined ? 1 : 0);
    for (const int* box : {(const int[]){4, 12, 0, 3}, (const int[]){4, 12, 6, 10}, (const int[]){4, 12, 13, 16}}) {
      std::printf("  %2d %2d %2d %2d  %2d %2d %2d %2d  %2d %2d %2d %2d  0 0  0 0  0 16 0 16  1 0 ", box[0], box[1],
                  box[2], box[3], box[0], box[1], box[2], box[3], box[0], box[1], box[2], box[3]);
      for (int e = 0; e < 4; ++e) std::printf(" 0 100 0 100 0 16 0 16 0 0");
      std::printf(" / ink /\n");
    }
    if (!lined) std::printf("\n");
  }
  std::printf("\n0 / end /\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "compile") == 0) return Compile(argv[2], argv[3]);
  if (argc >= 3 && std::strcmp(argv[1], "tune") == 0) return Tune(std::vector<std::string>(argv + 2, argv + argc));
  if (argc >= 4 && std::strcmp(argv[1], "eval") == 0)
    return Eval(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  std::fprintf(stderr, "usage: textchrs compile TEXT OUT | tune FOLDER... | eval FILE FOLDER...\n");
  return 2;
}
