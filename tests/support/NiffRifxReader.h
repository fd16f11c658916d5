// Test support (header only): reads a NIFF file back, chunk by chunk, into the lines a
// RecordingChunkSink records for the same calls ("StartPage", "Notehead 4 2 1/4", "Voice 0",
// ...), so that a written file can be compared with what the writer handed its sink.
//
// The walk checks the frame as it goes: the form's size is the file's, every list's size is
// what its chunks and lists take, every chunk lies inside its list with a zero pad after odd
// data, every chunk is named in the file's chunk length table and its fixed part has the length
// the table gives, and its tags fill the rest exactly, each with the length its number has. The
// first fault ends the walk and is named in `error`; every read is checked against the bytes
// there are, so a damaged file is safe to walk. The engine's own writer adds the INFO list (its
// text chunks read as "Info ISFT ..."), the font list ("Font ..."), ornaments and the tags of
// font, verse offset, system-break nodes, Bezier handles, flags, slashed stems and the page image.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testenv {

struct NiffWalk {
  // The sink's lines, "CreateStorage" first and "DeleteStorage" last.
  std::vector<std::string> lines;
  // Empty when the file walked to its end without a fault.
  std::string error;
  // The chunk length table of the file, by chunk id.
  std::map<std::string, int32_t> lengths;
  // The string table's bytes (strings with their terminators).
  std::string strings;

  bool ok() const { return error.empty(); }
  // The string at byte `offset` of the string table ("" when it is not the start of one).
  std::string StringAt(int32_t offset) const {
    if (offset < 0 || size_t(offset) >= strings.size()) return {};
    if (offset > 0 && strings[size_t(offset) - 1] != '\0') return {};
    return std::string(strings.c_str() + offset);
  }
};

namespace niffread {

class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& bytes, size_t begin, size_t end) : m_Bytes(bytes), m_At(begin), m_End(end) {}
  bool Has(size_t n) const { return m_At <= m_End && m_End - m_At >= n; }
  size_t At() const { return m_At; }
  size_t Left() const { return m_End - m_At; }
  // Reads only what is there; the walk checks Has first.
  uint32_t U8() { return Has(1) ? m_Bytes[m_At++] : 0; }
  int32_t S8() { return int8_t(U8()); }
  uint32_t U16() {
    const uint32_t hi = U8();
    return (hi << 8) | U8();
  }
  int32_t S16() { return int16_t(U16()); }
  int32_t S32() {
    const uint32_t hi = U16();
    return int32_t((hi << 16) | U16());
  }
  std::string Id() {
    std::string id;
    for (int i = 0; i < 4; ++i) id += char(U8());
    return id;
  }
  std::string Rational() {
    const int32_t n = S16();
    return std::to_string(n) + "/" + std::to_string(S16());
  }

 private:
  const std::vector<uint8_t>& m_Bytes;
  size_t m_At;
  size_t m_End;
};

inline std::string Join(const std::string& name, std::initializer_list<long> values) {
  std::string line = name;
  for (long v : values) line += " " + std::to_string(v);
  return line;
}

class Walker {
 public:
  Walker(const std::vector<uint8_t>& bytes, NiffWalk& out) : m_Bytes(bytes), m_Out(out) {}

  void Walk() {
    Cursor c(m_Bytes, 0, m_Bytes.size());
    if (!c.Has(12)) return Fail("shorter than a form header");
    if (c.Id() != "RIFX") return Fail("not a RIFX form");
    const uint32_t size = uint32_t(c.S32());
    if (uint64_t(size) + 8 != m_Bytes.size()) return Fail("form size " + std::to_string(size) + " is not the file's");
    if (c.Id() != "NIFF") return Fail("form type is not NIFF");
    Line("CreateStorage");
    Line("StartForm");
    WalkList("", c.At(), m_Bytes.size());
    if (!m_Out.ok()) return;
    Line("EndForm");
    Line("DeleteStorage");
  }

 private:
  void Fail(const std::string& why) {
    if (m_Out.error.empty()) m_Out.error = why;
  }
  void Line(const std::string& line) { m_Out.lines.push_back(line); }

