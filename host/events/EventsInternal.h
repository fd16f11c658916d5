// Internal state of the event layer shared with the other host modules.
#pragma once

namespace host::internal {

bool QuitRequested();
// Forgets a quit request that no application event loop took (scripted runs in tests).
void ClearQuitRequest();
int AppLoopDepth();
// Sends 'appl' kind 1 or 2 to the application target when the state changes.
void SendApplicationActivation(bool active);

}  // namespace host::internal
