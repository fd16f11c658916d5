/*
 * Reads a catalogue of named options per object type and a list of styles, lets styles be copied,
 * changed, sorted and removed, and turns the selected one into a parameter file. Both readers go
 * through LoadUnits and ForEachLine, which hand them one line at a time, and each keeps the
 * current header in captured variables. A style stores positions in the catalogue instead of
 * names, so the catalogue has to be loaded before styles are read and must not change under them.
 * Files hold the names, and saving turns positions back into names. The list, its count and the
 * selected and edited indices are globals, so code that moves a style must also move the indices.
 */
#include "dialogs/HNPStyle.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

// The position of a name here is its type number, so the order must match the kHNP enum in the
// header. The same names are matched when a file is read and written after "||" when styles are
// saved, so renaming one makes existing files report an unknown type.
const char16_t HNPObjectTypes[kHNPObjectTypeCount][kHNPNameUnits] = {
    u"Presets", u"NoteHeads", u"Accidentals", u"Rests", u"UnbeamedNotes",
    u"BeamGroups", u"LegerLines", u"General", u"Notation"};

// getOptionIdFromString searches this table from the top. The declared size must match the
// entries: with fewer, the remaining names would be null and the search would read through them.
const HNPOptionId HNPOptionIds[kHNPOptionIdCount] = {
    {u"NoteheadType_BulbNoSlant", 14000}, {u"NoteheadType_BulbMediumSlant", 14001},
    {u"NoteheadType_BulbGreatSlant", 14002}, {u"NoteheadType_Oblique", 14003}, {u"CrotchetRestType_Tailed", 14010},
    {u"CrotchetRestType_TailedElaborate", 14011}, {u"CrotchetRestType_Zee", 14012}, {u"PenStyle_Thin", 14020},
    {u"PenStyle_Medium", 14021}, {u"PenStyle_Heavy", 14022}, {u"PenStyle_Italic", 14023}, {u"Size_Small", 14030},
    {u"Size_Medium", 14031}, {u"Size_Large", 14032}, {u"Spacing_Close", 14040}, {u"Spacing_Medium", 14041},
    {u"Spacing_Wide", 14042}, {u"Spacing_Variable", 14043}, {u"Slant_Slight", 14050}, {u"Slant_Significant", 14051},
    {u"Slant_Substantial", 14052}, {u"Smartness_Very", 14060}, {u"Smartness_Smart", 14061},
    {u"Smartness_Reasonable", 14062}, {u"PartsPerStaff_Single", 14100}, {u"PartsPerStaff_Multiple", 14101},
    {u"Density_Variable", 14110}, {u"Density_Low", 14111}, {u"Density_Medium", 14112}, {u"Density_High", 14113},
    {u"Detail_Low", 14120}, {u"Detail_Moderate", 14121}, {u"Detail_Medium", 14122}, {u"Detail_High", 14123},
    {u"StrokeType_ExtremeThin", 14130}, {u"StrokeType_Thin", 14131}, {u"StrokeType_Normal", 14132},
    {u"StrokeType_Heavy", 14133}, {u"StrokeType_FirmHeavy", 14134}, {u"BeamBidirectional_On", 14200},
    {u"BeamBidirectional_Off", 14201}, {u"BeamBowed_On", 14202}, {u"BeamBowed_Off", 14203},
    {u"IncompleteBeamGroup_Accept", 14210}, {u"IncompleteBeamGroup_Reject", 14211}, {u"BeamStemHeadMessy_On", 14212},
    {u"BeamStemHeadMessy_Off", 14213}, {u"BeamThickness_Thin", 14220}, {u"BeamThickness_Medium", 14221},
    {u"BeamThickness_Thick", 14222}, {u"BeamStemSlant_Small", 14230}, {u"BeamStemSlant_Medium", 14231},
    {u"BeamStemSlant_Large", 14232}, {u"BeamGaps_Close", 14240}, {u"BeamGaps_Medium", 14241},
    {u"BeamGaps_Wide", 14242}, {u"BeamShortTails_Short", 14250}, {u"BeamShortTails_Medium", 14251},
    {u"BeamShortTails_Long", 14252}, {u"BeamStemLength_Short", 14260}, {u"BeamStemLength_Medium", 14261},
    {u"BeamStemLength_Long", 14262}, {u"BeamStemRoot_Short", 14270}, {u"BeamStemRoot_Medium", 14271},
    {u"BeamStemRoot_Long", 14272}, {u"BeamFit_VeryLoose", 14280}, {u"BeamFit_Loose", 14281},
    {u"BeamFit_Moderate", 14282}, {u"BeamFit_Good", 14283}, {u"BeamMaxTails_2", 14290}, {u"BeamMaxTails_3", 14291},
    {u"BeamMaxTails_4", 14292}, {u"BeamMaxTails_5", 14293}, {u"StemLength_Short", 14300},
    {u"StemLength_Medium", 14301}, {u"StemLength_Long", 14302}, {u"StemSlant_Small", 14310},
    {u"StemSlant_Medium", 14311}, {u"StemSlant_Large", 14312}, {u"TailLength_Short", 14320},
    {u"TailLength_Medium", 14321}, {u"TailLength_Long", 14322}, {u"MaxTails_2", 14330}, {u"MaxTails_3", 14331},
    {u"MaxTails_4", 14332}, {u"MaxTails_5", 14333}, {u"BulbHeads_On", 14400}, {u"BulbHeads_Off", 14401},
    {u"ObliqueHeads_On", 14402}, {u"ObliqueHeads_Off", 14403}, {u"HeadItalic_On", 14404}, {u"HeadItalic_Off", 14405},
    {u"HeadsPerStem_Single", 14410}, {u"HeadsPerStem_Multiple", 14411}, {u"HeadAttachment_AttachedOnly", 14420},
    {u"HeadAttachment_AttachedDetached", 14421}, {u"HeadAttachment_AttachedDetachedWide", 14422},
    {u"HeadDetachedSize_Small", 14430}, {u"HeadDetachedSize_Medium", 14431}, {u"HeadDetachedSize_Large", 14432},
    {u"AttachedOffsideBulbHeads_On", 14440}, {u"AttachedOffsideBulbHeads_Off", 14441},
    {u"BulbHeadProminance_Low", 14450}, {u"BulbHeadProminance_Medium", 14451}, {u"BulbHeadProminance_High", 14452},
    {u"BulbHeadAttachment_Weak", 14460}, {u"BulbHeadAttachment_Medium", 14461}, {u"BulbHeadAttachment_Strong", 14462},
    {u"BulbHeadSlant_None", 14470}, {u"BulbHeadSlant_Medium", 14471}, {u"BulbHeadSlant_Great", 14472},
    {u"MinimOpening_Small", 14480}, {u"MinimOpening_Medium", 14481}, {u"MinimOpening_Large", 14482},
    {u"MinimSize_Small", 14490}, {u"MinimSize_Medium", 14491}, {u"MinimSize_Large", 14492},
    {u"HeadOutliers_On", 14500}, {u"HeadOutliers_Off", 14501}, {u"AttachedSolidHeadWidth_Normal", 14510},
    {u"AttachedSolidHeadWidth_Great", 14511}, {u"LegerSolidHeadWidth_Short", 14520},
    {u"LegerSolidHeadWidth_Normal", 14521}, {u"LegerSolidHeadWidth_Wide", 14522}, {u"BlockRestWidth_Normal", 14600},
    {u"BlockRestWidth_Wide", 14601}, {u"BlockRestHeight_Normal", 14602}, {u"BlockRestHeight_Tall", 14603},
    {u"CrotchetRestStyle_Tailed", 14610}, {u"CrotchetRestStyle_TailedElaborate", 14611},
    {u"CrotchetRestStyle_Zee", 14612}, {u"TailedRestSize_Small", 14620}, {u"TailedRestSize_Normal", 14621},
    {u"TailedRestSize_Large", 14622}, {u"TailedRestSlant_Normal", 14630}, {u"TailedRestSlant_Extreme", 14631},
    {u"RestMaxTails_2", 14640}, {u"RestMaxTails_3", 14641}, {u"RestMaxTails_4", 14642}, {u"RestMaxTails_5", 14643},
    {u"AccidentalAbutsStem_On", 14700}, {u"AccidentalAbutsStem_Off", 14701}, {u"AccidentalSize_Small", 14710},
    {u"AccidentalSize_Medium", 14711}, {u"AccidentalSize_Large", 14712}, {u"AccidentalPositioning_Poor", 14720},
    {u"AccidentalPositioning_Normal", 14721}, {u"AccidentalPositioning_Good", 14722},
    {u"AccidentalMaxRange_Short", 14730}, {u"AccidentalMaxRange_Medium", 14731}, {u"AccidentalMaxRange_Long", 14732},
    {u"LegerClearEnds_On", 14800}, {u"LegerClearEnds_Off", 14801}, {u"LegerLineSpread_Close", 14810},
    {u"LegerLineSpread_Normal", 14811}, {u"LegerLineSpread_Wide", 14812}, {u"LegerStyle_Neat", 14820},
    {u"LegerStyle_Normal", 14821}, {u"LegerStyle_MediumRough", 14822}, {u"LegerStyle_Rough", 14823},
    {u"LegerWidth_Short", 14830}, {u"LegerWidth_Normal", 14831}, {u"LegerWidth_Wide", 14832},
    {u"LegerThickness_Normal", 14840}, {u"LegerThickness_High", 14841}, {u"Rigour_Low", 14900},
    {u"Rigour_Normal", 14901}, {u"Rigour_High", 14902}, {u"FragmentationReduction_Low", 14910},
    {u"FragmentationReduction_Moderate", 14911}, {u"FragmentationReduction_Normal", 14912},
    {u"FragmentationReduction_High", 14913}, {u"DetailWeighting_1", 14920}, {u"DetailWeighting_2", 14921},
    {u"OverlappingSupport_Off", 14930}, {u"OverlappingSupport_Low", 14931}, {u"OverlappingSupport_Medium", 14932},
    {u"OverlappingSupport_High", 14933}, {u"NotelessLeftMargin_None", 14940}, {u"NotelessLeftMargin_Thin", 14941},
    {u"NotelessLeftMargin_Medium", 14942}, {u"NotelessLeftMargin_Wide", 14943},
};

