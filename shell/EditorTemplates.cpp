// The score editor's templates, reached from start-up (whose step of the same name is a hook).
#include "document/StaveChannel.h"
#include "shell/ViewLinks.h"

void SetUpEditorTemplates() { ::setupEditor(); }