  void WalkList(const std::string& type, size_t begin, size_t end) {
    size_t pos = begin;
    while (m_Out.ok() && pos < end) {
      Cursor c(m_Bytes, pos, end);
      if (!c.Has(8)) return Fail("a chunk header cut short in list '" + type + "'");
      const std::string id = c.Id();
      const uint32_t size = uint32_t(c.S32());
      if (size > c.Left()) return Fail("'" + id + "' at " + std::to_string(pos) + " runs past its list");
      const size_t dataAt = c.At();
      if (id == "LIST") {
        if (size < 4) return Fail("a list without a type");
        if (size & 1) return Fail("a list of odd size");
        const std::string listType = Cursor(m_Bytes, dataAt, dataAt + 4).Id();
        if (!StartList(listType)) return;
        WalkList(listType, dataAt + 4, dataAt + size);
        if (!m_Out.ok()) return;
        EndList(listType);
      } else {
        Chunk(id, dataAt, size);
        if (!m_Out.ok()) return;
        if (size & 1) {
          if (c.Left() < size_t(size) + 1) return Fail("'" + id + "' lacks its pad byte");
          if (m_Bytes[dataAt + size] != 0) return Fail("'" + id + "' has a pad byte that is not zero");
        }
      }
      pos = dataAt + size + (size & 1);
    }
  }

  bool StartList(const std::string& type) {
    static const std::map<std::string, std::string> kStarts = {
        {"setp", "StartSetupSection"}, {"prts", "StartParts"}, {"data", "StartDataSection"},
        {"page", "StartPage"},        {"syst", "StartSystem"}, {"staf", "StartStaff"},
        {"INFO", "StartInfo"},        {"fnts", "StartFonts"}};
    const auto it = kStarts.find(type);
    if (it == kStarts.end()) {
      Fail("unknown list '" + type + "'");
      return false;
    }
    Line(it->second);
    return true;
  }

  void EndList(const std::string& type) {
    static const std::map<std::string, std::string> kEnds = {
        {"setp", "EndSetupSection"}, {"prts", "EndParts"}, {"data", "EndDataSection"},
        {"page", "EndPage"},        {"syst", "EndSystem"}, {"staf", "EndStaff"},
        {"INFO", "EndInfo"},        {"fnts", "EndFonts"}};
    Line(kEnds.at(type));
  }

  void Chunk(const std::string& id, size_t at, uint32_t size) {
    Cursor c(m_Bytes, at, at + size);
    if (id == "clt ") return ChunkLengthTable(c, size);
    if (id == "stbl") return StringTable(c, size);
    const auto known = m_Out.lengths.find(id);
    if (known == m_Out.lengths.end()) return Fail("'" + id + "' is not in the chunk length table");
    const int32_t fixed = known->second;
    if (fixed < 0 && id[0] == 'I') return InfoText(id, c);
    if (fixed < 0 || uint32_t(fixed) > size) return Fail("'" + id + "' is shorter than its fixed part");
    const size_t before = c.At();
    const std::string line = FixedPart(id, c);
    if (!m_Out.ok()) return;
    if (c.At() - before != size_t(fixed))
      return Fail("'" + id + "' has a fixed part of " + std::to_string(c.At() - before) + " bytes, the table says " +
                  std::to_string(fixed));
    if (!line.empty()) Line(line);
    Tags(id, c);
  }

  void ChunkLengthTable(Cursor& c, uint32_t size) {
    if (size % 8 != 0) return Fail("a chunk length table of " + std::to_string(size) + " bytes");
    while (c.Left() >= 8) {
      const std::string id = c.Id();
      m_Out.lengths[id] = c.S32();
    }
    Line("DefaultCLT");
  }

  // A chunk of the INFO list: a text ending in a zero byte.
  void InfoText(const std::string& id, Cursor& c) {
    std::string text;
    while (c.Left() > 0) text += char(c.U8());
    if (text.empty() || text.back() != '\0') return Fail("'" + id + "' does not end its text");
    text.pop_back();
    Line("Info " + id + " " + text);
  }