// Starts zeroed, with every count 0, so freeing the catalogue before the first read does nothing
// and look-ups simply find no option.
HNPObjectParameters g_HNPObjectParameters[kHNPObjectTypeCount];
HNPStyle_Style g_HNPStyle[kHNPMaxStyles];
int g_HNPNStyles = 0;
int g_HNPSelectedStyle = 0;
int g_HNPEditStyle = 0;
int g_HNPEditingNewStyle = -1;
HNPStyle_Style g_HNPStyleEdit;

const char16_t HNPStyleFilename[] = u"HNPStyles.txt";
const char16_t HNPDefaultStyleFilename[] = u"HNPStyles";
const char16_t HNPObjectOptionParametersFilename[] = u"HNPParameters";
const char16_t HNPTempParameterListFilename[] = u"HNPC_Custom";

// Both hooks stay null until they are installed, and the callers here test them first. Without
// them a new style is still made and selected, but no dialog opens and no pop-up is refilled.
void (*HNPStyle_OpenEditDialog)() = nullptr;
void (*HNPStyle_FillStylePopup)(ControlRef popup) = nullptr;

namespace {

// The style New copied the style being edited from (its selection goes back there on Cancel).
int g_newStyleSource = -1;

std::u16string Number(long value) {
  // std::to_string gives only ASCII digits and perhaps a minus sign, so widening each char to 16
  // bits needs no text conversion.
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Units before the terminator, at most `limit`.
size_t BoundedLength(const char16_t* text, size_t limit) {
  // The limit is tested before the unit is read, so text[limit] is never touched and the text need
  // not be terminated within it.
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

// Copies at most units - 1 units of `text` and a terminator.
void CopyText(char16_t* dest, int units, const char16_t* text, size_t length) {
  // `units` must be at least 1: the subtraction is converted to an unsigned size, and 0 would turn
  // into a huge limit. Longer text is cut without a message, so callers that want to refuse it
  // check the length first.
  const size_t n = std::min(length, size_t(units - 1));
  std::memcpy(dest, text, n * sizeof(char16_t));
  dest[n] = 0;
}

// Whether two texts are equal ignoring case, unit by unit.
bool SameIgnoringCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    // A shorter text fails here when its terminator meets a letter of the longer one, so
    // "MaxTails" does not match "MaxTails_2". Only whole names are equal.
    if (UnitToLower(*a) != UnitToLower(*b)) return false;
    if (*a == 0) return true;
  }
}

// ---- reading ------------------------------------------------------------------------------------

// The whole file at `path` as 16-bit units after its byte-order mark. False when it cannot be
// opened (reported with message 661 when `report`), cannot be read or lacks the mark FF FE.
bool LoadUnits(const char16_t* path, bool report, std::vector<char16_t>& units) {
  File_Handle file = File_Open(path, kFileAccessRead, false, 0);
  if (!file) {
    if (report) File_ReportOpenFailure(path);
    return false;
  }
  const long length = File_ReadExtent(file);
  std::vector<uint8_t> bytes;
  // Requiring two bytes here is what allows the mark to be tested below. Any failure leaves
  // `units` as the caller passed it.
  bool ok = length >= 2;
  if (ok) {
    bytes.assign(size_t(length), 0);
    ok = File_ReadBytes(file, bytes.data(), length) == 0;
  }
  File_Close(file);
  if (!ok || bytes[0] != 0xFF || bytes[1] != 0xFE) return false;
  units.clear();
  units.reserve(bytes.size() / 2);
  // Puts the low byte first, so the bytes 41 00 become the unit 0x0041. An odd byte at the end has
  // no partner and is left out.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) units.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
  return true;
}

// One line of a file: its number (from 1) and its text (terminated, at most kHNPLineUnits units).
struct FileLine {
  int number;
  // Points into a buffer that ForEachLine fills again for the next line, so a callback must copy
  // whatever it wants to keep. The same holds for `argument`.
  const char16_t* text;
  size_t length;
  const char16_t* argument;  // the first unit not a space at column 3 or later; null when none
};

// Calls `each` with every line that is neither too short nor a remark, up to "<<" or the end.
// A line runs to CR; the unit after the CR (its LF) is skipped. Units beyond kHNPLineUnits and
// after a zero unit do not belong to the line. `each` returns false to stop reading.
template <typename Each>
void ForEachLine(const std::vector<char16_t>& units, const char16_t* fileName, Each each) {
  std::vector<char16_t> text(kHNPLineUnits + 1);
  size_t at = 0;
  for (int number = 1; at < units.size(); ++number) {
    size_t end = at;
    while (end < units.size() && units[end] != u'\r') ++end;
    size_t length = std::min(end - at, size_t(kHNPLineUnits));
    std::copy(units.begin() + long(at), units.begin() + long(at + length), text.begin());
    text[length] = 0;
    length = BoundedLength(text.data(), length);
    // Steps on from the CR and not from the shortened length, so the tail of an overlong line is
    // skipped and is not taken for a new line. The line number still counts lines that are passed
    // over.
    at = end + 2;
    // Blank and one-unit lines are skipped silently. The tests for "//" and "<<" also come before
    // the search for an argument, so neither command needs any text after it.
    if (length < 2) continue;
    if (text[0] == u'/' && text[1] == u'/') continue;
    if (text[0] == u'<' && text[1] == u'<') return;
    // The search starts right after the two command columns, so "--Size_Small" and "--
    // Size_Small" give the same argument. Trailing spaces remain part of it and would make a name
    // look-up fail.
    size_t first = 2;
    while (first < length && text[first] == u' ') ++first;
    if (first >= length) {
      Error_Report(0, (u"Line " + Number(number) + u" in " + fileName + u" - Nothing found after command").c_str());
      continue;
    }
    if (!each(FileLine{number, text.data(), length, text.data() + first})) return;
  }
}

bool Command(const FileLine& line, const char16_t* command) {
  return line.text[0] == command[0] && line.text[1] == command[1];
}

void ReportLine(const FileLine& line, const char16_t* fileName, const char16_t* message) {
  Error_Report(0, (u"Line " + Number(line.number) + u" in " + fileName + u" - " + message).c_str());
}

}  // namespace

