// vendrellearn: makes the engine's learned pattern files from rendered pages with ground truth,
// and measures how well the classifiers read held-out pages with them.
//
//   vendrellearn cut PAGES... --out FILE
//       Cuts every symbol of the pages (ground-truth ".txt" files, or folders of them) as the
//       engine's classifiers see it and writes one line per sample:
//         KIND TYPE SUB WIDTH HEIGHT SPACING FEATURES PAGE
//       KIND fss (a music symbol; TYPE its symbol code), nh (a notehead; TYPE its head type, SUB
//       the stave lines and stem crossing it), nx (what a notehead candidate of head type TYPE
//       sees where there is no head) or nb (the region between two staves no brace joins);
//       SPACING in 1/1024 pixel; FEATURES the feature vector in hex (94 bytes for music symbols,
//       90 for noteheads); PAGE the page's file name. The order is the pages' order. Whole time
//       signatures give no line (their bands do); a type read from two glyph kinds (a trill as
//       expression and ornament) gives one line per type.
//   vendrellearn stats SAMPLES... --out DIR [--exclude TEXT] [tuning options]
//       Writes DIR/fssOLD, fssSTD, nhOLD and nhSTD from the sample files (samples whose page
//       name contains TEXT are left out, for a held-back slice). Tuning options: --k K,
//       --sfloor S (music symbols), --nh-k K, --nh-sfloor S (noteheads), --min-margin F,
//       --max-margin F (size bounds), --nh-min N (smallest sample count of a notehead subgroup),
//       --trim D (samples further than D from their class's first pattern are left out),
//       --min-samples N (a type with fewer samples gets no pattern), --shape-split (two patterns
//       for a type whose samples form two groups).
//   vendrellearn score --learned DIR SAMPLES... [--only TEXT] [--misses TYPE]
//       Reads sample files with the learned files of DIR: each music symbol goes to the nearest
//       pattern that admits its size, each notehead is accepted or not by the nearest notehead
//       pattern of its head type; prints the
//       share read right per class group (quick, for tuning; flags are not counted for tails);
//       --only TEXT reads only samples whose page name contains TEXT; --misses TYPE prints each
//       sample of that type read wrong with its distances to the type's patterns.
//   vendrellearn eval --learned DIR PAGES...
//       Cuts the pages and reads every sample with the engine's own classifiers and the learned
//       files of DIR; prints the share read right per class group, clean and degraded pages
//       apart, and the most frequent confusions.
//
// For people making the learned files (tools/learned/build); not part of the program.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mclassif.h"
#include "Code/Vendrel/musfeat.h"
#include "Code/Vendrel/muslref.h"
#include "training/SymbolCutter.h"

namespace fs = std::filesystem;
using symbolcutter::Kind;
using symbolcutter::Sample;
using symbolcutter::GroupOf;
using symbolcutter::gHeads;
using symbolcutter::gBraces;
constexpr int kGroupCount = symbolcutter::kGroups;