  void StringTable(Cursor& c, uint32_t size) {
    std::string all;
    while (c.Left() > 0) all += char(c.U8());
    if (size > 0 && all.back() != '\0') return Fail("the string table does not end a string");
    m_Out.strings = all;
    std::vector<std::string> texts;
    for (size_t at = 0; at < all.size(); at += texts.back().size() + 1) texts.push_back(std::string(all.c_str() + at));
    Line(Join("StringTable", {long(texts.size())}));
    for (const std::string& t : texts) Line("String " + t);
  }

  // The line of a chunk's fixed part; "" for the chunks the sink records only by their tags.
  std::string FixedPart(const std::string& id, Cursor& c) {
    auto need = [&](size_t n) {
      if (!c.Has(n)) Fail("'" + id + "' cut short");
      return m_Out.ok();
    };
    if (id == "nnfo") {
      if (!need(14)) return {};
      std::string version;
      for (int i = 0; i < 8; ++i) {
        const char ch = char(c.U8());
        if (ch) version += ch;
      }
      const long type = long(c.U8()), standard = long(c.U8());
      const long absolute = c.S16();
      return Join("NiffInfo " + version, {type, standard, absolute, c.S16()});
    }
    if (id == "part") {
      if (!need(14)) return {};
      const long part = c.S16(), name = c.S32(), abbreviation = c.S32(), staves = long(c.U8());
      const long channel = c.S8(), cable = c.S8();
      return Join("Part", {part, name, abbreviation, staves, channel, cable, long(c.S8())});
    }
    if (id == "pghd") return "PageHeader";
    if (id == "syhd") return "SystemHeader";
    if (id == "sthd") return "StaffHeader";
    if (id == "clef") {
      if (!need(3)) return {};
      const long shape = long(c.U8()), step = c.S8();
      return Join("Clef", {shape, step, long(c.U8())});
    }
    if (id == "time") {
      if (!need(2)) return {};
      const long top = c.S8();
      return Join("TimeSig", {top, long(c.U8())});
    }
    if (id == "keys") return need(1) ? Join("KeySig", {long(c.S8())}) : "";
    if (id == "gttb") {
      if (!need(2)) return {};
      const long number = long(c.U8());
      return Join("TabNumber", {number, long(c.S8())});
    }
    if (id == "gtgr") {
      if (!need(6)) return {};
      const long frets = long(c.U8()), strings = long(c.U8());
      return Join("GuitarGrid", {frets, strings, long(c.S32())});
    }
    if (id == "chrd") return need(4) ? Join("ChordSymbol", {long(c.S32())}) : "";
    if (id == "acdl") return need(1) ? Join("Accidental", {long(c.U8())}) : "";
    if (id == "augd") return "AugDot";
    if (id == "artc") return need(2) ? Join("Articulation", {long(c.U16())}) : "";
    if (id == "rept") {
      if (!need(3)) return {};
      const long graphical = long(c.U16());
      return Join("RepeatSign", {graphical, long(c.U8())});
    }
    if (id == "barl") {
      if (!need(4)) return {};
      const long type = long(c.U8()), extends = long(c.U8());
      return Join("Barline", {type, extends, long(c.U16())});
    }
    if (id == "tmsl") {
      if (!need(5)) return {};
      const long type = long(c.U8());
      return Join("TimeSlice", {type}) + " " + c.Rational();
    }
    if (id == "beam") {
      if (!need(2)) return {};
      const long left = long(c.U8());
      return Join("Beam", {left, long(c.U8())});
    }
    if (id == "tie ") return "Tie";
    if (id == "slur") return "Slur";
    if (id == "tupl") return "Tuplet";
    if (id == "stem") return "Stem";
    if (id == "hrpn") return need(1) ? Join("Hairpin", {long(c.U8())}) : "";
    if (id == "rest" || id == "note") {
      if (!need(6)) return {};
      const long shape = long(c.U8()), step = c.S8();
      return Join(id == "rest" ? "Rest" : "Notehead", {shape, step}) + " " + c.Rational();
    }
    if (id == "text") return need(4) ? Join("Text", {long(c.S32())}) : "";
    if (id == "lyrc") {
      if (!need(5)) return {};
      const long offset = c.S32();
      return Join("Lyric", {offset, long(c.U8())});
    }
    if (id == "dynm") return need(1) ? Join("Dynamic", {long(c.U8())}) : "";
    if (id == "ornm") return need(2) ? Join("Ornament", {long(c.U16())}) : "";
    if (id == "fntd") {
      if (!need(11)) return {};
      const long name = c.S32(), size = c.S16(), spacing = c.S16(), width = c.S16();
      return Join("Font", {name, size, spacing, width, long(c.U8())});
    }
    Fail("'" + id + "' is not a chunk this program writes");
    return {};
  }