// ---- the catalogue ------------------------------------------------------------------------------

void HNPStyle_FreeObjectOptionParameters() {
  // Only the first nLines lines and the first `count` options were allocated, so the loops stop
  // there. Styles are not touched: the positions they hold mean nothing until the same catalogue
  // is loaded again.
  for (HNPObjectParameters& type : g_HNPObjectParameters) {
    for (int i = 0; i < type.count; ++i) {
      HNPObjectOption* option = type.options[i];
      for (int k = 0; k < option->nLines; ++k) delete[] option->lines[k];
      delete option;
      type.options[i] = nullptr;
    }
    type.count = 0;
  }
}

void HNPStyle_ReadObjectOptionParameters(const char16_t* path) {
  static const char16_t kFile[] = u"HNPParameters.txt";
  std::vector<char16_t> units;
  // The file is loaded before the old catalogue is freed, so a file that is missing or lacks its
  // mark leaves the present catalogue in use.
  if (!LoadUnits(path, true, units)) return;
  HNPStyle_FreeObjectOptionParameters();
  int type = -1;
  HNPObjectOption* option = nullptr;
  // An option that was not taken: its parameter lines go with it, without a message each.
  bool optionDropped = false;
  ForEachLine(units, kFile, [&](const FileLine& line) {
    if (Command(line, u"||")) {
      // An unknown type leaves -1, so each option under it is reported and dropped until the next
      // "||" line. Clearing `option` keeps later parameter lines from going to the last option of
      // the previous type.
      type = getObjectTypeFromString(line.argument);
      if (type < 0) ReportLine(line, kFile, u"Unknown object type");
      option = nullptr;
      optionDropped = false;
      return true;
    }
    if (Command(line, u"--")) {
      option = nullptr;
      // Set before the checks, so that every early return below drops the option's parameter lines
      // as well. It is cleared only once the option is in the catalogue.
      optionDropped = true;
      if (type < 0) {
        ReportLine(line, kFile, u"No object type header found before option");
        return true;
      }
      const size_t length = Uni_strlen(line.argument);
      if (length > size_t(kHNPNameUnits - 1)) {
        ReportLine(line, kFile, u"Option name string too long");
        return true;
      }
      HNPObjectParameters& options = g_HNPObjectParameters[type];
      if (options.count >= kHNPMaxOptionsPerType) {
        ReportLine(line, kFile, u"Too many options for object type, some will be missing");
        return true;
      }
      // The braces zero the option, so nLines starts at 0 and the loop that frees it sees no stray
      // lines.
      option = new HNPObjectOption{};
      CopyText(option->name, kHNPNameUnits, line.argument, length);
      // A name missing from HNPOptionIds gets id 0, but the option is kept and can still be found
      // by its name.
      option->id = uint16_t(getOptionIdFromString(option->name));
      options.options[options.count++] = option;
      optionDropped = false;
      return true;
    }
    if (optionDropped) return true;
    if (type < 0 || !option) {
      ReportLine(line, kFile, u"No object type header or option index found before parameter");
      return true;
    }
    if (option->nLines >= kHNPMaxParameterLines) {
      ReportLine(line, kFile, u"Too many parameters for option, some will be missing");
      return true;
    }
    char16_t* stored = new char16_t[kHNPParameterUnits];
    // Stores the line from its first column, not from the argument, since a parameter line has no
    // command in front. Text beyond 255 units is cut.
    CopyText(stored, kHNPParameterUnits, line.text, line.length);
    option->lines[option->nLines++] = stored;
    return true;
  });
}

