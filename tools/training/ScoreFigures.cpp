#include "training/ScoreFigures.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace scorefigures {

namespace fs = std::filesystem;
using groundtruth::MakeRational;

namespace {

Rational Add(const Rational& a, const Rational& b) { return MakeRational(a.num * b.den + b.num * a.den, a.den * b.den); }
Rational Sub(const Rational& a, const Rational& b) { return MakeRational(a.num * b.den - b.num * a.den, a.den * b.den); }
Rational Abs(const Rational& a) { return MakeRational(a.num < 0 ? -a.num : a.num, a.den); }
// Onsets agree when they lie less than a 32nd apart.
bool Near(const Rational& a, const Rational& b) { return Abs(Sub(a, b)) < MakeRational(1, 32); }

// ---------------------------------------------------------------------------------------------
// MusicXML

struct Tag {
  std::string name;
  bool closing = false;  // </name>
  bool empty = false;    // <name/>
  bool implicit = false;  // implicit="yes" (a measure outside the bar count: a pick-up)
  bool newSystem = false;  // new-system="yes"
  std::string direction;  // direction="..." (of a repeat)
  std::string text;      // the text after the tag up to the next one
};

// Splits the document into its tags, skipping the declaration, comments and the document type.
bool Tags(const std::string& text, std::vector<Tag>& out, std::string& error) {
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string::npos) {
    if (text.compare(i, 4, "<!--") == 0) {
      const size_t end = text.find("-->", i);
      if (end == std::string::npos) break;
      i = end + 3;
      continue;
    }
    const size_t end = text.find('>', i);
    if (end == std::string::npos) {
      error = "a tag is not closed";
      return false;
    }
    if (text[i + 1] == '?' || text[i + 1] == '!') {
      i = end + 1;
      continue;
    }
    Tag t;
    size_t n = i + 1;
    if (text[n] == '/') {
      t.closing = true;
      ++n;
    }
    size_t e = n;
    while (e < end && !std::isspace(static_cast<unsigned char>(text[e])) && text[e] != '/') ++e;
    t.name = text.substr(n, e - n);
    t.empty = text[end - 1] == '/';
    t.implicit = text.substr(e, end - e).find("implicit=\"yes\"") != std::string::npos;
    t.newSystem = text.substr(e, end - e).find("new-system=\"yes\"") != std::string::npos;
    const size_t d = text.substr(e, end - e).find("direction=\"");
    if (d != std::string::npos) {
      const size_t from = e + d + 11, to = text.find('"', from);
      if (to != std::string::npos && to < end) t.direction = text.substr(from, to - from);
    }
    const size_t next = text.find('<', end);
    t.text = text.substr(end + 1, (next == std::string::npos ? text.size() : next) - end - 1);
    out.push_back(std::move(t));
    i = end + 1;
  }
  return true;
}

int Number(const std::string& text) { return std::atoi(text.c_str()); }

int StepOf(const std::string& text) {
  static const std::string kSteps = "CDEFGAB";
  const size_t at = text.empty() ? std::string::npos : kSteps.find(text[0]);
  return at == std::string::npos ? -1 : int(at);
}

}  // namespace