  void Tags(const std::string& id, Cursor& c) {
    while (m_Out.ok() && c.Left() > 0) {
      if (!c.Has(2)) return Fail("a tag header cut short in '" + id + "'");
      const uint32_t number = c.U8();
      const uint32_t length = c.U8();
      const size_t padded = length + (length & 1);
      if (!c.Has(padded)) return Fail("tag " + std::to_string(number) + " runs past '" + id + "'");
      static const std::map<uint32_t, uint32_t> kLengths = {
          {1, 4},  {3, 4},  {5, 4},  {6, 4},  {13, 2}, {14, 4}, {16, 0}, {17, 2}, {18, 2}, {19, 0}, {22, 3},  {23, 3},
          {25, 0}, {26, 0}, {27, 1}, {28, 2}, {29, 1}, {32, 2}, {37, 0}, {38, 0}, {44, 1}, {45, 9}, {47, 2}, {48, 2},
          {255, 22}};
      const auto known = kLengths.find(number);
      if (known == kLengths.end()) return Fail("unknown tag " + std::to_string(number) + " in '" + id + "'");
      if (known->second != length)
        return Fail("tag " + std::to_string(number) + " of " + std::to_string(length) + " bytes in '" + id + "'");
      switch (number) {
        case 1: {
          const long h = c.S16();
          Line(Join("AbsPlacement", {h, long(c.S16())}));
          break;
        }
        case 3: Line("Anchor " + c.Id()); break;
        case 5: {
          const long h = c.S16();
          Line(Join("BezierIncoming", {h, long(c.S16())}));
          break;
        }
        case 6: {
          const long h = c.S16();
          Line(Join("BezierOutgoing", {h, long(c.S16())}));
          break;
        }
        case 13: Line(Join("FontId", {long(c.S16())})); break;
        case 14: Line("Grace " + c.Rational()); break;
        case 16: Line("TabStaff"); break;
        case 17: Line(Join("Height", {long(c.S16())})); break;
        case 18: Line(Join("Id", {long(c.S16())})); break;
        case 19: Line("Invisible"); break;
        case 23: {
          const long offset = c.S16();
          Line(Join("LyricVerseOffset", {offset, long(c.U8())}));
          break;
        }
        case 25: Line("MultiNodeEndOfSystem"); break;
        case 26: Line("MultiNodeStartOfSystem"); break;
        case 27: Line(Join("NumberOfFlags", {long(c.U8())})); break;
        case 37: Line("SlashedStem"); break;
        case 255: {
          const std::string maker = {char(c.U8()), char(c.U8())};
          const long image = c.S32(), resolution = c.S32(), skew = c.S32(), row = c.S32();
          Line("PageImage " + maker + Join("", {image, resolution, skew, row, long(c.S32())}));
          break;
        }
        case 22: {
          const long h = long(c.U8()), v = long(c.U8());
          Line(Join("LogicalPlacement", {h, v, long(c.U8())}));
          break;
        }
        case 28: Line(Join("Nodes", {long(c.S16())})); break;
        case 29: Line(Join("StaffLines", {long(c.U8())})); break;
        case 32: Line(Join("PartId", {long(c.S16())})); break;
        case 38: Line("Small"); break;
        case 44: Line(Join("TieDirection", {long(c.U8())})); break;
        case 45: {
          const std::string ab = c.Rational();
          const std::string cd = c.Rational();
          Line("TupletDescription " + ab + " " + cd + " " + std::to_string(c.U8()));
          break;
        }
        case 47: Line(Join("Voice", {long(c.S16())})); break;
        case 48: Line(Join("Width", {long(c.S16())})); break;
      }
      if (length & 1) {
        if (c.U8() != 0) return Fail("tag " + std::to_string(number) + " has a pad byte that is not zero");
      }
    }
  }