void HNPStyle_OpenObjectOptionParameters() {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, HNPObjectOptionParametersFilename);
  HNPStyle_ReadObjectOptionParameters(path);
}

// ---- styles -------------------------------------------------------------------------------------

void HNPStyle_ReadStyles(const char16_t* path, bool preset) {
  static const char16_t kFile[] = u"HNPStyles.txt";
  std::vector<char16_t> units;
  // Failure to open is not reported here, so a user who has not saved any styles yet gets no
  // message. The styles already in the list stay, because reading only appends.
  if (!LoadUnits(path, false, units)) return;
  HNPStyle_Style* style = nullptr;
  // A style that was not taken: its lines go with it, without a message each.
  bool styleDropped = false;
  int type = -1;
  ForEachLine(units, kFile, [&](const FileLine& line) {
    if (Command(line, u">>")) {
      // A new style begins without an object type, so an option placed before its first "||" is
      // reported instead of landing in the type the previous style ended with.
      type = -1;
      style = nullptr;
      styleDropped = true;
      if (g_HNPNStyles >= kHNPMaxStyles) {
        ReportLine(line, kFile, u"Too many styles, some will be missing");
        // Stops the whole reading: no later style could fit either, and this way one message is
        // given instead of one for each.
        return false;
      }
      const size_t length = Uni_strlen(line.argument);
      if (length > size_t(kHNPStyleNameUnits - 1)) {
        ReportLine(line, kFile, u"Style name too long");
        return true;
      }
      style = &g_HNPStyle[g_HNPNStyles++];
      *style = HNPStyle_Style{};
      CopyText(style->name, kHNPStyleNameUnits, line.argument, length);
      style->preset = preset ? 1 : 0;
      styleDropped = false;
      return true;
    }
    if (styleDropped) return true;
    if (Command(line, u"||")) {
      if (!style) {
        ReportLine(line, kFile, u"No style header found before object type");
        return true;
      }
      type = getObjectTypeFromString(line.argument);
      if (type < 0) ReportLine(line, kFile, u"Unknown object type");
      return true;
    }
    if (Command(line, u"--")) {
      if (!style || type < 0) {
        ReportLine(line, kFile, u"No object type header found before option");
        return true;
      }
      if (style->nOptions[type] >= kHNPStyleOptionsPerType) {
        ReportLine(line, kFile, u"Too many options for object type, some will be missing");
        return true;
      }
      // The name is turned into its catalogue position here, so an option that has left the
      // catalogue is reported and the rest of the style is still read. Catalogue positions stay
      // below 512 and fit the 16-bit field.
      const int index = getObjectOptionParametersIndex(type, line.argument);
      if (index < 0) {
        ReportLine(line, kFile, u"Option name not found in object options parameters list");
        return true;
      }
      style->options[type][style->nOptions[type]++] = uint16_t(index);
    }
    return true;
  });
}

