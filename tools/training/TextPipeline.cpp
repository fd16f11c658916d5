#include "training/TextPipeline.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/findbarl.h"
#include "Code/Vendrel/findheadsearch.h"
#include "Code/Vendrel/findledg.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findtext.h"
#include "Code/Vendrel/lnheadpt.h"
#include "Code/Vendrel/ocrtext.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/origccs.h"
#include "Code/Vendrel/vendrel.h"

namespace textpipeline {

namespace {

TextRun* current = nullptr;

FoundLine CollectLine(int type, int nwords, groundtruth::Box (*box)(int), const char* (*text)(int), int line) {
  FoundLine out;
  out.type = type;
  for (int w = 0; w < nwords; ++w) {
    const int index = findtext_wordindex(line, w);
    out.words.push_back(FoundWord{box(index), text(index)});
  }
  return out;
}

groundtruth::Box LyricBox(int index) {
  geombox b = findtext_lyricwordbbox(index);
  return objectpipeline::MakeBox(b.left, b.top, b.right, b.bottom);
}
groundtruth::Box StaveTextBox(int index) {
  geombox b = findtext_stavetextwordbbox(index);
  return objectpipeline::MakeBox(b.left, b.top, b.right, b.bottom);
}

void Collect() {
  for (int i = 0; i < findtext_noflyriclines(); ++i)
    current->lyrics.push_back(CollectLine(2, findtext_lyriclinenwords(i), LyricBox, findtext_lyricwordtext, i));
  for (int i = 0; i < findtext_nofstavetextlines(); ++i)
    current->stavetext.push_back(CollectLine(findtext_stavetextlinetype(i), findtext_stavetextlinenwords(i),
                                             StaveTextBox, findtext_stavetextwordtext, i));
}

}  // namespace

TextRun FindText(const objectpipeline::EnginePage& page) {
  using objectpipeline::Step;
  TextRun out;
  current = &out;
  objectpipeline::RunResult& result = out.run;
  vendreltidyup();
  result.tag = objectpipeline::StartEngine();
  if (result.tag != nullptr) {
    result.failedStep = "initialise";
    ocrtext_tidyup();
    vendreltidyup();
    return out;
  }
  result.tag = objectpipeline::HandOverPage(page);
  if (result.tag == nullptr) {
    auto start = std::chrono::steady_clock::now();
    auto lap = [&](const char* name) {
      auto now = std::chrono::steady_clock::now();
      result.times.emplace_back(name, std::chrono::duration<double, std::milli>(now - start).count());
      start = now;
    };
    result.staveResult = VendrelFindFiveLineStaves(true, nullptr, nullptr);
    lap("VendrelFindFiveLineStaves");
    const std::vector<Step> steps = {
        {"findskew_calcfromstaves", [] { findskew_calcfromstaves(); }},
        {"lnheadpt_init", lnheadpt_init},
        {"findledg_find", findledg_find},
        {"findbarl_find", findbarl_find},
        {"findhead_find", findhead_find},
        {"origccs_findccs", origccs_findccs},
        {"findtext_find", [] { findtext_find(true, true); }},
        {"collect", Collect},
    };
    for (const Step& step : steps) {
      if (result.staveResult != 0) break;
      result.tag = environ_guard(step.run);
      lap(step.name);
      if (result.tag != nullptr) {
        result.failedStep = step.name;
        break;
      }
    }
  } else {
    result.failedStep = "onebpp_kantelobmpsetup";
  }
  ocrtext_tidyup();
  vendreltidyup();
  current = nullptr;
  return out;
}

namespace {

// Length of the longest common subsequence of two texts.
int Common(const std::string& a, const std::string& b) {
  std::vector<int> row(b.size() + 1, 0), prev(b.size() + 1, 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j)
      row[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
    std::swap(row, prev);
  }
  return prev[b.size()];
}

std::string WithoutSpaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// A chord symbol without the sharp or flat after its root (and after the root of a bass note).
std::string ChordWithoutAccidentals(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool afterRoot = i > 0 && s[i - 1] >= 'A' && s[i - 1] <= 'G';
    if (afterRoot && (s[i] == '#' || s[i] == 'b')) continue;
    out += s[i];
  }
  return out;
}

bool IsHyphenOrExtender(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '-' || c == '_'; });
}

// Whether a found word's box meets an expected word's box: they overlap across at least half of
// the narrower in both directions.
bool Meets(const groundtruth::Box& f, const groundtruth::Box& e) {
  return objectpipeline::Meets(f, e, objectpipeline::Rule{1.0, 0.5, 0.5});
}

