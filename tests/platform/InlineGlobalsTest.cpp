// A global `inline` variable defined in a header is one symbol in every program that links it: two
// headers that define the same name (in the same namespace) make one object of it, and code built
// for one of the two types reads and writes the other's bytes. Every header of the source tree is
// scanned for the `inline` variables it defines at namespace scope, and no name may be defined by
// two headers.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

struct InlineVariable {
  std::string name;  // with its namespaces, "a::b::name"
  std::string type;  // the declaration's tokens without the name, joined by blanks
};

// The text without comments, string and character literals (left as "") and preprocessor lines.
std::string CodeOnly(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  bool lineStart = true;
  while (i < text.size()) {
    const char c = text[i];
    if (lineStart && (c == ' ' || c == '\t')) {
      out += c;
      ++i;
      continue;
    }
    if (lineStart && c == '#') {
      // A directive runs to the end of its line, joined lines included.
      while (i < text.size() && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++i;
      }
      continue;
    }
    lineStart = false;
    if (c == '\n') {
      lineStart = true;
      out += c;
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 2;
      out += ' ';
    } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
               (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
      // A raw string: R"delimiter( ... )delimiter".
      const size_t open = text.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const size_t end = text.find(close, open);
      i = end == std::string::npos ? text.size() : end + close.size();
      out += "\"\"";
    } else if (c == '"' || c == '\'') {
      // Not a digit separator (1'000).
      if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))) {
        ++i;
        continue;
      }
      ++i;
      while (i < text.size() && text[i] != c) i += text[i] == '\\' ? 2 : 1;
      ++i;
      out += "\"\"";
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::vector<std::string> Tokens(const std::string& code) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < code.size()) {
    const unsigned char c = static_cast<unsigned char>(code[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalnum(c) || c == '_') {
      size_t j = i;
      while (j < code.size() && (std::isalnum(static_cast<unsigned char>(code[j])) || code[j] == '_')) ++j;
      tokens.push_back(code.substr(i, j - i));
      i = j;
    } else if (code.compare(i, 2, "::") == 0 || code.compare(i, 2, "->") == 0) {
      tokens.push_back(code.substr(i, 2));
      i += 2;
    } else {
      tokens.push_back(std::string(1, char(c)));
      ++i;
    }
  }
  return tokens;
}

