// The test-page suites' side of the baseline (tools/training/Baseline.h): a page is measured
// again, from the state the program starts reading in, and each of its figures compared exactly
// with the committed baseline.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "training/Baseline.h"

namespace pagebaseline {

// A page's test name: its ground-truth file's name with every character but letters and digits
// made '_'.
inline std::string TestName(const std::filesystem::path& truthPath) {
  std::string name;
  for (char c : truthPath.stem().string()) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The committed baseline, read once per process.
inline const baseline::Pages& Committed() {
  static const baseline::Pages pages = [] {
    baseline::Pages read;
    std::string error;
    EXPECT_TRUE(baseline::ReadBaseline(baseline::BaselineFile(), read, error)) << error;
    return read;
  }();
  return pages;
}

// Prints the page's figures and fails for each kind whose figures differ from the baseline, up or
// down, or that one side lacks. A suite that measures by itself calls baseline::StartClean first.
inline void ExpectAsBaseline(const std::filesystem::path& truthPath, const baseline::Figures& figures) {
  const std::string key = baseline::PageKey(truthPath);
  std::printf("PAGE %s %s\n", key.c_str(), baseline::Describe(figures).c_str());
  const auto page = Committed().find(key);
  ASSERT_NE(page, Committed().end()) << key << " is not in the baseline (run tools/testpages/baseline)";
  for (const std::string& difference : baseline::Differences(page->second, figures))
    ADD_FAILURE() << key << ": " << difference << "; if the change is meant, remake the baseline";
}

// Measures the page with the measure `name` and compares its figures with the baseline.
inline void ExpectAsBaseline(const std::filesystem::path& truthPath, const char* name) {
  const baseline::Measure* measure = baseline::FindMeasure(name);
  ASSERT_NE(measure, nullptr) << name;
  baseline::Figures figures;
  std::string error;
  ASSERT_TRUE(baseline::RunMeasure(*measure, truthPath, figures, error)) << error;
  ExpectAsBaseline(truthPath, figures);
}

// The older name, still called by the suites of other folders; the comparison is exact.
inline void ExpectNoDrop(const std::filesystem::path& truthPath, const char* name) { ExpectAsBaseline(truthPath, name); }

}  // namespace pagebaseline
