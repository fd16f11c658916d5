// Which staves of the page shown belong together, the braces that join them, the instrument
// names left of each system and the instrument buttons laid over those names.
#pragma once
#include <cstdint>
#include <vector>

// Relations of drawn stave rows; the systems come from the page's stave table (`pagestaves`),
// the instruments from the stave channel each row shows (`buttstave`).
bool IsStaffInSameSystemAsNextStaff(int row);
bool IsStaffJoinedToPreviousStaff(int row);
bool IsStaffJoinedToNextStaff(int row);
// The row is joined to the row before it or the row after it is joined to it.
bool IsStaffMemberOfGroup(int row);
bool IsLastMemberOfGroup(int row);
// Every stave of the joined group holding row `row` shows its instrument for the first time.
bool IsStartOfGroup(int row);

// One brace request, made at the last stave of a group while the page is walked and drawn with
// the names once the page is finished.
class CStaffBracketingInfo {
 public:
  CStaffBracketingInfo(int row, int startY, double x, double y, bool drawName, int nameStyle, int secondStyle)
      : m_row(row), m_startY(startY), m_x(x), m_y(y), m_drawStaffName(drawName), m_nameStyle(nameStyle),
        m_secondStyle(secondStyle) {}
  ~CStaffBracketingInfo() {}
  // Draws the brace (and the group's name) when the request's row ends its group.
  void DrawStaffBracket() const;

  int m_row;
  int m_startY;
  double m_x;
  double m_y;
  bool m_drawStaffName;
  int m_nameStyle;
  int m_secondStyle;
};
// Requests are drawn last made, first drawn.
using StaffBracketStack = std::vector<CStaffBracketingInfo>;

// The text styles of the names (the fonts claimed as `serif12` and `bserif12`: styles are
// claimed in order at start-up).
constexpr int kStaffNameStyle = 14;
constexpr int kStaffNameSecondStyle = 17;

// The names of the drawn stave rows, then every brace request popped and drawn.
void ShowStaffNames(int nameStyle, int secondStyle, StaffBracketStack& stack);
// The name of row i at level y (0 for a single stave; for a group, the brace's level).
void ShowStaffName(int colour, int nameStyle, int secondStyle, int i, int y);
// Lays out the instrument buttons below `ninstbutts`: rectangles and names.
void SetupInstrumentButtonsOfPage();
// Connects the stave relations and the button layout to the score window's hooks.
void InstallStaffBracketHooks();