void HNPStyle_OpenStyles() {
  g_HNPNStyles = 0;
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, HNPDefaultStyleFilename);
  HNPStyle_ReadStyles(path, true);
  // The user's own styles, saved by the edit dialog: read back with the preset flag clear, so
  // that they stay editable and are written again at the next save.
  MakeDadodOdavaFileName(path, HNPStyleFilename);
  HNPStyle_ReadStyles(path, false);
  // The indices are not followed because they still refer to the list before this reading. The
  // selection therefore keeps its number and not its style, and falls back to 0 when that number
  // is outside the new list, or when the list is empty.
  HNPStyle_SortAlphabetically(false);
  if (g_HNPSelectedStyle < 0 || g_HNPSelectedStyle >= g_HNPNStyles) g_HNPSelectedStyle = 0;
}

bool HNPStyle_SaveStyles() {
  char16_t path[kProgramPathBuffer];
  MakeDadodOdavaFileName(path, HNPStyleFilename);
  ReplacingFile out;
  File_Handle file = out.Open(path, true);
  if (!file) return false;
  static const char16_t* const kHeading[] = {
      u"// This file contains handwriting styles",
      u"// that can be selected to optimize the",
      u"// handwritten recognition results in",
      u"// Kantelo.",
      u"",
      u"// Key to symbols at beginning of lines:",
      u"// \t// \tRemark",
      u"// \t>> \tStyle name",
      u"// \t|| \tObject type",
      u"// \t-- \tOption type",
      u"// \t<< \tEnd of file",
  };
  // The mark must come first, as LoadUnits refuses a file without it. The heading lines that
  // follow are remarks or blank, which ForEachLine passes over.
  File_Write8(file, 0xFF);
  File_Write8(file, 0xFE);
  for (const char16_t* line : kHeading) File_WriteUnicodeStr(file, line);
  for (int s = 0; s < g_HNPNStyles; ++s) {
    const HNPStyle_Style& style = g_HNPStyle[s];
    // Presets are left out because HNPStyle_OpenStyles reads them from their own file each time.
    // Written here too, they would come back as a second, user-owned copy.
    if (style.preset) continue;
    File_WriteUnicodeStr(file, u"");
    File_WriteUnicodeStr(file, u"");
    File_WriteUnicodeStr(file, (u">> " + std::u16string(style.name)).c_str());
    for (int t = 0; t < kHNPObjectTypeCount; ++t) {
      if (style.nOptions[t] == 0) continue;
      File_WriteUnicodeStr(file, u"");
      File_WriteUnicodeStr(file, (u"|| " + std::u16string(HNPObjectTypes[t])).c_str());
      for (int k = 0; k < style.nOptions[t]; ++k) {
        const int o = style.options[t][k];
        // Writes the name and not the position, so the file still fits after options are moved
        // within the catalogue. The test keeps a position past the end from reading an empty slot.
        if (o < g_HNPObjectParameters[t].count)
          File_WriteUnicodeStr(file, (u"-- " + std::u16string(g_HNPObjectParameters[t].options[o]->name)).c_str());
      }
    }
  }
  File_WriteUnicodeStr(file, u"");
  File_WriteUnicodeStr(file, u"");
  File_WriteUnicodeStr(file, u"<< End of file - this line must be followed by a carriage-return");
  if (out.Commit()) return true;
  File_ReportSaveFailure(664, path);
  return false;
}