bool ParseMusicXML(const std::string& text, ReadScore& out, std::string& error) {
  out = ReadScore{};
  std::vector<Tag> tags;
  if (!Tags(text, tags, error)) return false;
  if (std::none_of(tags.begin(), tags.end(), [](const Tag& t) { return t.name == "score-partwise"; })) {
    error = "not a partwise MusicXML score";
    return false;
  }
  // The time signatures of the score by measure, each from the first part that gives one there:
  // measures are shared by every part, so a part that shows no time signature of its own (a voice
  // whose stave first appears after the first system) plays in the time the others show.
  std::map<int, std::pair<int, int>> scoreTimes;
  {
    int part = -1, at = -1, b = 0;
    for (const Tag& t : tags) {
      if (t.closing) continue;
      if (t.name == "part") ++part, at = -1;
      else if (t.name == "measure" && part >= 0) ++at;
      else if (t.name == "beats") b = Number(t.text);
      else if (t.name == "beat-type" && at >= 0 && !scoreTimes.count(at)) scoreTimes[at] = {b, Number(t.text)};
    }
  }
  // Per part: the length of each measure as it plays, what its voices reach (an empty measure
  // lasts its time signature).
  std::vector<std::vector<Rational>> measureLength;
  int staveBase = 0, partStaves = 1, divisions = 1, beats = 0, beatType = 0, measure = -1;
  int system = 0, inSystem = 0;
  // Measures still to come of a multi-bar rest: one bar of the score, so one place in its system.
  int restMeasures = 0;
  int64_t cursor = 0, reach = 0, lastOnset = 0;
  std::map<int, int64_t> voiceFill;  // voice -> divisions
  bool inNote = false, inPart = false, inMeasure = false, pickup = false;
  ReadNote note;
  int noteStaff = 1, step = -1, octave = 0, alter = 0;
  int64_t duration = 0;
  bool chord = false, grace = false, cue = false, rest = false;
  std::vector<std::string> open;
  auto whole = [&](int64_t d) { return MakeRational(d, 4 * int64_t(std::max(divisions, 1))); };
  auto timeLength = [&]() {
    if (beats > 0 && beatType > 0) return MakeRational(beats, beatType);
    // No time signature in the part yet: the score's, as the other parts show it.
    auto at = scoreTimes.upper_bound(measure);
    if (at == scoreTimes.begin()) return Rational{};
    --at;
    return at->second.first > 0 && at->second.second > 0 ? MakeRational(at->second.first, at->second.second)
                                                         : Rational{};
  };
  auto endMeasure = [&]() {
    const Rational length = reach > 0 ? whole(reach) : timeLength();
    measureLength.back().push_back(length);
    // Every voice present fills the time signature exactly (an empty measure does not).
    for (int s = 0; s < partStaves; ++s) ++out.measureStaves;
    bool full = !voiceFill.empty() && timeLength().num > 0;
    for (const auto& [voice, d] : voiceFill) {
      // A pick-up (an implicit first measure) fills when its voices end together within the
      // time signature.
      if (pickup)
        full = full && d == voiceFill.begin()->second && !(timeLength() < whole(d));
      else
        full = full && whole(d) == timeLength();
    }
    if (full) out.fullMeasures += partStaves;
    for (int s = 0; s < partStaves; ++s) out.bars.push_back({staveBase + s, measure, system, inSystem, full});
  };
  for (const Tag& t : tags) {
    const std::string parent = open.empty() ? "" : open.back();
    if (t.closing) {
      if (!open.empty()) open.pop_back();
      if (t.name == "note" && inNote) {
        inNote = false;
        if (grace || cue || (step < 0 && !rest)) continue;
        int64_t onset = chord ? lastOnset : cursor;
        if (!chord) {
          lastOnset = cursor;
          onset = cursor;
          cursor += duration;
          reach = std::max(reach, cursor);
          voiceFill[note.voice] += duration;
        }
        note.stave = staveBase + std::clamp(noteStaff, 1, partStaves) - 1;
        note.measure = measure;
        note.rest = rest;
        note.diatonic = rest ? 0 : step + 7 * octave;
        note.alter = alter;
        note.inBar = whole(onset);
        note.length = whole(duration);
        out.notes.push_back(note);
      } else if ((t.name == "backup" || t.name == "forward") && inMeasure) {
        cursor += t.name == "backup" ? -duration : duration;
        cursor = std::max<int64_t>(cursor, 0);
        reach = std::max(reach, cursor);
        if (t.name == "forward") voiceFill[note.voice] += duration;
      } else if (t.name == "measure" && inMeasure) {
        inMeasure = false;
        endMeasure();
      } else if (t.name == "part" && inPart) {
        inPart = false;
        out.partStaves.push_back(partStaves);
        staveBase += partStaves;
      }
      continue;
    }
    if (!t.empty) open.push_back(t.name);
    if (t.name == "part" && parent == "score-partwise") {
      inPart = true;
      partStaves = 1;
      divisions = 1;
      beats = beatType = 0;
      measure = -1;
      system = inSystem = restMeasures = 0;
      measureLength.emplace_back();
    } else if (t.name == "measure" && inPart) {
      inMeasure = true;
      ++measure;
      if (restMeasures > 0)
        --restMeasures;
      else if (measure > 0)
        ++inSystem;
      pickup = measure == 0 && t.implicit;
      cursor = reach = lastOnset = 0;
      voiceFill.clear();
      if (t.empty) {
        inMeasure = false;
        endMeasure();
      }
    } else if (t.name == "print" && inMeasure && t.newSystem && inSystem > 0) {
      ++system;
      inSystem = 0;
    } else if (t.name == "repeat" && inMeasure && out.partStaves.empty()) {
      if (t.direction == "forward") ++out.forwardRepeats;
      if (t.direction == "backward") ++out.backwardRepeats;
    } else if (t.name == "multiple-rest" && inMeasure) {
      restMeasures = std::max(Number(t.text) - 1, 0);
    } else if (t.name == "divisions") {
      divisions = std::max(Number(t.text), 1);
    } else if (t.name == "beats") {
      beats = Number(t.text);
    } else if (t.name == "beat-type") {
      beatType = Number(t.text);
    } else if (t.name == "staves" && parent == "attributes") {
      partStaves = std::max(Number(t.text), 1);
    } else if (t.name == "note") {
      inNote = true;
      note = ReadNote{};
      noteStaff = 1;
      step = -1;
      octave = alter = 0;
      duration = 0;
      chord = grace = cue = rest = false;
      if (t.empty) inNote = false;
    } else if (t.name == "backup" || t.name == "forward") {
      duration = 0;
      note.voice = 1;
    } else if (inNote || parent == "backup" || parent == "forward") {
      if (t.name == "chord") chord = true;
      else if (t.name == "grace") grace = true;
      else if (t.name == "cue") cue = true;
      else if (t.name == "rest") rest = true;
      else if (t.name == "step" || t.name == "display-step") step = StepOf(t.text);
      else if (t.name == "octave" || t.name == "display-octave") octave = Number(t.text);
      else if (t.name == "alter") alter = int(std::lround(std::atof(t.text.c_str())));
      else if (t.name == "duration") duration = std::max(Number(t.text), 0);
      else if (t.name == "voice") note.voice = Number(t.text);
      else if (t.name == "staff") noteStaff = Number(t.text);
    }
  }
  out.staves = staveBase;
  // The measures laid end to end: each as long as the longest of its parts.
  std::vector<Rational> start;
  Rational at;
  for (size_t m = 0;; ++m) {
    bool any = false;
    Rational longest;
    for (const auto& part : measureLength)
      if (m < part.size()) {
        any = true;
        if (longest < part[m]) longest = part[m];
      }
    if (!any) break;
    start.push_back(at);
    at = Add(at, longest);
  }
  out.measures = int(start.size());
  for (ReadNote& n : out.notes) n.fromStart = Add(start[size_t(n.measure)], n.inBar);
  return true;
}

