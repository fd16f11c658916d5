// The checks of a committed test piece that are known to differ: each check reports under a name
// whether it agreed; a name listed for the piece must have differed at least once (so that a
// mended fault is taken off the list), every other name must always agree. A name listed with a
// leading "?" may differ or agree (a difference that depends on what ran before in the process).
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace relayoutcheck {

class DifferenceLog {
 public:
  explicit DifferenceLog(std::set<std::string> known) : known_(std::move(known)) {}
  // Records one comparison; `detail` says where and how it differed.
  void Check(const std::string& name, bool same, const std::string& detail) {
    if (same) return;
    if (!first_.count(name)) first_[name] = detail;
  }
  // Fails for every difference not listed and every listed check that agreed throughout.
  void Finish() const {
    for (const auto& [name, detail] : first_)
      if (!known_.count(name) && !known_.count("?" + name)) ADD_FAILURE() << name << " differs: " << detail;
    for (const std::string& name : known_)
      if (name[0] != '?' && !first_.count(name)) ADD_FAILURE() << name << " is listed as differing but agrees";
  }
  // The names that differed, for a failure message.
  std::string Differing() const {
    std::string s;
    for (const auto& [name, detail] : first_) s += (s.empty() ? "" : " ") + name;
    return s;
  }

 private:
  std::set<std::string> known_;
  std::map<std::string, std::string> first_;
};

// Where two lists first part: "#i: a | b" (each cut to 160 characters), "" when they are equal.
inline std::string FirstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  auto item = [](const std::vector<std::string>& v, size_t at) {
    return at < v.size() ? v[at].substr(0, 160) : std::string("(none)");
  };
  return "#" + std::to_string(i) + ": " + item(got, i) + " | " + item(want, i);
}

}  // namespace relayoutcheck