// ---- the list -----------------------------------------------------------------------------------

void HNPStyle_SortAlphabetically(bool keepIndices) {
  // Where each style came from, so that the indices can follow their styles.
  std::vector<int> from(size_t(std::max(g_HNPNStyles, 0)));
  for (int i = 0; i < g_HNPNStyles; ++i) from[size_t(i)] = i;
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int i = 0; i + 1 < g_HNPNStyles; ++i) {
      // Only a strictly greater name is exchanged. That keeps equal names in their order and also
      // lets the loop end, since exchanging equal ones would set `exchanged` on every pass.
      if (_Uni_stricmp(g_HNPStyle[i].name, g_HNPStyle[i + 1].name) <= 0) continue;
      std::swap(g_HNPStyle[i], g_HNPStyle[i + 1]);
      std::swap(from[size_t(i)], from[size_t(i + 1)]);
      exchanged = true;
    }
  }
  if (!keepIndices) return;
  auto follow = [&](int& index) {
    for (int i = 0; i < g_HNPNStyles; ++i)
      if (from[size_t(i)] == index) {
        // The search must stop at the first match, because `index` now holds a new position that
        // could match again. With `from` = {2, 0, 1} and index 2, the result is 0; going on would
        // find 0 at position 1 and then 1 at position 2.
        index = i;
        return;
      }
  };
  follow(g_HNPSelectedStyle);
  follow(g_HNPEditStyle);
  if (g_HNPEditingNewStyle >= 0) follow(g_HNPEditingNewStyle);
}

namespace {

// The value of the digits text[from..to) (at most 9 are counted).
int DigitsValue(const char16_t* text, size_t from, size_t to) {
  long value = 0;
  // Nine digits give at most 999,999,999, which fits a 32-bit int, so a long row of digits in a
  // name cannot overflow.
  for (size_t i = from; i < to && i < from + 9; ++i) value = value * 10 + (text[i] - u'0');
  return int(value);
}

// Step 3 of New: the copy's name gets the next free number of its name without digits.
void NumberCopy(int copy) {
  char16_t* name = g_HNPStyle[copy].name;
  const size_t length = Uni_strlen(name);
  // Takes the digits off the end but leaves at least one unit, so a name made only of digits keeps
  // a base: "123" splits into "1" and 23. A name without final digits counts as number 1.
  size_t cut = length;
  while (cut > 1 && IsDigit(name[cut - 1])) --cut;
  int number = cut < length ? DigitsValue(name, cut, length) : 1;
  const std::u16string base(name, cut);
  int largest = -1;
  for (int s = 0; s < g_HNPNStyles; ++s) {
    if (s == copy) continue;
    const char16_t* other = g_HNPStyle[s].name;
    // Any name that begins with the base counts, matching case, even if more text follows before
    // its digits. For the base "Pen", both "Pen 5" and "Pencil 7" are looked at, so the copy
    // becomes "Pen 8".
    if (std::u16string_view(other).substr(0, base.size()) != base) continue;
    size_t at = base.size();
    while (other[at] && !IsDigit(other[at])) ++at;
    size_t end = at;
    while (IsDigit(other[end]) && end - at < 8) ++end;
    largest = std::max(largest, end > at ? DigitsValue(other, at, end) : 1);
  }
  // The source style is still in the list and takes part in the search. Copying "Pen" finds 1 and
  // gives "Pen 2", with a space added after the letter; copying "Pen 2" has the base "Pen ", finds
  // 2 and gives "Pen 3" without a further space.
  if (largest >= number) number = largest + 1;
  if (number <= 1) return;
  std::u16string numbered = base;
  if (!base.empty() && IsAlphabetic(base.back())) numbered += u' ';
  numbered += Number(number);
  // A name that would grow past its room keeps what it was.
  if (numbered.size() > size_t(kHNPStyleNameUnits - 1)) return;
  CopyText(name, kHNPStyleNameUnits, numbered.data(), numbered.size());
}

}  // namespace

void HNPStyle_NewStyleWizard(int source, ControlRef stylePopup) {
  if (g_HNPNStyles >= kHNPMaxStyles || source < 0 || source >= g_HNPNStyles) return;
  // Runs from the end downwards so that each style is moved before its place is overwritten. The
  // check against kHNPMaxStyles above guarantees the free slot this needs.
  for (int i = g_HNPNStyles; i > source + 1; --i) g_HNPStyle[i] = g_HNPStyle[i - 1];
  ++g_HNPNStyles;
  const int copy = source + 1;
  g_HNPStyle[copy] = g_HNPStyle[source];
  // Clearing the flag makes the copy of a preset a user style, which HNPStyle_SaveStyles writes
  // out.
  g_HNPStyle[copy].preset = 0;
  if (g_HNPEditStyle > source) ++g_HNPEditStyle;
  g_HNPSelectedStyle = copy;
  g_newStyleSource = source;
  // The name is settled before the pop-up is refilled, so the list shows the numbered name, and
  // the edit dialog opens last, when the list and selection are complete.
  NumberCopy(copy);
  if (stylePopup && HNPStyle_FillStylePopup) HNPStyle_FillStylePopup(stylePopup);
  HNPStyle_EditStyle(copy, true);
}