bool ParseBadBars(const std::string& text, ReadScore& out, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, more;
    if (!(words >> kind)) continue;
    DoubtfulBar bar;
    bool ok = false;
    if (kind == "bars") ok = bool(words >> out.checkedBars);
    else if (kind == "doubtful") ok = bool(words >> out.doubtfulBars);
    else if (kind == "bar") ok = bool(words >> bar.part >> bar.system >> bar.inSystem);
    if (!ok || (words >> more)) {
      error = "not a line of the rhythm checker's bars: " + line;
      return false;
    }
    if (kind == "bar") out.doubtful.push_back(bar);
  }
  return true;
}

bool ReadMusicXML(const fs::path& file, ReadScore& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ParseMusicXML(text.str(), out, error);
}

// ---------------------------------------------------------------------------------------------
// The program's own read

namespace {

// Runs `program` with `args` and `env`, standard error into `errors`; the exit status, or -1 when
// it could not start or did not end within `seconds` (it is then killed).
int Run(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
        const fs::path& errors, double seconds) {
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<std::string> envAll = env;
  std::vector<char*> argv, envp;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envAll) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

std::string Text(const fs::path& file) {
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

}  // namespace

bool ReadPageWithProgram(const fs::path& image, const fs::path& work, const fs::path& xml, const fs::path& badBars,
                         bool& noScore, std::string& error) {
  noScore = false;
  const fs::path bin = KANTELO_BIN_DIR;
  std::error_code ec;
  fs::create_directories(work / "run", ec);
  fs::permissions(work / "run", fs::perms::owner_all, ec);
  const fs::path opt = work / "score.opt";
  // The steps of examples/read.script, saving the score to `opt`: the black-and-white and
  // too-many-staves warnings are unticked and passed, the poor-accuracy warning is unticked and
  // closed without the scanning tips, the bad-timing warning before the save is answered "save",
  // and the score window is there at once after a page was read into a score; a page the program
  // reads nothing from opens none.
  std::ofstream(work / "read.script") << "answer-dialog 148 2\nanswer-dialog 148 1\n"
                                         "answer-dialog 173 2\nanswer-dialog 173 1\n"
                                         "answer-dialog 169 3\nanswer-dialog 169 2\n"
                                         "answer-dialog 164 1\n"
                                         "wait started timeout 60\nwait open-queue-empty timeout 600\n"
                                         "wait pages-read timeout 1200\nwait score-menu-bar timeout 20\n"
                                         "answer-file \""
                                      << opt.string() << "\"\nmenu-command 23806\nkey cmd+Q\n";
  const std::vector<std::string> env = {"HOME=" + work.string(), "XDG_CONFIG_HOME=" + (work / "config").string(),
                                        "XDG_DATA_HOME=" + (work / "data").string(),
                                        "XDG_CACHE_HOME=" + (work / "cache").string(),
                                        "XDG_RUNTIME_DIR=" + (work / "run").string(), "QT_QPA_PLATFORM=offscreen"};
  const int read = Run(bin / "kantelo", {"--script", (work / "read.script").string(), image.string()}, env,
                       work / "kantelo-errors.txt", 1500);
  const std::string errors = Text(work / "kantelo-errors.txt");
  if (read != 0 && (errors.find("(wait score-menu-bar timeout") != std::string::npos ||
                    errors.find("no page was read into a score") != std::string::npos)) {
    noScore = true;
    return true;
  }
  // Status 3: the program reported a problem on the way (a stave warning, say), but the score was
  // read and saved; the measure judges the score.
  if ((read != 0 && read != 3) || !fs::exists(opt)) {
    error = "kantelo did not read and save " + image.string() + " (status " + std::to_string(read) + "): " + errors;
    return false;
  }
  const int exported = Run(bin / "optexport", {"--bad-bars", badBars.string(), opt.string(), xml.string()}, env,
                           work / "optexport-errors.txt", 120);
  if (exported != 0 || !fs::exists(xml) || !fs::exists(badBars)) {
    error = "optexport did not write " + xml.string() + ": " + Text(work / "optexport-errors.txt");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Scoring

const char* ClassName(Class c) {
  static const char* const kNames[kClasses] = {"right",       "no-head",     "semitone",  "octave",
                                               "other-step",  "wrong-onset", "no-measure"};
  return kNames[c];
}

double F1(const baseline::Figure& f) {
  const double p = f.Precision(), r = f.Recall();
  return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

namespace {

// A printed note of the page.
struct Printed {
  int stave = 0;    // rank of its staff among the page's staves
  int measure = 0;  // from the page's first bar
  Rational inBar, fromStart;
  int diatonic = 0, alter = 0;
  bool anyAlter = false;  // a drum note: its staff position only
  std::string where;
};

// The page's printed notes, their bars and onsets from the ground truth.
std::vector<Printed> PrintedNotes(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                                  int& bars) {
  // Positions in the clean render's columns, so that a turned page is read along its lines.
  const double* m = truth.transform.m;
  const double det = m[0] * m[4] - m[1] * m[3];
  auto cleanX = [&](const groundtruth::Box& b) {
    const double x = (b.x0 + b.x1) / 2 - m[2], y = (b.y0 + b.y1) / 2 - m[5];
    return det != 0 ? (m[4] * x - m[1] * y) / det : x;
  };
  // Per system: each bar's number and the column of the barline it begins at.
  std::map<int, std::map<int, double>> barAt;  // system -> bar -> column
  for (const groundtruth::Barline& b : truth.bars) {
    auto& at = barAt[b.system];
    const double x = cleanX(b.box);
    if (!at.count(b.barNumber) || x < at[b.barNumber]) at[b.barNumber] = x;
  }
  auto barOf = [&](int system, double x) {
    auto it = barAt.find(system);
    int before = 0;
    for (const auto& [sys, at] : barAt)
      if (sys < system && !at.empty()) before = std::max(before, at.rbegin()->first);
    if (it == barAt.end() || it->second.empty()) return before + 1;
    int bar = it->second.begin()->first - 1;
    double best = -1e18;
    for (const auto& [number, col] : it->second)
      if (col < x && col > best) {
        best = col;
        bar = number;
      }
    return bar;
  };
  std::set<int> staffNumbers;
  for (const groundtruth::Stave& s : truth.staves) staffNumbers.insert(s.staff);
  auto rankOf = [&](int staff) { return int(std::distance(staffNumbers.begin(), staffNumbers.find(staff))); };

  std::map<int, const groundtruth::Note*> notes;
  for (const groundtruth::Note& n : music.notes) notes[n.id] = &n;
  std::map<int, const groundtruth::Rest*> rests;
  for (const groundtruth::Rest& r : music.rests) rests[r.id] = &r;

  // Each bar starts with the earliest onset printed in it.
  std::map<int, Rational> barStart;
  auto starts = [&](int bar, const Rational& onset) {
    auto it = barStart.find(bar);
    if (it == barStart.end() || onset < it->second) barStart[bar] = onset;
  };
  struct Head {
    const groundtruth::Symbol* sym;
    const groundtruth::Note* note;
    int bar;
  };
  std::vector<Head> heads;
  for (const groundtruth::Symbol& sym : truth.symbols) {
    if (!staffNumbers.count(sym.staff)) continue;
    const int bar = barOf(sym.system, cleanX(sym.box));
    // A fret number on a tablature stave is a printed note as a head is: the reading writes it
    // into the score, in the tablature's own part.
    const bool head = sym.kind == "NoteHead" || sym.kind == "TabNoteHead";
    if (head && notes.count(sym.event) && notes[sym.event]->grace.num == 0) {
      heads.push_back({&sym, notes[sym.event], bar});
      starts(bar, notes[sym.event]->onset);
    }
    if (sym.kind == "Rest" && rests.count(sym.event) && !rests[sym.event]->multiBar)
      starts(bar, rests[sym.event]->onset);
  }
  bars = 0;
  if (barStart.empty()) return {};
  const int firstBar = barStart.begin()->first;
  bars = barStart.rbegin()->first - firstBar + 1;
  const Rational pageStart = barStart.begin()->second;
  static const char kSteps[] = "CDEFGAB";
  std::vector<Printed> out;
  for (const Head& h : heads) {
    Printed p;
    p.stave = rankOf(h.sym->staff);
    p.measure = h.bar - firstBar;
    p.inBar = Sub(h.note->onset, barStart[h.bar]);
    p.fromStart = Sub(h.note->onset, pageStart);
    if (h.note->pitched) {
      p.diatonic = h.note->step + 7 * h.note->octave;
      p.alter = int(h.note->alter.num / h.note->alter.den);
    } else {
      p.diatonic = 6 + 7 * 4 + std::atoi(h.sym->detail.c_str());  // from the middle line, B4
      p.anyAlter = true;
    }
    char where[160];
    std::snprintf(where, sizeof where, "staff %d bar %d %c%s%d at %lld/%lld", h.sym->staff, h.bar,
                  kSteps[std::clamp(p.diatonic % 7, 0, 6)], p.alter > 0 ? "#" : (p.alter < 0 ? "b" : ""),
                  p.diatonic / 7, static_cast<long long>(p.inBar.num), static_cast<long long>(p.inBar.den));
    p.where = where;
    out.push_back(std::move(p));
  }
  std::stable_sort(out.begin(), out.end(), [](const Printed& a, const Printed& b) {
    if (a.stave != b.stave) return a.stave < b.stave;
    if (a.measure != b.measure) return a.measure < b.measure;
    if (!(a.inBar == b.inBar)) return a.inBar < b.inBar;
    return a.diatonic < b.diatonic;
  });
  return out;
}

bool SamePitch(const Printed& p, const ReadNote& r) {
  return p.diatonic == r.diatonic && (p.anyAlter || p.alter == r.alter);
}

}  // namespace

Score ScoreAgainstTruth(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                        const ReadScore& read) {
  Score score;
  int bars = 0;
  const std::vector<Printed> printed = PrintedNotes(truth, music, bars);
  std::vector<const ReadNote*> notes;
  for (const ReadNote& n : read.notes)
    if (!n.rest) notes.push_back(&n);
  // The read notes of each stave and measure.
  std::map<std::pair<int, int>, std::vector<size_t>> inMeasure;
  for (size_t i = 0; i < notes.size(); ++i) inMeasure[{notes[i]->stave, notes[i]->measure}].push_back(i);

  std::vector<bool> taken(notes.size(), false);
  std::vector<int> cls(printed.size(), -1);
  // Finds, among the untaken read notes of the printed note's stave and measure, the one `fits`
  // accepts with the least cost.
  auto match = [&](auto fits, auto cost, auto classOf) {
    for (size_t i = 0; i < printed.size(); ++i) {
      if (cls[i] >= 0) continue;
      auto it = inMeasure.find({printed[i].stave, printed[i].measure});
      if (it == inMeasure.end()) continue;
      long best = -1;
      double bestCost = 1e18;
      for (size_t k : it->second)
        if (!taken[k] && fits(printed[i], *notes[k]) && cost(printed[i], *notes[k]) < bestCost) {
          best = long(k);
          bestCost = cost(printed[i], *notes[k]);
        }
      if (best < 0) continue;
      taken[size_t(best)] = true;
      cls[i] = classOf(printed[i], *notes[size_t(best)]);
    }
  };
  auto onsetCost = [](const Printed& p, const ReadNote& r) { return std::fabs(Sub(p.inBar, r.inBar).value()); };
  // Right: the pitch, and the onset in the bar within a 32nd.
  match([](const Printed& p, const ReadNote& r) { return SamePitch(p, r) && Near(p.inBar, r.inBar); }, onsetCost,
        [](const Printed&, const ReadNote&) { return int(kRight); });
  // The right pitch at another time in the bar (a value before it read wrong).
  match([](const Printed& p, const ReadNote& r) { return SamePitch(p, r); }, onsetCost,
        [](const Printed&, const ReadNote&) { return int(kWrongOnset); });
  // A head read at the right time at another pitch.
  match([](const Printed& p, const ReadNote& r) { return Near(p.inBar, r.inBar); },
        [](const Printed& p, const ReadNote& r) { return std::abs(p.diatonic - r.diatonic) + 0.1 * std::abs(p.alter - r.alter); },
        [](const Printed& p, const ReadNote& r) {
          if (p.diatonic == r.diatonic) return int(kSemitone);
          if ((p.diatonic - r.diatonic) % 7 == 0) return int(kOctave);
          return int(kOtherStep);
        });
  int counts[kClasses] = {};
  for (size_t i = 0; i < printed.size(); ++i) {
    if (cls[i] < 0) {
      const bool counterpart = printed[i].stave < read.staves && printed[i].measure < read.measures;
      cls[i] = counterpart ? kNoHead : kNoMeasure;
    }
    ++counts[cls[i]];
    if (cls[i] != kRight) score.losses.push_back({Class(cls[i]), printed[i].where});
  }
  const int expected = int(printed.size()), found = int(notes.size());
  score.figures.push_back({"score.bar-notes", found, counts[kRight], expected, counts[kRight]});

  // From the first note: the stave, the pitch and the onset from the page's start.
  {
    std::map<int, std::vector<size_t>> ofStave;
    for (size_t i = 0; i < notes.size(); ++i) ofStave[notes[i]->stave].push_back(i);
    std::vector<bool> used(notes.size(), false);
    int right = 0;
    for (const Printed& p : printed) {
      long best = -1;
      double bestCost = 1e18;
      for (size_t k : ofStave[p.stave]) {
        const ReadNote& r = *notes[k];
        if (used[k] || !SamePitch(p, r) || !Near(p.fromStart, r.fromStart)) continue;
        const double c = std::fabs(Sub(p.fromStart, r.fromStart).value());
        if (c < bestCost) {
          best = long(k);
          bestCost = c;
        }
      }
      if (best < 0) continue;
      used[size_t(best)] = true;
      ++right;
    }
    score.figures.push_back({"score.page-notes", found, right, expected, right});
  }
  for (int c = kNoHead; c < kClasses; ++c)
    score.figures.push_back({std::string("score.") + ClassName(Class(c)), 0, 0, expected, counts[c]});
  const int extra = int(std::count(taken.begin(), taken.end(), false));
  score.figures.push_back({"score.extra", found, extra, 0, 0});
  score.figures.push_back({"score.full-bars", read.measureStaves, read.fullMeasures, 0, 0});
  const int pairs = std::min(read.measures, bars);
  score.figures.push_back({"score.measures", read.measures, pairs, bars, pairs});

  // The bars the rhythm checker marks doubtful, found among the read measures by part, system
  // and place in the system; a measure that does not fill its time signature should be one.
  std::vector<int> partBase;
  for (int staves = 0; int n : read.partStaves) {
    partBase.push_back(staves);
    staves += n;
  }
  std::vector<bool> marked(read.bars.size(), false);
  for (const DoubtfulBar& d : read.doubtful) {
    bool met = false;
    for (size_t b = 0; b < read.bars.size(); ++b) {
      const ReadBar& bar = read.bars[b];
      if (d.part >= 0 && size_t(d.part) < partBase.size() && bar.stave >= partBase[size_t(d.part)] &&
          bar.stave < partBase[size_t(d.part)] + read.partStaves[size_t(d.part)] && bar.system == d.system &&
          bar.inSystem == d.inSystem) {
        marked[b] = true;
        met = true;
      }
    }
    if (!met)
      score.strayMarks.push_back("part " + std::to_string(d.part) + " system " + std::to_string(d.system) + " bar " +
                                 std::to_string(d.inSystem));
  }
  for (size_t b = 0; b < read.bars.size(); ++b)
    if (!read.bars[b].full && !marked[b])
      score.unmarked.push_back("staff " + std::to_string(read.bars[b].stave + 1) + " measure " +
                               std::to_string(read.bars[b].measure + 1));
  int doubtful = 0, notFull = 0, notFullMarked = 0;
  for (size_t b = 0; b < read.bars.size(); ++b) {
    doubtful += marked[b];
    notFull += !read.bars[b].full;
    notFullMarked += !read.bars[b].full && marked[b];
  }
  score.figures.push_back({"score.doubtful-bars", read.measureStaves, doubtful, notFull, notFullMarked});

  // Repeat barlines, counted: the page's start and end repeats (a barline of each bar number of a
  // system once, whatever staves it crosses) against the read score's forward and backward ones.
  std::set<std::pair<int, int>> forward, backward;
  for (const groundtruth::Barline& b : truth.bars) {
    if (!b.glyph.empty() && b.glyph.back() == ':') forward.insert({b.system, b.barNumber});
    if (!b.glyph.empty() && b.glyph.front() == ':') backward.insert({b.system, b.barNumber});
  }
  const int printedRepeats = int(forward.size() + backward.size());
  const int repeatsRight = std::min(read.forwardRepeats, int(forward.size())) +
                           std::min(read.backwardRepeats, int(backward.size()));
  score.figures.push_back({"score.repeats", read.forwardRepeats + read.backwardRepeats, repeatsRight,
                           printedRepeats, repeatsRight});
  return score;
}

bool ScorePage(const fs::path& truthPath, Score& out, std::string& error) {
  groundtruth::PageTruth truth;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error)) return false;
  groundtruth::MusicTruth music;
  if (!groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error)) return false;
  static std::atomic<int> runs{0};
  const fs::path work = fs::temp_directory_path() / ("kantelo-score-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(runs++));
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work, ec);
  const fs::path xml = work / "score.xml", badBars = work / "bad-bars.txt";
  ReadScore read;
  bool noScore = false;
  bool ok = ReadPageWithProgram(truthPath.parent_path() / truth.image, work, xml, badBars, noScore, error) &&
            (noScore || (ReadMusicXML(xml, read, error) && ParseBadBars(Text(badBars), read, error)));
  fs::remove_all(work, ec);
  if (!ok) return false;
  out = ScoreAgainstTruth(truth, music, read);
  return true;
}

bool MeasureScore(const fs::path& truthPath, baseline::Figures& out, std::string& error) {
  Score score;
  if (!ScorePage(truthPath, score, error)) return false;
  out.insert(out.end(), score.figures.begin(), score.figures.end());
  return true;
}

}  // namespace scorefigures