struct Expected {
  groundtruth::Box box;
  std::string text;
};

std::vector<Expected> ExpectedOf(const groundtruth::PageTruth& truth, std::initializer_list<const char*> kinds,
                                 bool chord) {
  std::vector<Expected> out;
  for (const groundtruth::Symbol& s : truth.symbols)
    for (const char* k : kinds)
      if (s.kind == k && !s.detail.empty())
        out.push_back(Expected{s.box, chord ? ChordWithoutAccidentals(WithoutSpaces(s.detail)) : s.detail});
  return out;
}

std::string WithoutHyphens(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '-') out += c;
  return out;
}

enum class Form { kPlain, kChord, kLyric };

std::vector<FoundWord> WordsOf(const std::vector<FoundLine>& lines, int type, Form form) {
  std::vector<FoundWord> out;
  for (const FoundLine& l : lines) {
    if (l.type != type) continue;
    for (const FoundWord& w : l.words) {
      if (w.text.empty() || IsHyphenOrExtender(w.text)) continue;
      std::string text = w.text;
      if (form == Form::kChord) text = ChordWithoutAccidentals(text);
      if (form == Form::kLyric) text = WithoutHyphens(text);
      out.push_back(FoundWord{w.box, text});
    }
  }
  return out;
}

// The words of the marks printed as text (tempo marks, text marks): the record's tokens that hold
// a letter or a digit (a metronome mark's note is a music glyph), each with the record's box.
std::vector<Expected> MarkWords(const groundtruth::PageTruth& truth) {
  std::vector<Expected> out;
  for (const Expected& e : ExpectedOf(truth, {"MetronomeMark", "TextMark"}, false)) {
    std::string token;
    for (size_t i = 0; i <= e.text.size(); ++i) {
      if (i < e.text.size() && e.text[i] != ' ') {
        token += e.text[i];
        continue;
      }
      if (std::any_of(token.begin(), token.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        out.push_back(Expected{e.box, token});
      token.clear();
    }
  }
  return out;
}

// Words read right, and the characters in common of what meets. An expected word is read right
// when the found words that meet it, left to right, spell it and meet no other expected word (a
// word may be found whole or as its syllables); a found word is right when it meets one expected
// word only and that one is read right. With tokens, the expected words are the tokens of marks
// sharing one box: a found word is right when it is one of the tokens it meets. With onlyMeeting,
// found words that meet no expected word are not counted (the ground truth does not hold every
// ordinary text of a page: titles and headings have no record).
void Score(const std::vector<FoundWord>& allFound, const std::vector<Expected>& expected, Count& words,
           Count& characters, bool tokens = false) {
  std::vector<FoundWord> found;
  for (const FoundWord& f : allFound)
    if (!tokens || std::any_of(expected.begin(), expected.end(), [&](const Expected& e) { return Meets(f.box, e.box); }))
      found.push_back(f);
  words.found += int(found.size());
  words.expected += int(expected.size());
  // meets[f][e]
  std::vector<std::vector<bool>> meets(found.size(), std::vector<bool>(expected.size(), false));
  std::vector<int> nmet(found.size(), 0);
  for (size_t f = 0; f < found.size(); ++f)
    for (size_t e = 0; e < expected.size(); ++e)
      if (Meets(found[f].box, expected[e].box)) {
        meets[f][e] = true;
        ++nmet[f];
      }
  std::vector<bool> hit(expected.size(), false);
  for (size_t e = 0; e < expected.size(); ++e) {
    std::vector<size_t> meeting;
    for (size_t f = 0; f < found.size(); ++f)
      if (meets[f][e]) meeting.push_back(f);
    std::sort(meeting.begin(), meeting.end(), [&](size_t a, size_t b) { return found[a].box.x0 < found[b].box.x0; });
    std::string text;
    bool alone = true;
    for (size_t f : meeting) {
      text += found[f].text;
      alone = alone && nmet[f] == 1;
      if (tokens && found[f].text == expected[e].text) hit[e] = true;
    }
    if (!tokens) hit[e] = !meeting.empty() && alone && text == expected[e].text;
    words.matched += hit[e];
    characters.expected += int(expected[e].text.size());
    characters.matched += Common(text, expected[e].text);
  }
  for (size_t f = 0; f < found.size(); ++f) {
    bool right = false;
    std::string meeting;
    for (size_t e = 0; e < expected.size(); ++e)
      if (meets[f][e]) {
        meeting += expected[e].text;
        if (tokens ? found[f].text == expected[e].text : (nmet[f] == 1 && hit[e])) right = true;
      }
    words.right += right;
    characters.found += int(found[f].text.size());
    characters.right += Common(found[f].text, meeting);
  }
}

// The ground truth's lyric lines: syllables of one system whose boxes overlap vertically by
// more than half of the lower one's height belong to one line.
std::vector<std::vector<Expected>> LyricLines(const groundtruth::PageTruth& truth) {
  std::vector<Expected> syllables = ExpectedOf(truth, {"LyricText"}, false);
  std::sort(syllables.begin(), syllables.end(), [](const Expected& a, const Expected& b) { return a.box.x0 < b.box.x0; });
  std::vector<std::vector<Expected>> lines;
  for (const Expected& s : syllables) {
    bool placed = false;
    for (auto& line : lines) {
      const groundtruth::Box& last = line.back().box;
      const double overlap = objectpipeline::Overlap(last.y0, last.y1, s.box.y0, s.box.y1);
      if (s.box.x0 >= last.x0 && overlap > 0.5 * std::min(last.y1 - last.y0, s.box.y1 - s.box.y0)) {
        line.push_back(s);
        placed = true;
        break;
      }
    }
    if (!placed) lines.push_back({s});
  }
  return lines;
}

// The printed words of the lyric lines: syllables with a lyric hyphen between them make one word
// (its text without the hyphens, its box around theirs), and so do syllables set so close (less
// than 30% of the stave spacing apart) that the engraver left the hyphen out.
std::vector<Expected> LyricWords(const groundtruth::PageTruth& truth, const std::vector<std::vector<Expected>>& lines) {
  const std::vector<groundtruth::Box> hyphens = objectpipeline::SymbolBoxes(truth, {"LyricHyphen"});
  const double close = 0.3 * objectpipeline::TruthSpacing(truth);
  std::vector<Expected> words;
  for (const std::vector<Expected>& line : lines)
    for (size_t i = 0; i < line.size(); ++i) {
      const Expected& s = line[i];
      bool joined = i > 0 && s.box.x0 - line[i - 1].box.x1 < close;
      if (i > 0)
        for (const groundtruth::Box& h : hyphens) {
          const groundtruth::Box& prev = line[i - 1].box;
          if (h.x0 >= prev.x1 - 1 && h.x1 <= s.box.x0 + 1 && h.y0 < std::max(prev.y1, s.box.y1) &&
              h.y1 > std::min(prev.y0, s.box.y0))
            joined = true;
        }
      if (joined) {
        Expected& w = words.back();
        w.text += s.text;
        w.box = objectpipeline::MakeBox(std::min(w.box.x0, s.box.x0), std::min(w.box.y0, s.box.y0),
                                        std::max(w.box.x1, s.box.x1), std::max(w.box.y1, s.box.y1));
      } else {
        words.push_back(s);
      }
    }
  return words;
}

}  // namespace

TextScore ScoreText(const groundtruth::PageTruth& truth, const TextRun& found) {
  TextScore s;
  const std::vector<std::vector<Expected>> lines = LyricLines(truth);
  Score(WordsOf(found.lyrics, 2, Form::kLyric), LyricWords(truth, lines), s.lyricWords, s.characters);
  Score(WordsOf(found.stavetext, 1, Form::kChord), ExpectedOf(truth, {"ChordName"}, true), s.chordWords,
        s.characters);
  Score(WordsOf(found.stavetext, 0, Form::kPlain), MarkWords(truth), s.otherWords, s.characters, true);

  // Lyric lines: a found line is in place when most of its words meet the syllables of one line
  // of the ground truth, and that line is then found.
  std::vector<bool> hit(lines.size(), false);
  s.lyricLines.found = int(found.lyrics.size());
  s.lyricLines.expected = int(lines.size());
  for (const FoundLine& l : found.lyrics) {
    bool right = false;
    for (size_t e = 0; e < lines.size(); ++e) {
      int meeting = 0;
      for (const FoundWord& w : l.words)
        for (const Expected& x : lines[e])
          if (Meets(w.box, x.box)) {
            ++meeting;
            break;
          }
      if (2 * meeting > int(l.words.size())) {
        right = true;
        hit[e] = true;
      }
    }
    s.lyricLines.right += right;
  }
  for (bool h : hit) s.lyricLines.matched += h;
  return s;
}

}  // namespace textpipeline