void HNPStyle_EditStyle(int index, bool isNew) {
  // Records whether the style is a fresh copy. HNPStyle_DiscardNewStyle removes a style only when
  // this index is set, so editing an existing style and cancelling cannot delete it.
  g_HNPEditingNewStyle = isNew ? index : -1;
  g_HNPEditStyle = index;
  if (HNPStyle_OpenEditDialog) HNPStyle_OpenEditDialog();
}

void HNPStyle_RemoveStyle(int index) {
  if (g_HNPNStyles <= 0 || index < 0 || index >= g_HNPNStyles) return;
  for (int i = index; i + 1 < g_HNPNStyles; ++i) g_HNPStyle[i] = g_HNPStyle[i + 1];
  --g_HNPNStyles;
  // The selection stays on its style; a removed selected style passes it to the next one.
  auto follow = [index](int& at) {
    // With five styles and number 2 removed, index 4 becomes 3 and index 2 stays, now naming the
    // next style. If the last style was removed, its index moves to the new last one, and an empty
    // list gives 0.
    if (at > index) --at;
    if (at >= g_HNPNStyles) at = g_HNPNStyles - 1;
    if (at < 0) at = 0;
  };
  follow(g_HNPSelectedStyle);
  follow(g_HNPEditStyle);
}

void HNPStyle_DiscardNewStyle() {
  const int index = g_HNPEditingNewStyle;
  // Cleared before anything else, so a second call returns at once and cannot remove another style
  // that has moved into the same place.
  g_HNPEditingNewStyle = -1;
  if (index < 0 || index >= g_HNPNStyles) return;
  HNPStyle_RemoveStyle(index);
  // HNPStyle_RemoveStyle would leave the selection on the style after the copy, so it is set again
  // here. The copy was inserted after its source, so removing it does not shift the source's
  // index.
  if (g_newStyleSource >= 0 && g_newStyleSource < g_HNPNStyles) g_HNPSelectedStyle = g_newStyleSource;
  g_newStyleSource = -1;
}

void HNPStyle_PopupName(const HNPStyle_Style& style, char16_t* out, int units) {
  // The brackets add two units, so the longest name of 255 units needs a buffer of 258 with its
  // terminator. In a smaller one the closing bracket is the first thing cut.
  std::u16string name = style.preset ? u"<" + std::u16string(style.name) + u">" : std::u16string(style.name);
  CopyText(out, units, name.data(), name.size());
}

// ---- options ------------------------------------------------------------------------------------

void HNPStyle_GetOptionPrefix(const char16_t* name, char16_t* prefix) {
  const size_t length = BoundedLength(name, kHNPNameUnits - 1);
  size_t end = length;
  // Starts at 1 so that a leading underscore does not give an empty group. "BeamMaxTails_4" has
  // its underscore at index 12 and yields "BeamMaxTails".
  for (size_t i = 1; i < length; ++i)
    if (name[i] == u'_') {
      end = i;
      break;
    }
  CopyText(prefix, kHNPNameUnits, name, end);
}

int HNPStyle_OptionRow(int type, int option) {
  if (type < 0 || type >= kHNPObjectTypeCount || option < 0 || option >= g_HNPObjectParameters[type].count) return -1;
  int row = 0;
  char16_t previous[kHNPNameUnits], prefix[kHNPNameUnits];
  for (int i = 0; i <= option; ++i) {
    HNPStyle_GetOptionPrefix(g_HNPObjectParameters[type].options[i]->name, prefix);
    // Compares with the option just before, matching case. The names MaxTails_2, MaxTails_3 and
    // StemLength_Short give rows 0, 0 and 1; a prefix that returns after another one starts a new
    // row. `previous` is not filled yet at i = 0, hence the first test.
    if (i > 0 && std::u16string_view(prefix) != std::u16string_view(previous)) ++row;
    std::memcpy(previous, prefix, sizeof prefix);
  }
  return row;
}

namespace {

bool Holds(const HNPStyle_Style& style, int type, int option) {
  for (int k = 0; k < style.nOptions[type]; ++k)
    if (style.options[type][k] == option) return true;
  return false;
}

// Removes from the style's options of `type` every one for which `drop` holds.
template <typename Drop>
void RemoveOptions(HNPStyle_Style& style, int type, Drop drop) {
  // Closes the gaps in place: `kept` never runs ahead of `k`, so no option is overwritten before
  // it has been tested. Dropping 7 from 4, 7, 9 leaves 4, 9 in their old order.
  int kept = 0;
  for (int k = 0; k < style.nOptions[type]; ++k)
    if (!drop(int(style.options[type][k]))) style.options[type][kept++] = style.options[type][k];
  style.nOptions[type] = uint8_t(kept);
}

void Append(HNPStyle_Style& style, int type, int option) {
  if (style.nOptions[type] < kHNPStyleOptionsPerType) style.options[type][style.nOptions[type]++] = uint16_t(option);
}

}  // namespace

