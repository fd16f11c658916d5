// Window drag detection state shared between the shell's event layer and the alerts.
#pragma once

// Non-zero while a mouse press is being watched for the start of a drag.
extern int DragTesting;
// Non-zero while an object drag is in progress.
extern int Dragging;
