// Reading and writing the texts of the score for the text dialog and for find and replace:
// a text object's characters, a complete text object built from a text and a placement, and the
// commit of an edited text, which may also move it between a note and the page.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

// The characters of a stored text object of a relative or absolute subtype (8-bit characters
// widened below version 3); false for other objects and for a damaged length that holds no
// characters.
bool getTextEditBlockText(const uint8_t* object, std::u16string& text);

// Writes a text object of subtype `subtype` into `buffer` (`capacity` bytes): a relative text
// with the offsets dx, dy (window units, turned into stored steps and held to -127..127), any
// other with the page position dx, dy (document units, held to 0..65535). The extra byte of
// subtype 12 keeps what the buffer holds. False, with nothing written, for a subtype that is
// neither relative nor absolute or a text too long for the score version's length field.
bool fillTextBlock(uint8_t* buffer, int32_t capacity, int subtype, const std::u16string& text, int dx, int dy);

// Commits `text` as subtype `subtype` for the text at the edit position: in place when both
// subtypes are placed alike, otherwise moved from the page to the note of the nearest stave or
// from its note to the page. False, with nothing changed, when there is no edit position, the
// text does not fit, or no stave with a note or rest qualifies.
bool updateTextEditBlock(const std::u16string& text, int subtype, bool storeUndo);