void HNPStyle_ChooseObjectOption(HNPStyle_Style& style, int type, int option) {
  if (type < 0 || type >= kHNPObjectTypeCount || option < 0 || option >= g_HNPObjectParameters[type].count) return;
  if (!Holds(style, type, option)) {
    const int row = HNPStyle_OptionRow(type, option);
    // Removing the row's options first makes them exclude each other and usually frees the slot
    // that Append needs, as Append ignores an option when 32 are held. A held position outside the
    // catalogue has row -1, matches nothing and stays.
    RemoveOptions(style, type, [&](int held) { return HNPStyle_OptionRow(type, held) == row; });
    Append(style, type, option);
  }
  // Reached even if the preset was already held, so choosing it again restores its options after
  // they have been changed one by one.
  if (type != kHNPPresets) return;
  // A preset's parameter lines name the options it stands for.
  const HNPObjectOption* preset = g_HNPObjectParameters[type].options[option];
  for (int l = 0; l < preset->nLines; ++l) {
    for (int t = 1; t < kHNPObjectTypeCount; ++t) {
      // The whole parameter line must equal an option's name; other lines are ignored. Each type
      // is tried, so a name found in several types is set in all of them. When two lines name
      // options of one group, the later one wins.
      const int found = getObjectOptionParametersIndex(t, preset->lines[l]);
      if (found < 0) continue;
      char16_t prefix[kHNPNameUnits], other[kHNPNameUnits];
      HNPStyle_GetOptionPrefix(g_HNPObjectParameters[t].options[found]->name, prefix);
      // Compares prefixes directly and not rows, so options of the same group go even if they are
      // not next to each other in the catalogue.
      RemoveOptions(style, t, [&](int held) {
        if (held >= g_HNPObjectParameters[t].count) return false;
        HNPStyle_GetOptionPrefix(g_HNPObjectParameters[t].options[held]->name, other);
        return std::u16string_view(prefix) == std::u16string_view(other);
      });
      Append(style, t, found);
    }
  }
}

// ---- parameter lists ----------------------------------------------------------------------------

bool HNPStyle_CreateParameterFileFromStyle(const char16_t* path, int index) {
  if (index < 0 || index >= g_HNPNStyles) return false;
  File_Handle file = File_Open(path, kFileAccessWrite, false, 0);
  if (!file) {
    File_ReportOpenFailure(path);
    return false;
  }
  File_WriteAnsiStr(file, "%");
  File_WriteAnsiStr(file, "% generated by Kantelo from a handwriting style");
  File_WriteAnsiStr(file, "");
  const HNPStyle_Style& style = g_HNPStyle[index];
  // Starts at 1 because a preset's own lines are option names and not parameters for the engine.
  // What it stands for was already added to the other types by HNPStyle_ChooseObjectOption.
  for (int t = 1; t < kHNPObjectTypeCount; ++t) {
    for (int k = 0; k < style.nOptions[t]; ++k) {
      const int o = style.options[t][k];
      if (o >= g_HNPObjectParameters[t].count) continue;
      const HNPObjectOption* option = g_HNPObjectParameters[t].options[o];
      for (int l = 0; l < option->nLines; ++l) File_WriteAnsiStr(file, UnicodeToAnsi(option->lines[l]));
    }
  }
  File_Close(file);
  return true;
}

uint8_t* HNPStyle_CreateParameterListInMemoryForCurrentStyle(long* length) {
  // Set first so that each return of null leaves the length at 0. The real size is stored only
  // after the whole file has been read; an empty file also gives null.
  if (length) *length = 0;
  char16_t path[kProgramPathBuffer];
  MakeDadodOdavaFileName(path, HNPTempParameterListFilename);
  if (!HNPStyle_CreateParameterFileFromStyle(path, g_HNPSelectedStyle)) return nullptr;
  File_Handle file = File_Open(path, kFileAccessRead, false, 0);
  if (!file) return nullptr;
  const long size = File_ReadExtent(file);
  uint8_t* list = size > 0 ? new uint8_t[size_t(size)] : nullptr;
  if (list && File_ReadBytes(file, list, size) != 0) {
    delete[] list;
    list = nullptr;
  }
  File_Close(file);
  if (list && length) *length = size;
  return list;
}

// ---- look-ups -----------------------------------------------------------------------------------

int getObjectTypeFromString(const char16_t* name) {
  for (int t = 0; t < kHNPObjectTypeCount; ++t)
    if (SameIgnoringCase(name, HNPObjectTypes[t])) return t;
  return -1;
}

int getOptionIdFromString(const char16_t* name) {
  // An unknown name gives 0, which no entry of the table uses as its id.
  for (const HNPOptionId& entry : HNPOptionIds)
    if (SameIgnoringCase(name, entry.name)) return entry.id;
  return 0;
}

int getObjectOptionParametersIndex(int type, const char16_t* name) {
  if (type < 0 || type >= kHNPObjectTypeCount) return -1;
  const HNPObjectParameters& options = g_HNPObjectParameters[type];
  // The first match wins, so if a type lists the same name twice, the later option cannot be
  // reached by name.
  for (int i = 0; i < options.count; ++i)
    if (SameIgnoringCase(name, options.options[i]->name)) return i;
  return -1;
}
