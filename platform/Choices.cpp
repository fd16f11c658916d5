/*
 * Defines the reading, display and MIDI preference globals with their starting values, which hold
 * until other code writes to them; they are plain variables with no locking or range checks.
 */
#include "platform/Choices.h"

uint8_t AdvancedCorrection = 1;
uint8_t BracketTuplets = 1;
uint8_t OneVoice = 0;
uint8_t ReadSlursTies = 1;
int32_t Accuracy = 4;
uint8_t g_ReadCrossStaffNotes = 1;
uint8_t g_UseVendrelForMultiRests = 0;
uint8_t g_UseVendrelKeysigs = 0;
uint8_t g_UseVendrelForPercussionStaves = 1;

uint8_t AutoRotate = 1;
uint8_t ShowBWWarning = 1;
uint8_t g_ReadUsingHNP = 0;
uint8_t AntiAliase = 1;
uint8_t DrawAttachment = 1, DrawBeatCount = 1, ShowChannels = 1, ShadeUnhighlightedObjects = 1;

bool OptimiseMIDIForPlayback = true;
bool OneVoicePerMIDITrack = false;
bool g_PlaybackIgnoreRepeats = false;
int MIDITempo = 100;
