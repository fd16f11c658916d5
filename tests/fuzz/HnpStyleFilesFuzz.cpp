// The handwriting files: the first byte chooses the reader (even: the option catalogue
// "HNPParameters", odd: a style file read against the committed catalogue), the rest is the file.
// What was read is then sorted, edited, saved and turned into a parameter file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "dialogs/HNPStyle.h"
#include "fuzz/FuzzSupport.h"

namespace {

void ReadCommittedCatalogue() {
  const std::u16string path =
      fuzz::ProgramPath(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "HNPParameters");
  HNPStyle_ReadObjectOptionParameters(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  if (size == 0) return 0;
  static const std::filesystem::path file = fuzz::TempPath("hnp-input");
  static const std::u16string parameters = fuzz::ProgramPath(fuzz::TempPath("hnp-parameters"));
  fuzz::WriteFile(file, data + 1, size - 1);
  const std::u16string path = fuzz::ProgramPath(file);
  g_HNPNStyles = 0;
  g_HNPSelectedStyle = 0;
  g_HNPEditStyle = 0;
  g_HNPEditingNewStyle = -1;
  if (data[0] % 2 == 0) {
    HNPStyle_ReadObjectOptionParameters(path.c_str());
    // A style holding every option the catalogue offers, one after the other.
    HNPStyle_Style& style = g_HNPStyle[g_HNPNStyles++];
    style = HNPStyle_Style{};
    for (int t = 0; t < kHNPObjectTypeCount; ++t)
      for (int o = 0; o < g_HNPObjectParameters[t].count; ++o) HNPStyle_ChooseObjectOption(style, t, o);
  } else {
    ReadCommittedCatalogue();
    HNPStyle_ReadStyles(path.c_str(), false);
    HNPStyle_SortAlphabetically(true);
    if (g_HNPNStyles > 0) HNPStyle_NewStyleWizard(g_HNPNStyles - 1, nullptr);
    HNPStyle_SaveStyles();
    HNPStyle_DiscardNewStyle();
    if (g_HNPNStyles > 0) HNPStyle_RemoveStyle(0);
  }
  if (g_HNPNStyles > 0) HNPStyle_CreateParameterFileFromStyle(parameters.c_str(), 0);
  HNPStyle_FreeObjectOptionParameters();
  return 0;
}
