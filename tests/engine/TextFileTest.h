// A learned text reference file ("Learned/Text") written field by field, little-endian, in the
// file's layout, for the suites of the letter recogniser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

struct textfile {
  struct cls {
    std::uint8_t ascii;
    int groups[5][4];
    int bold[4];  // mean 1, spread 1, mean 2, spread 2
  };
  struct mainref {
    int classindex;
    std::uint8_t ascii;
    int mindist;
    int stylebits;
    int fontbits[5];
    std::uint8_t storedflag;
    int feat0;  // first feature word; the rest are feat0 + i
    std::vector<std::int32_t> feats = {};  // the 48 feature words, when given
  };
  struct range {
    int first, end, mean, spread;
    std::uint8_t storedflag;
    std::vector<std::int32_t> feats = {};  // the feature words, when given
  };
  // A class with one spread-out group statistics for all five groups and two boldness sets.
  static cls plainclass(std::uint8_t ch) {
    cls c{};
    c.ascii = ch;
    for (auto& g : c.groups) g[0] = 1024, g[1] = 100, g[2] = 0, g[3] = 1000;
    c.bold[0] = 500, c.bold[1] = 100, c.bold[2] = 800, c.bold[3] = 200;
    return c;
  }
  std::vector<cls> classes;
  std::vector<mainref> mains;
  std::vector<range> fasts, vfasts;
  std::string desc = "test letters";
  // Header counts written in place of the real ones (to damage a file), unless realcount.
  static constexpr int realcount = -2147483647 - 1;
  int countoverride[4] = {realcount, realcount, realcount, realcount};

  std::string bytes;
  void w32(int v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF);
  }
  void w8(int v, int n = 1) { bytes.append(static_cast<std::size_t>(n), static_cast<char>(v)); }
  int count(int i, std::size_t real) const {
    return countoverride[i] != realcount ? countoverride[i] : static_cast<int>(real);
  }

  std::string build() {
    bytes.clear();
    w32(7);
    w32(count(0, classes.size()));
    w32(9);
    w32(count(1, mains.size()));
    w32(count(2, fasts.size()));
    w32(count(3, vfasts.size()));
    std::string d = desc;
    d.resize(56, '\0');
    bytes += d;
    for (const cls& c : classes) {
      w8(c.ascii);
      w8(0, 3);
      for (const auto& g : c.groups)
        for (int v : g) w32(v);
      for (int v : c.bold) w32(v);
      w32(0), w32(0), w32(0);
    }
    for (const mainref& m : mains) {
      w32(m.classindex);
      w32(0);
      w8(m.ascii);
      w8(0, 3);
      w32(0), w32(0);
      w32(m.mindist);
      w32(m.stylebits);
      for (int v : m.fontbits) w32(v);
      for (int i = 0; i < 48; ++i) w32(m.feats.empty() ? m.feat0 + i : m.feats.at(static_cast<std::size_t>(i)));
      w8(m.storedflag);
      w8(0, 3);
    }
    auto writerange = [&](const range& r, int words) {
      w32(r.first), w32(r.end), w32(r.mean), w32(r.spread), w32(0);
      for (int i = 0; i < words; ++i) w32(r.feats.empty() ? 1000 + i : r.feats.at(static_cast<std::size_t>(i)));
      w8(r.storedflag);
      w8(0, 3);
    };
    for (const range& r : fasts) writerange(r, 20);
    for (const range& r : vfasts) writerange(r, 6);
    return bytes;
  }
};

}  // namespace enginetest