namespace {

// ---------------------------------------------------------------------------------------------
// Sample files

struct SampleLine {
  std::string kind;  // fss, nh, nx, nb
  int type = 0;
  int sub = 0;
  int width = 0, height = 0, spacing = 0;
  std::vector<std::uint8_t> features;
  std::string page;
};

std::string Hex(const std::uint8_t* p, int n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

bool ParseLine(const std::string& line, SampleLine& out) {
  std::istringstream in(line);
  std::string hex;
  if (!(in >> out.kind >> out.type >> out.sub >> out.width >> out.height >> out.spacing >> hex >> out.page)) return false;
  if (hex.size() % 2 != 0) return false;
  out.features.clear();
  for (size_t i = 0; i < hex.size(); i += 2) out.features.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return true;
}

bool ReadSamples(const std::vector<std::string>& files, std::vector<SampleLine>& out) {
  for (const std::string& f : files) {
    std::ifstream in(f);
    if (!in) {
      std::fprintf(stderr, "vendrellearn: cannot read %s\n", f.c_str());
      return false;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      if (line.empty()) continue;
      SampleLine s;
      if (!ParseLine(line, s)) {
        std::fprintf(stderr, "vendrellearn: %s line %d is not a sample\n", f.c_str(), n);
        return false;
      }
      out.push_back(std::move(s));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Pattern names

std::string ShortName(int t) {
  static const std::map<int, std::string> names = {
      {40, "rbreve"},  {41, "rsbreve"}, {42, "rminim"},  {43, "rcrot"},   {44, "rquav"},   {45, "rsquav"},
      {46, "rdsquav"}, {50, "breve"},   {51, "sbreve"},  {80, "treble"},  {81, "bass"},    {82, "alto"},
      {90, "sharp"},   {91, "flat"},    {92, "natural"}, {93, "dsharp"},  {94, "dflat"},   {95, "natshp"},
      {96, "natflt"},  {100, "accent"}, {101, "stacc"},  {102, "marcup"}, {103, "marcdn"}, {104, "stissup"},
      {105, "stissdn"}, {106, "tenuto"}, {107, "pauseup"}, {108, "pausedn"}, {109, "upbow"}, {110, "downbow"},
      {120, "trill"},  {121, "mordent"}, {122, "imord"}, {130, "coda"},   {131, "segno"},  {140, "repdot"},
      {150, "augdot"}, {160, "ped"},    {161, "pedup"},  {162, "pedvar"}, {170, "otrill"}, {171, "oumord"},
      {172, "olmord"}, {173, "turn"},   {174, "iturn"},  {490, "common"}, {491, "cut"},    {800, "brace"}};
  auto it = names.find(t);
  if (it != names.end()) return it->second;
  char b[16];
  if (t >= 300 && t <= 316) return symbolcutter::kDynamicNames[t - 300];
  if (t >= 61 && t <= 64) return std::snprintf(b, sizeof b, "flag%dd", t - 60), b;
  if (t >= 71 && t <= 74) return std::snprintf(b, sizeof b, "flag%du", t - 70), b;
  if (t >= 132 && t <= 135) return std::snprintf(b, sizeof b, "ending%d", t - 131), b;
  if (t >= 352 && t <= 356) return std::snprintf(b, sizeof b, "tuplet%d", t - 350), b;
  if (t >= 402 && t <= 416) return std::snprintf(b, sizeof b, "tsdig%d", t - 400), b;
  if (t >= 500 && t <= 507) return std::snprintf(b, sizeof b, "ksig%d#", t - 500), b;
  if (t >= 510 && t <= 517) return std::snprintf(b, sizeof b, "ksig%db", t - 510), b;
  if (t >= 700 && t <= 726) {
    std::string r = ShortName(40 + (t - 660) % 10);
    return r.substr(0, 6) + "." + std::to_string((t - 690) / 10);
  }
  return std::snprintf(b, sizeof b, "t%d", t), b;
}

// ---------------------------------------------------------------------------------------------
// Statistics

struct Tuning {
  double k = 1.0;        // spread = max(sfloor, k x robust standard deviation)
  double sfloor = 6.0;
  double nhk = 1.0;
  double nhsfloor = 6.0;
  double minMargin = 0.85;  // size bounds: floor(minMargin x smallest), ceil(maxMargin x largest)
  double maxMargin = 1.15;
  int nhMin = 20;           // smallest notehead subgroup with a pattern of its own
  int trim = 5000;          // samples further than this from their first pattern are left out
  int minSamples = 5;       // a type with fewer samples gets no pattern
  bool shapeSplit = false;  // two patterns for a type whose samples form two groups
};

// Robust standard deviation: the median absolute deviation from the median, scaled to a normal
// distribution's standard deviation.
double RobustSd(std::vector<int> v) {
  if (v.size() < 2) return 0;
  std::sort(v.begin(), v.end());
  double med = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
  std::vector<double> dev;
  for (int x : v) dev.push_back(std::fabs(x - med));
  std::sort(dev.begin(), dev.end());
  double mad = dev.size() % 2 ? dev[dev.size() / 2] : (dev[dev.size() / 2 - 1] + dev[dev.size() / 2]) / 2.0;
  return 1.4826 * mad;
}

int SpreadIndex(double sd, double k, double sfloor) {
  double s = std::max(sfloor, k * sd);
  if (s <= 3) return 0;
  long idx = std::lround(2 * std::sqrt(s * s - 9));
  return int(std::clamp(idx, 0L, 255L));
}

// Mean and spread index of every feature over the samples, packed two features per word.
void FeatureWords(const std::vector<const SampleLine*>& ss, int from, int count, double k, double sfloor,
                  std::int32_t* words) {
  for (int w = 0; w < count / 2; ++w) {
    std::uint32_t word = 0;
    for (int h = 0; h < 2; ++h) {
      int f = from + 2 * w + h;
      std::vector<int> v;
      double sum = 0;
      for (const SampleLine* s : ss) {
        v.push_back(s->features[f]);
        sum += s->features[f];
      }
      int mean = int(std::clamp(std::lround(sum / double(ss.size())), 0L, 255L));
      int idx = SpreadIndex(RobustSd(v), k, sfloor);
      word |= std::uint32_t(mean) << (16 * h);
      word |= std::uint32_t(idx) << (16 * h + 8);
    }
    words[w] = std::int32_t(word);
  }
}

void PutWord(std::string& out, std::int32_t w) {
  std::uint32_t u = std::uint32_t(w);
  for (int i = 0; i < 4; ++i) out += char((u >> (8 * i)) & 0xff);
}

bool WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

struct FssPattern {
  int type = 0;
  std::vector<const SampleLine*> samples;
};

// Splits a class whose samples fall into clearly different sizes (relative to the spacing) into
// a small and a large pattern: the largest gap between neighbouring sorted heights that exceeds
// a fifth of the smaller height, with at least minPart samples on each side.
std::vector<FssPattern> SplitBySize(const FssPattern& p, int minPart) {
  std::vector<const SampleLine*> v = p.samples;
  auto rel = [](const SampleLine* s) { return double(s->height) * 1024.0 / s->spacing; };
  std::stable_sort(v.begin(), v.end(), [&](const SampleLine* a, const SampleLine* b) { return rel(a) < rel(b); });
  int best = -1;
  double bestGap = 0;
  for (int i = minPart; i + minPart <= int(v.size()); ++i) {
    double gap = rel(v[i]) - rel(v[i - 1]);
    if (gap > 0.2 * rel(v[i - 1]) && gap > bestGap) {
      bestGap = gap;
      best = i;
    }
  }
  if (best < 0) return {p};
  FssPattern a{p.type, {v.begin(), v.begin() + best}}, b{p.type, {v.begin() + best, v.end()}};
  std::vector<FssPattern> out;
  for (const FssPattern& q : {a, b})
    for (const FssPattern& r : SplitBySize(q, minPart)) out.push_back(r);
  return out;
}

// Splits a class with many samples into two patterns when its samples form two groups (degraded
// renderings often look unlike the clean ones): deterministic 2-means over the feature vectors,
// started from the class mean and the sample furthest from it (the first of equals), ten rounds.
// Kept when the smaller group holds at least a tenth of the samples and minPart samples.
std::vector<FssPattern> SplitByShape(const FssPattern& p, int minPart) {
  const size_t n = p.samples.size();
  if (n < size_t(4 * minPart)) return {p};
  const int dims = musfeat_length;
  auto dist = [&](const SampleLine* s, const std::vector<double>& c) {
    double d = 0;
    for (int f = 0; f < dims; ++f) {
      double x = s->features[f] - c[f];
      d += (f >= 90 ? 8 : 1) * x * x;  // size features weigh as in the distance
    }
    return d;
  };
  std::vector<double> c0(dims, 0), c1;
  for (const SampleLine* s : p.samples)
    for (int f = 0; f < dims; ++f) c0[f] += s->features[f];
  for (double& v : c0) v /= double(n);
  size_t far = 0;
  double fard = -1;
  for (size_t i = 0; i < n; ++i) {
    double d = dist(p.samples[i], c0);
    if (d > fard) {
      fard = d;
      far = i;
    }
  }
  c1.assign(p.samples[far]->features.begin(), p.samples[far]->features.begin() + dims);
  std::vector<int> side(n, 0);
  for (int round = 0; round < 10; ++round) {
    for (size_t i = 0; i < n; ++i) side[i] = dist(p.samples[i], c1) < dist(p.samples[i], c0) ? 1 : 0;
    std::vector<double> s0(dims, 0), s1(dims, 0);
    size_t n1 = 0;
    for (size_t i = 0; i < n; ++i) {
      std::vector<double>& t = side[i] ? s1 : s0;
      for (int f = 0; f < dims; ++f) t[f] += p.samples[i]->features[f];
      n1 += side[i];
    }
    if (n1 == 0 || n1 == n) return {p};
    for (int f = 0; f < dims; ++f) {
      c0[f] = s0[f] / double(n - n1);
      c1[f] = s1[f] / double(n1);
    }
  }
  FssPattern a{p.type, {}}, b{p.type, {}};
  for (size_t i = 0; i < n; ++i) (side[i] ? b : a).samples.push_back(p.samples[i]);
  size_t smaller = std::min(a.samples.size(), b.samples.size());
  if (smaller * 10 < n || smaller < size_t(minPart)) return {p};
  return {a, b};
}

int Stats(const std::vector<std::string>& files, const fs::path& outDir, const std::string& exclude,
          const Tuning& tu) {
  std::vector<SampleLine> all;
  if (!ReadSamples(files, all)) return 1;
  std::map<int, FssPattern> fss;
  std::map<int, std::map<int, std::vector<const SampleLine*>>> heads;  // head type -> sub -> samples
  for (const SampleLine& s : all) {
    if (!exclude.empty() && s.page.find(exclude) != std::string::npos) continue;
    if (s.kind == "fss" && s.features.size() == musfeat_length) {
      fss[s.type].type = s.type;
      fss[s.type].samples.push_back(&s);
    } else if (s.kind == "nh" && s.features.size() == edgefeat_mainlength) {
      heads[s.type][s.sub].push_back(&s);
    }
  }
  // Music symbols: one pattern per type, or one per size group.
  std::vector<FssPattern> patterns;
  std::vector<int> types;
  for (auto& [type, p] : fss) {
    if (int(p.samples.size()) < tu.minSamples) {
      std::printf("fss %4d %-8s only %zu samples: no pattern\n", type, ShortName(type).c_str(), p.samples.size());
      continue;
    }
    types.push_back(type);
    for (const FssPattern& q : SplitBySize(p, 8))
      for (const FssPattern& r : tu.shapeSplit ? SplitByShape(q, 50) : std::vector<FssPattern>{q}) patterns.push_back(r);
  }
  // Samples far from their class's pattern are mis-cuts (a symbol joined to a neighbour, a piece
  // of one): they are left out and the pattern is made again without them.
  for (FssPattern& p : patterns) {
    std::int32_t words[47];
    FeatureWords(p.samples, 0, 90, tu.k, tu.sfloor, words);
    FeatureWords(p.samples, 90, 4, tu.k, tu.sfloor, words + 45);
    std::vector<const SampleLine*> kept;
    for (const SampleLine* s : p.samples) {
      int d = edgefeat_refdist(s->features.data(), words, 90) + 8 * edgefeat_refdist(s->features.data() + 90, words + 45, 4);
      if (d <= tu.trim) kept.push_back(s);
    }
    if (kept.size() * 2 >= p.samples.size() && kept.size() < p.samples.size()) {
      std::printf("fss %4d %-8s %zu of %zu samples left out as mis-cuts\n", p.type, ShortName(p.type).c_str(),
                  p.samples.size() - kept.size(), p.samples.size());
      p.samples = kept;
    }
  }
  std::string bytes;
  PutWord(bytes, int(patterns.size()));
  for (const FssPattern& p : patterns) {
    int cls = int(std::lower_bound(types.begin(), types.end(), p.type) - types.begin());
    PutWord(bytes, cls);
    PutWord(bytes, int(p.samples.size()));
    char name[32] = {};
    std::string shortName = ShortName(p.type).substr(0, 8);
    std::memcpy(name, shortName.data(), shortName.size());
    std::string longName = ("symbol " + std::to_string(p.type)).substr(0, 23);
    std::memcpy(name + 8, longName.data(), longName.size());
    bytes.append(name, 32);
    PutWord(bytes, p.type);
    std::int32_t words[47];
    FeatureWords(p.samples, 0, 90, tu.k, tu.sfloor, words);
    FeatureWords(p.samples, 90, 4, tu.k, tu.sfloor, words + 45);
    for (std::int32_t w : words) PutWord(bytes, w);
    double minw = 1e9, maxw = 0, minh = 1e9, maxh = 0;
    for (const SampleLine* s : p.samples) {
      double sp = s->spacing / 1024.0;
      minw = std::min(minw, 100 * s->width / sp);
      maxw = std::max(maxw, 100 * s->width / sp);
      minh = std::min(minh, 100 * s->height / sp);
      maxh = std::max(maxh, 100 * s->height / sp);
    }
    PutWord(bytes, int(std::floor(tu.minMargin * minw)));
    PutWord(bytes, int(std::ceil(tu.maxMargin * maxw)));
    PutWord(bytes, int(std::floor(tu.minMargin * minh)));
    PutWord(bytes, int(std::ceil(tu.maxMargin * maxh)));
    std::printf("fss %4d %-8s samples %5zu  width %4.0f..%4.0f%%  height %4.0f..%4.0f%%\n", p.type,
                ShortName(p.type).c_str(), p.samples.size(), minw, maxw, minh, maxh);
  }
  // Noteheads: one pattern per head type over all its samples, then one per subgroup with
  // enough samples.
  std::string nh;
  int nofnh = 0;
  std::string nhRecords;
  for (auto& [type, subs] : heads) {
    std::vector<std::vector<const SampleLine*>> groups;
    std::vector<const SampleLine*> every;
    for (auto& [sub, ss] : subs) every.insert(every.end(), ss.begin(), ss.end());
    groups.push_back(every);
    for (auto& [sub, ss] : subs)
      if (int(ss.size()) >= tu.nhMin) groups.push_back(ss);
    for (const auto& ss : groups) {
      PutWord(nhRecords, type);
      int category = type == 4 ? 3 : 0;
      PutWord(nhRecords, 0);
      PutWord(nhRecords, category);
      PutWord(nhRecords, int(ss.size()));
      PutWord(nhRecords, 0);
      PutWord(nhRecords, 0);
      std::int32_t words[45];
      FeatureWords(ss, 0, 90, tu.nhk, tu.nhsfloor, words);
      for (std::int32_t w : words) PutWord(nhRecords, w);
      ++nofnh;
    }
    std::printf("nh  head type %d: samples %zu, patterns %zu\n", type, every.size(), groups.size());
  }
  PutWord(nh, nofnh);
  nh += nhRecords;
  std::error_code ec;
  fs::create_directories(outDir, ec);
  bool ok = WriteFile(outDir / "fssOLD", bytes) && WriteFile(outDir / "fssSTD", bytes) &&
            WriteFile(outDir / "nhOLD", nh) && WriteFile(outDir / "nhSTD", nh);
  if (!ok) {
    std::fprintf(stderr, "vendrellearn: cannot write into %s\n", outDir.c_str());
    return 1;
  }
  std::printf("%zu music-symbol patterns of %zu types, %d notehead patterns\n", patterns.size(), types.size(), nofnh);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The engine with learned files

fs::path g_appFolder;  // holds Resources/Vendrel/Learned with the files to read

// An application folder whose engine folder's "Learned" holds the files of dir.
bool PrepareLearned(const fs::path& dir) {
  std::error_code ec;
  g_appFolder = fs::temp_directory_path() / ("vendrellearn-" + std::to_string(::getpid()));
  fs::path learned = g_appFolder / "Resources" / "Vendrel" / "Learned";
  fs::create_directories(learned, ec);
  for (const char* f : {"fssOLD", "fssSTD", "nhOLD", "nhSTD"}) {
    fs::copy_file(dir / f, learned / f, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "vendrellearn: cannot read %s\n", (dir / f).c_str());
      fs::remove_all(g_appFolder, ec);
      return false;
    }
  }
  return true;
}

void RemoveLearned() {
  std::error_code ec;
  if (!g_appFolder.empty()) fs::remove_all(g_appFolder, ec);
}

errortag LoadLearned() {
  // The engine's start-up also loads the letter recogniser: its files are the committed ones.
  static const fs::path committed = fs::path(objectpipeline::LearnedAppFolder()) / "Resources" / "Vendrel";
  std::error_code ec;
  for (const char* f : {"Langs", "User", "Learned/Text"})
    if (!fs::exists(g_appFolder / "Resources" / "Vendrel" / f))
      fs::copy(committed / f, g_appFolder / "Resources" / "Vendrel" / f, fs::copy_options::recursive, ec);
  objectpipeline::LearnedAppFolder() = g_appFolder.string();
  return objectpipeline::StartEngine();
}

// ---------------------------------------------------------------------------------------------
// Tallies

struct Tally {
  int right[kGroupCount] = {};
  int strict[kGroupCount] = {};  // read as the type itself, not as a look-alike
  int total[kGroupCount] = {};
  std::map<std::pair<int, int>, int> confusions;  // (truth, reading) -> count
  void Add(int group, bool ok, int truth, int got, bool strictlyRight) {
    ++total[group];
    strict[group] += strictlyRight;
    if (ok)
      ++right[group];
    else
      ++confusions[{truth, got}];
  }
};

void PrintTally(const char* label, const Tally& t) {
  int r = 0, n = 0, st = 0;
  for (int g = 0; g < kGroupCount; ++g) {
    if (t.total[g] == 0) continue;
    std::printf("%-9s %-16s %6.1f%%  (%d/%d)  strictly %6.1f%%\n", label, symbolcutter::GroupName(g),
                100.0 * t.right[g] / t.total[g], t.right[g], t.total[g], 100.0 * t.strict[g] / t.total[g]);
    r += t.right[g];
    st += t.strict[g];
    n += t.total[g];
  }
  if (n > 0)
    std::printf("%-9s %-16s %6.1f%%  (%d/%d)  strictly %6.1f%%\n", label, "all", 100.0 * r / n, r, n, 100.0 * st / n);
  std::vector<std::pair<int, std::pair<int, int>>> worst;
  for (const auto& [k, c] : t.confusions) worst.push_back({c, k});
  std::sort(worst.begin(), worst.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < worst.size() && i < 15; ++i)
    std::printf("%-9s   %5d x %d %s read as %d %s\n", label, worst[i].first, worst[i].second.first,
                ShortName(worst[i].second.first).c_str(), worst[i].second.second,
                worst[i].second.second < 0 ? "(nothing)" : ShortName(worst[i].second.second).c_str());
}

// The nearest-pattern reading of a music-symbol vector, as the classifier ranks its matches
// (without its special paths): -1 when no pattern accepts it.
int ReadSymbol(const std::uint8_t* f, int width, int height, int spacing, bool brace, int* distance) {
  int best = -1, bestd = 1 << 30;
  for (int i = 0; i < muslref_nofmain(); ++i) {
    int t = muslref_fsscodeofmref(i);
    if ((t == 800) != brace) continue;
    if (!muslref_withinsizebounds(width, height, spacing, i)) continue;
    int d = muslref_mainrefdist(f, i);
    if (d >= (brace ? 3701 : absoluterejectthresh(t))) continue;
    if (d < bestd) {
      bestd = d;
      best = t;
    }
  }
  *distance = bestd;
  return best;
}

int Score(const fs::path& learned, const std::vector<std::string>& files, const std::string& only, int missType) {
  std::vector<SampleLine> all;
  if (!ReadSamples(files, all)) return 1;
  if (!PrepareLearned(learned)) return 1;
  errortag tag = LoadLearned();
  RemoveLearned();
  if (tag != nullptr) {
    std::fprintf(stderr, "vendrellearn: the learned files do not load (%s)\n", tag);
    return 1;
  }
  Tally clean, degraded;
  std::map<int, std::vector<int>> distances;  // right readings: distances per type
  for (const SampleLine& s : all) {
    if (!only.empty() && s.page.find(only) == std::string::npos) continue;
    Tally& t = s.page.find("-clean") != std::string::npos ? clean : degraded;
    int d = 0;
    if (s.kind == "nh") {
      d = symbolcutter::HeadDistance(s.features.data(), s.type);
      bool ok = d <= symbolcutter::HeadAcceptDistance(s.type);
      t.Add(gHeads, ok, 1000 + s.type, ok ? 1000 + s.type : -1, ok);
      if (ok) distances[1000 + s.type].push_back(d);
      if (!ok && 1000 + s.type == missType)
        std::printf("miss head type %d sub %d %dx%d %s distance %d\n", s.type, s.sub, s.width, s.height, s.page.c_str(), d);
    } else if (s.kind == "nx") {
      d = symbolcutter::HeadDistance(s.features.data(), s.type);
      bool accepted = d <= symbolcutter::HeadAcceptDistance(s.type);
      t.Add(symbolcutter::gNotHeads, !accepted, -1, accepted ? 1000 + s.type : -1, !accepted);
    } else if (s.kind == "nb" || (s.kind == "fss" && s.type == 800)) {
      bool brace = ReadSymbol(s.features.data(), s.width, s.height, s.spacing, true, &d) == 800;
      t.Add(gBraces, brace == (s.type == 800), s.type, brace ? 800 : 0, brace == (s.type == 800));
    } else if (s.kind == "fss") {
      int got = ReadSymbol(s.features.data(), s.width, s.height, s.spacing, false, &d);
      bool ok = symbolcutter::ReadsAs(s.type, symbolcutter::AliasOf(s.type), got);
      if (!ok && s.type == missType) {
        // The sample's size and its distance to each pattern of its own type.
        std::printf("miss %d %dx%d (%.0f%% x %.0f%% of the spacing) %s read as %d:", s.type, s.width, s.height,
                    s.width * 102400.0 / s.spacing, s.height * 102400.0 / s.spacing, s.page.c_str(), got);
        for (int i = 0; i < muslref_nofmain(); ++i)
          if (muslref_fsscodeofmref(i) == s.type)
            std::printf(" %d%s", muslref_mainrefdist(s.features.data(), i),
                        muslref_withinsizebounds(s.width, s.height, s.spacing, i) ? "" : " (size out)");
        std::printf("\n");
      }
      t.Add(GroupOf(s.type), ok, s.type, got, symbolcutter::ReadsAs(s.type, symbolcutter::AliasOf(s.type), got, true));
      if (ok) distances[s.type].push_back(d);
    }
  }
  PrintTally("clean", clean);
  PrintTally("degraded", degraded);
  for (auto& [type, v] : distances) {
    std::sort(v.begin(), v.end());
    std::printf("distance %4d %-8s n %5zu  median %5d  90%% %5d  max %5d\n", type, ShortName(type).c_str(), v.size(),
                v[v.size() / 2], v[v.size() * 9 / 10], v.back());
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// cut and eval

int Cut(const std::vector<std::string>& pages, const fs::path& out) {
  std::ofstream file(out, std::ios::trunc);
  if (!file) {
    std::fprintf(stderr, "vendrellearn: cannot write %s\n", out.c_str());
    return 1;
  }
  // The feature tables only: the cut must not depend on learned files there may be.
  auto tables = [] { environ_guard([] { return edgefeat_init(); }); };
  symbolcutter::Counts counts;
  std::vector<fs::path> files;
  for (const std::string& p : pages)
    for (const fs::path& f : objectpipeline::TruthFiles(p)) files.push_back(f);
  for (const fs::path& f : files) {
    std::string page = f.stem().string();
    std::string error;
    auto sink = [&](const Sample& s) {
      std::uint8_t v[musfeat_length];
      const char* kind = "fss";
      int n = musfeat_length;
      if (s.kind == Kind::kHead || s.kind == Kind::kNotHead) {
        edgefeat_borderlessfeatures(v, s.image.data(), s.width, s.height);
        kind = s.kind == Kind::kHead ? "nh" : "nx";
        n = edgefeat_mainlength;
      } else if (s.kind == Kind::kTimeSig) {
        return;  // whole time signatures are read through their bands
      } else {
        musfeat_features(v, s.image.data(), s.width, s.height, s.spacing);
        if (s.kind == Kind::kNotBrace) kind = "nb";
      }
      std::string rest = " " + std::to_string(s.sub) + " " + std::to_string(s.width) + " " + std::to_string(s.height) +
                         " " + std::to_string(s.spacing) + " " + Hex(v, n) + " " + page + "\n";
      file << kind << " " << s.type << rest;
      if (s.alias != 0) file << kind << " " << s.alias << rest;
    };
    if (!symbolcutter::CutPage(f, sink, counts, error, tables)) std::fprintf(stderr, "vendrellearn: %s: %s\n", f.c_str(), error.c_str());
  }
  std::printf("%d pages (%d not read), %d samples; skipped: %d empty, %d too big, %d without a type, %d heads the finder "
              "makes no candidate for\n",
              counts.pages, counts.failedPages, counts.samples, counts.empty, counts.tooBig, counts.untyped,
              counts.unfound);
  return file ? 0 : 1;
}

int Eval(const fs::path& learned, const std::vector<std::string>& pages) {
  if (!PrepareLearned(learned)) return 1;
  errortag tag = LoadLearned();
  if (tag != nullptr) {
    std::fprintf(stderr, "vendrellearn: the learned files do not load (%s)\n", tag);
    RemoveLearned();
    return 1;
  }
  Tally clean, degraded;
  symbolcutter::Counts counts;
  std::vector<fs::path> files;
  for (const std::string& p : pages)
    for (const fs::path& f : objectpipeline::TruthFiles(p)) files.push_back(f);
  for (const fs::path& f : files) {
    bool isClean = f.stem().string().find("-clean") != std::string::npos;
    Tally& t = isClean ? clean : degraded;
    std::string error;
    auto sink = [&](const Sample& s) {
      symbolcutter::Reading r = symbolcutter::ReadSample(s);
      if (r.counted) t.Add(r.group, r.right, r.truth, r.got, r.strictlyRight);
    };
    if (!symbolcutter::CutPage(f, sink, counts, error, [] { LoadLearned(); }))
      std::fprintf(stderr, "vendrellearn: %s: %s\n", f.c_str(), error.c_str());
  }
  RemoveLearned();
  std::printf("%d pages (%d not read), %d samples; skipped: %d empty, %d too big, %d without a type, %d heads the finder "
              "makes no candidate for\n",
              counts.pages, counts.failedPages, counts.samples, counts.empty, counts.tooBig, counts.untyped,
              counts.unfound);
  PrintTally("clean", clean);
  PrintTally("degraded", degraded);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vendrellearn cut PAGES... --out FILE\n"
               "       vendrellearn stats SAMPLES... --out DIR [--exclude TEXT] [--k K] [--sfloor S] [--nh-k K]\n"
               "                          [--nh-sfloor S] [--min-margin F] [--max-margin F] [--nh-min N]\n"
               "                          [--trim D] [--min-samples N] [--shape-split]\n"
               "       vendrellearn score --learned DIR SAMPLES... [--only TEXT] [--misses TYPE]\n"
               "       vendrellearn eval --learned DIR PAGES...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string mode = argv[1];
  std::vector<std::string> args;
  std::string out, learned, exclude, only;
  int missType = 0;
  Tuning tu;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--out") {
      if (!(v = value())) return Usage();
      out = v;
    } else if (a == "--learned") {
      if (!(v = value())) return Usage();
      learned = v;
    } else if (a == "--exclude") {
      if (!(v = value())) return Usage();
      exclude = v;
    } else if (a == "--only") {
      if (!(v = value())) return Usage();
      only = v;
    } else if (a == "--misses") {
      if (!(v = value())) return Usage();
      missType = std::atoi(v);
    } else if (a == "--k" || a == "--sfloor" || a == "--nh-k" || a == "--nh-sfloor" || a == "--min-margin" ||
               a == "--max-margin" || a == "--nh-min" || a == "--trim" || a == "--min-samples") {
      if (!(v = value())) return Usage();
      double x = std::atof(v);
      if (a == "--k") tu.k = x;
      if (a == "--sfloor") tu.sfloor = x;
      if (a == "--nh-k") tu.nhk = x;
      if (a == "--nh-sfloor") tu.nhsfloor = x;
      if (a == "--min-margin") tu.minMargin = x;
      if (a == "--max-margin") tu.maxMargin = x;
      if (a == "--nh-min") tu.nhMin = int(x);
      if (a == "--trim") tu.trim = int(x);
      if (a == "--min-samples") tu.minSamples = int(x);
    } else if (a == "--shape-split") {
      tu.shapeSplit = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return Usage();
  intmath_init();
  if (environ_guard([] { return edgefeat_init(); }) != nullptr) return 1;
  if (mode == "cut" && !out.empty()) return Cut(args, out);
  if (mode == "stats" && !out.empty()) return Stats(args, out, exclude, tu);
  if (mode == "score" && !learned.empty()) return Score(learned, args, only, missType);
  if (mode == "eval" && !learned.empty()) return Eval(learned, args);
  return Usage();
}
