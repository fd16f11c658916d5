// Helpers the page-intake steps share.
#pragma once

struct sprite_areainfo;

namespace intake {
// Opens the progress dialog with the text of message `message`.
void OpenIntakeProgress(int message);
// Reads the page shown's sprite name, width and height back from its 1-bit image.
void ReadPageBack();
// Frees the page shown's grey image.
void DropGreyImage();
// Makes a new 1-bit image of width x height for the page shown and, when `withGrey`, a grey
// image beside it. False (message 446) when the 1-bit image cannot be made. Without memory for
// the grey image (message 470) *grey is null: the page goes on as 1-bit only, since a grey image
// of the old geometry would no longer match the page.
bool NewPageImages(int width, int height, bool withGrey, sprite_areainfo** bw, sprite_areainfo** grey);
// Makes bw and grey the page shown's images, freeing the old ones, and reads the page back.
void InstallPageImages(sprite_areainfo* bw, sprite_areainfo* grey);
}  // namespace intake
