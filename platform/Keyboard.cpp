/*
 * Answers whether a key is down and whether the user asks to cancel, reading the key map afresh
 * when asked. A key source replaces the map for Kbd_KeyDown only; Kbd_EscapePressed still reads
 * the keyboard.
 */
#include "platform/Keyboard.h"

#include <cstdint>

#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/windows/Windows.h"

namespace {

bool Held(const KeyMap& keys, int key) {
  if (key < 0 || key >= 128) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(keys);
  // Key 53 is bit 5 of byte 6.
  return (bytes[key / 8] >> (key % 8)) & 1;
}

bool (*g_keySource)(int) = nullptr;

}  // namespace

void Kbd_SetKeySource(bool (*source)(int key)) { g_keySource = source; }

bool Kbd_KeyDown(int key) {
  if (g_keySource) return key >= 0 && key < 128 && g_keySource(key);
  KeyMap keys;
  GetKeys(keys);
  return Held(keys, key);
}

bool Kbd_EscapePressed() {
  if (!host::IsFrontProcess()) return false;
  // One reading of the map, so Command and period are seen at the same moment.
  KeyMap keys;
  GetKeys(keys);
  if (Held(keys, host::kMacKeyEscape)) return true;
  return Held(keys, host::kMacKeyCommand) && Held(keys, host::kMacKeyPeriod);
}
