// Checks of the pictures a whole-program run saves of the score window and the screen: the
// selection's highlight and a head's place, ink that came or went, stave lines and their gap, and
// whether two pictures show the same drawing.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <map>
#include <vector>

namespace scorepictures {

// The parts of the window's picture the checks look at: below the score window's button bar.
inline constexpr int kBarHeight = 26;

inline bool Light(QRgb p) { return qGray(p) >= 200; }
// The selection's highlight: a light blue (60, 110, 255), where the current stave's voices are
// dark blue, the other staves grey and the rhythm checker's marks red.
inline bool Highlight(QRgb p) { return qBlue(p) >= 200 && qRed(p) <= 120 && qBlue(p) - qGreen(p) >= 60; }

// A set of pixels and the row of its widest part: a note's head, beside its thinner stem.
struct Marks {
  std::vector<QPoint> points;
  int count() const { return int(points.size()); }
  // The middle of the rows at least 70 % as full as the fullest (the head), and the middle of
  // those rows' pixels across.
  QPointF head() const {
    std::map<int, std::vector<int>> rows;
    for (const QPoint& p : points) rows[p.y()].push_back(p.x());
    size_t widest = 0;
    for (const auto& [y, xs] : rows) widest = std::max(widest, xs.size());
    double sy = 0, sx = 0;
    int n = 0, m = 0;
    for (const auto& [y, xs] : rows) {
      if (xs.size() * 10 < widest * 7) continue;
      sy += y;
      ++n;
      for (int x : xs) sx += x, ++m;
    }
    return n ? QPointF(sx / m, sy / n) : QPointF(-1, -1);
  }
};

// The highlighted pixels of `image` that are not highlighted in `opened` (the rhythm checker's
// blue signs are there from the start).
inline Marks Highlighted(const QImage& image, const QImage& opened) {
  Marks marks;
  for (int y = kBarHeight; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Highlight(image.pixel(x, y)) && !Highlight(opened.pixel(x, y))) marks.points.emplace_back(x, y);
  return marks;
}

// The longest run of ink across a row near `head` (stave-line rows left out): a head is several
// pixels wide, a stem or the caret one or two.
inline int WidestInk(const QImage& image, QPointF head, int gap, const std::vector<int>& lines) {
  int widest = 0;
  for (int y = int(head.y()) - 2; y <= int(head.y()) + 2; ++y) {
    if (std::find(lines.begin(), lines.end(), y) != lines.end()) continue;
    int run = 0;
    for (int x = int(head.x()) - gap; x <= int(head.x()) + gap; ++x) {
      run = Light(image.pixel(x, y)) ? 0 : run + 1;
      widest = std::max(widest, run);
    }
  }
  return widest;
}

// Pixels inked in `after` (dark or highlighted) that were light in `before`.
inline Marks Inked(const QImage& before, const QImage& after) {
  Marks marks;
  for (int y = kBarHeight; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (Light(before.pixel(x, y)) && !Light(after.pixel(x, y))) marks.points.emplace_back(x, y);
  return marks;
}

// The pixels of `part` whose ink differs (music drawn in the current stave's colours or shaded
// counts alike: the current stave, the caret and the selection follow the pointer and the keys,
// not the score); -1 for pictures of different sizes.
inline int Differing(const QImage& a, const QImage& b, const QRect& part) {
  if (a.size() != b.size()) return -1;
  auto ink = [](QRgb c) { return qGray(c) < 200; };
  int n = 0;
  for (int y = part.top(); y <= part.bottom(); ++y)
    for (int x = part.left(); x <= part.right(); ++x) n += ink(a.pixel(x, y)) != ink(b.pixel(x, y));
  return n;
}
// The same below the score window's button bar.
inline int Differing(const QImage& a, const QImage& b) {
  return Differing(a, b, QRect(0, kBarHeight, a.width(), a.height() - kBarHeight));
}

// Fewer than one pixel in 500 of the picture differing in ink below the bar: the same drawing of
// the score; with `part`, one in 500 of the part.
inline bool SameDrawing(const QImage& a, const QImage& b) {
  const int n = Differing(a, b);
  return n >= 0 && n < a.width() * a.height() / 500;
}
inline bool SameDrawing(const QImage& a, const QImage& b, const QRect& part) {
  const int n = Differing(a, b, part);
  return n >= 0 && n < part.width() * part.height() / 500;
}

// The rows of the stave lines: dark across more than half the picture's width.
inline std::vector<int> StaveRows(const QImage& image) {
  std::vector<int> rows;
  for (int y = kBarHeight; y < image.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 160;
    if (dark > image.width() / 2) rows.push_back(y);
  }
  return rows;
}

// The stave gap: the commonest distance between neighbouring line rows of more than 3 pixels.
inline int StaveGap(const std::vector<int>& rows) {
  std::map<int, int> gaps;
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i] - rows[i - 1] > 3) ++gaps[rows[i] - rows[i - 1]];
  int best = 0, most = 0;
  for (const auto& [gap, n] : gaps)
    if (n > most) most = n, best = gap;
  return best;
}

}  // namespace scorepictures
