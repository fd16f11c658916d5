// Numbered messages: every user-visible text of the program is a 'STR ' resource addressed by
// its number. These calls load such texts as 16-bit or 8-bit text, format them printf-style and
// show them in the program's standard alerts.
#pragma once
#include <string>

// The instance value callers pass to UniLoadString and LoadStringA; both ignore it.
extern void* hInst;

// Shows `text` unformatted in the plain stop alert 129 (main thread only; the code is not used).
void Error_Report(int code, const char16_t* text);

// The text of message `number` as UTF-16: at most size - 1 units and a terminator (the empty text
// when there is no such message). Returns the number of units stored.
int UniLoadString(void* instance, int number, char16_t* buffer, int size);
// The message's bytes unconverted: at most size - 1 bytes and a terminator.
int LoadStringA(void* instance, int number, char* buffer, int size);
// UniLoadString with hInst; always true.
bool Msgs_Lookup(int number, char16_t* buffer, int size);

// On the main thread only: message `number` formatted with the arguments (%s takes a 16-bit
// text, %d an int), shown in stop alert 132. The first argument is not used.
void Msgs_Report(int, int number, ...);
// Message `number` formatted with the arguments as Msgs_Report formats it, not shown.
std::u16string Msgs_Format(int number, ...);
// The same alert with the given text, unformatted.
void Msgs_Report(int, const char16_t* text);
// Message `number` formatted with the arguments and shown in the caution alert; returns 2 when
// the alert's second button was chosen, else 1.
int Msgs_ReportErrorR(int number, ...);
// The caution alert 130 with `text`; returns 2 when its second button was chosen, else 1.
int Wimp_ReportErrorR(const char16_t* text);
// Does nothing.
void reportLastError(int);

// Allocates `size` bytes into *pointer (Mem_Alloc); 1 on success. On failure returns 0 after
// showing message `messageNumber` (unless 0) in the plain stop alert, for kind 1 followed by the
// texts of messages 614 and 493.
int Mem_Alloc2(void** pointer, long size, int messageNumber, int kind);
