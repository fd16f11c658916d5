// Helpers the page-intake steps share.
#pragma once

namespace intake {
// Opens the progress dialog with the text of message `message`.
void OpenIntakeProgress(int message);
// Reads the page shown's sprite name, width and height back from its 1-bit image.
void ReadPageBack();
// Frees the page shown's grey image.
void DropGreyImage();
}  // namespace intake
