// The signatures of the audio module's six functions (Code/Tambrel/Tambrel.h), for a caller that
// loads the module and binds them by name.
#pragma once

using TambrelInitialiseFn = bool (*)(const char* midiFile, const char* destinationFolder, const char* destinationName);
using TambrelCaptureFn = double (*)();
using TambrelFlagFn = bool (*)();
using TambrelErrorMessageFn = const wchar_t* (*)();