bool IsIdentifier(const std::string& t) {
  return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

// What a namespace-scope declaration is, from its tokens up to its first '=', '{', '[', ';' or '('
// outside template brackets and parentheses.
struct Declaration {
  bool function = false;  // a function (its body, when it has one, ends the declaration)
  bool variable = false;
  InlineVariable found;
};

Declaration Classify(const std::vector<std::string>& s) {
  Declaration d;
  size_t i = 0;
  // template <...> before the declaration.
  if (i < s.size() && s[i] == "template") {
    int angle = 0;
    for (++i; i < s.size(); ++i) {
      if (s[i] == "<") ++angle;
      if (s[i] == ">" && --angle == 0) {
        ++i;
        break;
      }
    }
  }
  const bool isInline = i < s.size() && s[i] == "inline";
  int angle = 0, paren = 0;
  for (size_t k = i; k < s.size(); ++k) {
    const std::string& t = s[k];
    if (t == "operator") {
      d.function = true;
      return d;
    }
    if (t == "<") ++angle;
    if (t == ">" && angle > 0) --angle;
    if (angle > 0) continue;
    if (t == "(" && paren == 0 && k > i && s[k - 1] != "operator" && k + 3 < s.size() && s[k + 1] == "*" &&
        IsIdentifier(s[k + 2]) && s[k + 3] == ")") {
      // A function pointer: type (*name)(parameters) ...
      if (!isInline) return d;
      d.variable = true;
      d.found.name = s[k + 2];
      for (size_t m = i + 1; m < s.size(); ++m) {
        if (m == k + 2) continue;
        if (s[m] == "=" || s[m] == "{" || s[m] == ";") break;
        d.found.type += (d.found.type.empty() ? "" : " ") + s[m];
      }
      return d;
    }
    if (t == "(") {
      d.function = true;
      return d;
    }
    if (t == "=" || t == "{" || t == "[" || t == ";") {
      if (!isInline || k == i + 1 || !IsIdentifier(s[k - 1])) return d;
      static const std::set<std::string> kWords = {"inline", "static", "constexpr", "constinit", "const",
                                                   "thread_local", "volatile", "extern"};
      d.variable = true;
      d.found.name = s[k - 1];
      for (size_t m = i; m + 1 < k; ++m)
        if (!kWords.count(s[m]) || s[m] == "const" || s[m] == "volatile")
          d.found.type += (d.found.type.empty() ? "" : " ") + s[m];
      if (t == "[") {
        for (size_t m = k; m < s.size(); ++m) {
          d.found.type += " " + s[m];
          if (s[m] == "]") break;
        }
      }
      return d;
    }
  }
  return d;
}

// The `inline` variables the header text defines at namespace scope (not in an unnamed namespace,
// not as class members).
std::vector<InlineVariable> InlineVariablesOf(const std::string& text) {
  const std::vector<std::string> tokens = Tokens(CodeOnly(text));
  std::vector<InlineVariable> found;
  // The open namespaces; an empty name is an unnamed namespace.
  std::vector<std::string> namespaces;
  // Per open brace at namespace level: how many namespaces it opened (0 for a linkage block).
  std::vector<size_t> opened;
  std::vector<std::string> statement;
  bool classified = false;
  Declaration current;
  auto qualified = [&](const std::string& name) {
    std::string q;
    for (const std::string& n : namespaces) q += n + "::";
    return q + name;
  };
  auto inUnnamed = [&] {
    for (const std::string& n : namespaces)
      if (n.empty()) return true;
    return false;
  };
  auto classify = [&] {
    if (classified) return;
    classified = true;
    current = Classify(statement);
    if (current.variable && !inUnnamed()) found.push_back({qualified(current.found.name), current.found.type});
  };
  auto endStatement = [&] {
    statement.clear();
    classified = false;
    current = Declaration{};
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "}") {
      if (!opened.empty()) {
        namespaces.resize(namespaces.size() - opened.back());
        opened.pop_back();
      }
      endStatement();
      continue;
    }
    if (t == "{") {
      // namespace a::b {, inline namespace a {, namespace {
      const size_t start = !statement.empty() && statement[0] == "inline" ? 1 : 0;
      if (statement.size() > start && statement[start] == "namespace") {
        size_t names = 0;
        for (size_t k = start + 1; k < statement.size(); ++k)
          if (IsIdentifier(statement[k])) {
            namespaces.push_back(statement[k]);
            ++names;
          }
        if (names == 0) {
          namespaces.push_back("");
          names = 1;
        }
        opened.push_back(names);
        endStatement();
        continue;
      }
      // extern "C" {
      bool linkage = !statement.empty() && statement[0] == "extern";
      for (size_t k = 1; k < statement.size(); ++k) linkage = linkage && statement[k] == "\"";
      if (linkage && statement.size() > 1) {
        opened.push_back(0);
        endStatement();
        continue;
      }
      // Any other block: a class, an initialiser, a function body. Skipped whole.
      statement.push_back(t);
      classify();
      int depth = 1;
      for (++i; i < tokens.size() && depth > 0; ++i) {
        if (tokens[i] == "{") ++depth;
        if (tokens[i] == "}") --depth;
      }
      --i;
      if (current.function) endStatement();
      continue;
    }
    statement.push_back(t);
    if (t == ";") {
      classify();
      endStatement();
    }
  }
  return found;
}

}  // namespace

namespace {

// Every header under `root` (build folders and hidden folders left out), by its path from root.
std::map<std::string, std::vector<InlineVariable>> ScanHeaders(const fs::path& root) {
  std::map<std::string, std::vector<InlineVariable>> headers;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string leaf = it->path().filename().string();
    if (it->is_directory() && (leaf.rfind("build", 0) == 0 || leaf[0] == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".h" && ext != ".hpp")) continue;
    std::stringstream text;
    text << std::ifstream(it->path()).rdbuf();
    headers[fs::relative(it->path(), root).string()] = InlineVariablesOf(text.str());
  }
  return headers;
}

// "name: type (header), type (header)" for each name that more than one header defines.
std::vector<std::string> DefinedTwice(const std::map<std::string, std::vector<InlineVariable>>& headers) {
  std::map<std::string, std::vector<std::string>> where;
  for (const auto& [header, variables] : headers)
    for (const InlineVariable& v : variables) where[v.name].push_back(v.type + " (" + header + ")");
  std::vector<std::string> twice;
  for (const auto& [name, places] : where) {
    if (places.size() < 2) continue;
    std::string line = name + ":";
    for (const std::string& p : places) line += " " + p + ",";
    twice.push_back(line);
  }
  return twice;
}

