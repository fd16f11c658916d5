// What the text-line finder makes of a line the letter OCR read: the words' text in the tables'
// form, their costs, the line's style, and whether its text reads like lyrics, a line of chord
// symbols or stave text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The OCR's own codes in table form: 0x87 "#", 0x88 "b", 0x90 and 0x91 "'", 0x94 and 0x95 '"',
// 0x9E "fi", 0x9F "fl"; 0x8F is dropped. At most 31 characters are kept.
std::string findtext_tabletext(const char* ocrtext);
// A word's table cost: the OCR cost x n^-0.3 (n letters and digits of the text), truncated; a
// text without letters or digits doubles it.
int findtext_tablecost(int ocrcost, const char* text);
// The style of a line: the least of the sums of its words' 12 style costs, the sums starting from
// 0, 100, 100, 200, 0, 100, 100, 200 and 1000000 for the last four; the first least wins.
int findtext_linestyle(const std::vector<const std::int16_t*>& stylecosts);
// The text tests on the words of a read line.
bool findtext_textislyriclike(const std::vector<std::string>& words);
bool findtext_textischordline(const std::vector<std::string>& words);
bool findtext_textisstavetext(const std::vector<std::string>& words);