  const std::vector<uint8_t>& m_Bytes;
  NiffWalk& m_Out;
};

}  // namespace niffread

// What a walked file refers to that is not there: a string reference (of a part, font, chord
// symbol, text, lyric or page image) that is not the start of a string of the table, and a beam,
// tuplet, slur, tie or hairpin identifier met in another number of chunks than the node count its
// first chunk gives (a hairpin's start and end are its two nodes). Empty when all is well.
inline std::vector<std::string> NiffReferenceFaults(const NiffWalk& walk) {
  static const std::vector<std::string> kTags = {
      "AbsPlacement", "Anchor", "BezierIncoming", "BezierOutgoing", "FontId", "Grace", "TabStaff", "Height", "Id",
      "Invisible", "LogicalPlacement", "LyricVerseOffset", "MultiNodeEndOfSystem", "MultiNodeStartOfSystem",
      "NumberOfFlags", "Nodes", "StaffLines", "PartId", "Small", "SlashedStem", "TieDirection", "TupletDescription",
      "Voice", "Width", "PageImage"};
  // The fields of a line that are string references, by the line's first word.
  static const std::map<std::string, std::vector<int>> kReferences = {
      {"Part", {2, 3}}, {"Font", {1}}, {"ChordSymbol", {1}}, {"Text", {1}}, {"Lyric", {1}}, {"PageImage", {2}}};
  std::vector<std::string> faults;
  std::map<std::string, std::map<long, long>> met, nodes;
  std::string kind;  // the identified chunk the tags belong to, "" for any other
  long id = -1, count = -1;
  auto close = [&] {
    if (!kind.empty() && id >= 0) {
      ++met[kind][id];
      if (count >= 0) {
        if (nodes[kind].count(id)) faults.push_back(kind + " " + std::to_string(id) + " has two node counts");
        nodes[kind][id] = count;
      }
    }
    kind.clear();
    id = count = -1;
  };
  for (const std::string& line : walk.lines) {
    std::vector<std::string> words;
    for (size_t at = 0; at <= line.size();) {
      const size_t space = std::min(line.find(' ', at), line.size());
      words.push_back(line.substr(at, space - at));
      at = space + 1;
    }
    const auto refs = kReferences.find(words[0]);
    if (refs != kReferences.end())
      for (int field : refs->second) {
        const long offset = size_t(field) < words.size() ? std::atol(words[size_t(field)].c_str()) : -1;
        if (walk.StringAt(int32_t(offset)).empty()) faults.push_back("'" + line + "' refers to no string");
      }
    const bool tag = std::find(kTags.begin(), kTags.end(), words[0]) != kTags.end();
    if (!tag) {
      close();
      if (words[0] == "Beam" || words[0] == "Tuplet" || words[0] == "Slur" || words[0] == "Tie" ||
          words[0] == "Hairpin")
        kind = words[0];
    } else if (words[0] == "Id" && words.size() > 1) {
      id = std::atol(words[1].c_str());
    } else if (words[0] == "Nodes" && words.size() > 1) {
      count = std::atol(words[1].c_str());
    }
  }
  close();
  for (const auto& [k, ids] : met)
    for (const auto& [i, n] : ids) {
      const auto known = nodes[k].find(i);
      if (known == nodes[k].end())
        faults.push_back(k + " " + std::to_string(i) + " has no node count");
      else if (known->second != n)
        faults.push_back(k + " " + std::to_string(i) + " met " + std::to_string(n) + " times, " +
                         std::to_string(known->second) + " nodes");
    }
  return faults;
}

inline NiffWalk WalkNiffBytes(const std::vector<uint8_t>& bytes) {
  NiffWalk walk;
  niffread::Walker(bytes, walk).Walk();
  return walk;
}

inline NiffWalk WalkNiffFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    NiffWalk walk;
    walk.error = "cannot open " + path;
    return walk;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return WalkNiffBytes(bytes);
}

}  // namespace testenv
