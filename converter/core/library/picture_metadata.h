// What a picture carries besides its pixels, changed on request: its EXIF orientation, applied to
// the pixels.
#pragma once

#include "library/magick_handles.h"

namespace pixavo {

// Turns every picture of the list whose orientation is not top-left (a photo taken with the camera
// turned, mirrored pictures) so that its pixels stand as the orientation says, and records it as
// top-left in the picture and in its EXIF data, so that no viewer turns it a second time. Pictures
// that stand upright already, or carry no orientation, are left exactly as they are. A picture the
// library cannot turn (no memory) is kept as it was.
void turn_upright(magick::ImageList& images);

} // namespace pixavo
