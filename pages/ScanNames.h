// Names of new pages: the proposal for the next page's name, built from the last name used and
// the names already in the page list.
#pragma once

constexpr int kLastScanNameUnits = 256;
// The base of the last page name used; "!*Use*Default*!" asks for the default base, a name
// beginning with "_BackupFile_" for the base of the score's last page.
inline char16_t lastScName[kLastScanNameUnits] = u"!*Use*Default*!";

// Writes the proposal for the next page name into `out` (at least kLastScanNameUnits units):
// the base followed by one more than the highest number that pages of that base carry.
void getNextScanName(char16_t* out);

// True when every unit of the (possibly empty) text is a decimal digit 0 to 9.
bool allNumbers(const char16_t* text);
