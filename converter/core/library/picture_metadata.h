// What a picture carries besides its pixels, changed on request: its EXIF orientation, applied to
// the pixels; the data a camera or an editor adds about the photo, removed.
#pragma once

#include "library/magick_handles.h"

namespace pixavo {

// Turns every picture of the list whose orientation is not top-left (a photo taken with the camera
// turned, mirrored pictures) so that its pixels stand as the orientation says, and records it as
// top-left in the picture and in its EXIF data, so that no viewer turns it a second time. Pictures
// that stand upright already, or carry no orientation, are left exactly as they are. A picture the
// library cannot turn (no memory) is kept as it was.
void turn_upright(magick::ImageList& images);

// Takes from every picture of the list what tells of the photo rather than shows it: the EXIF
// block (camera, times, GPS position, thumbnail), XMP, IPTC and Photoshop data, any other
// application block, the comment and the properties read from those blocks. The ICC colour
// profile stays, so that the colours do not change.
void remove_private_data(magick::ImageList& images);

} // namespace pixavo
