// Progress hooks of the engine. The application's progress comes through the callbacks of the
// entry points, so these do nothing.
#pragma once

bool progress_init();
void progress_showprogress(int percent);
void progress_end();
void progress_senderror(int code);