TEST(InlineGlobals, WhatAHeaderDefines) {
  struct Case {
    const char* text;
    std::vector<std::string> found;  // "name|type"
  };
  const Case cases[] = {
      {"inline int DodgyPage[kMaxDodgyPages]{};\ninline int nDodgyPages = 0;",
       {"DodgyPage|int [ kMaxDodgyPages ]", "nDodgyPages|int"}},
      {"inline Hook<int(int index)> DodgyPage{HookProvider::PageReading, \"DodgyPage\", [](int) { return -1; }};",
       {"DodgyPage|Hook < int ( int index ) >"}},
      {"inline int32_t (*g_Probe)(const char16_t* path) = nullptr;", {"g_Probe|int32_t ( * ) ( const char16_t * path )"}},
      {"inline constexpr std::array<int, 3> kTable = {1, 2, 3};", {"kTable|std :: array < int , 3 >"}},
      {"inline std::atomic<bool> g_flag{false};\ninline thread_local int t;", {"g_flag|std :: atomic < bool >", "t|int"}},
      // Namespaces qualify the name; a nested one is closed by one brace.
      {"namespace a::b {\ninline int x = 1;\n}\nnamespace c {\ninline namespace d { inline int y; }\n}\ninline int z;",
       {"a::b::x|int", "c::d::y|int", "z|int"}},
      // Not variables of the program: functions, class members, an unnamed namespace, comments,
      // strings, directives, plain constants.
      {"inline int f(int a) { return a; }\ninline bool operator==(A, A) { return true; }\n"
       "struct S { static inline int member = 0; inline int g() { return 1; } };\n"
       "namespace { inline int hidden; }\n// inline int commented;\n/* inline int block; */\n"
       "const char* s = \"inline int quoted;\";\n#define X inline int macro;\nconstexpr int kPlain = 3;\n"
       "template <typename T> inline T twice(T v) { return v + v; }\ninline int after = 2;",
       {"after|int"}},
      {"extern \"C\" {\ninline int c_linkage;\n}\ntemplate <typename T> inline constexpr bool kIs = false;",
       {"c_linkage|int", "kIs|bool"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> found;
    for (const InlineVariable& v : InlineVariablesOf(c.text)) found.push_back(v.name + "|" + v.type);
    EXPECT_EQ(found, c.found);
  }
}

// The fault this guards against: the page-reading list of pages with stave warnings and the
// toolbar's hooks of the same names, one symbol each in the program.
TEST(InlineGlobals, TwoHeadersDefiningOneNameAreFound) {
  const fs::path root = testenv::MakeTempFolder("inline-globals");
  fs::create_directories(root / "reading");
  fs::create_directories(root / "shell");
  fs::create_directories(root / "build" / "generated");
  std::ofstream(root / "reading" / "StaveFinding.h") << "#pragma once\ninline int DodgyPage[20]{};\ninline int nDodgyPages = 0;\n";
  std::ofstream(root / "shell" / "OwnToolbars.h")
      << "#pragma once\ninline Hook<int()> nDodgyPages{HookProvider::PageReading, \"n\", [] { return 0; }};\n"
         "namespace shell { inline int DodgyPage = 0; }\n";
  // Build folders are not sources.
  std::ofstream(root / "build" / "generated" / "Copy.h") << "inline int DodgyPage[20]{};\n";
  EXPECT_EQ(DefinedTwice(ScanHeaders(root)),
            std::vector<std::string>{"nDodgyPages: int (reading/StaveFinding.h), Hook < int ( ) > (shell/OwnToolbars.h),"});
}

TEST(InlineGlobals, NoNameIsDefinedByTwoHeaders) {
  const auto headers = ScanHeaders(KANTELO_SOURCE_DIR);
  // The scan sees the program's globals.
  size_t variables = 0;
  for (const auto& [header, found] : headers) variables += found.size();
  EXPECT_GT(variables, 100u);
  ASSERT_TRUE(headers.count("reading/StaveFinding.h"));
  bool seen = false;
  for (const InlineVariable& v : headers.at("reading/StaveFinding.h")) seen |= v.name == "nDodgyPages";
  EXPECT_TRUE(seen);
  EXPECT_EQ(DefinedTwice(headers), std::vector<std::string>{});
}

}  // namespace
