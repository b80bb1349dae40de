/*
 * Turns the packed RGB bytes a filter hands over under a name into a new pixbuf; a failed lookup,
 * an empty size or too few bytes gives nullptr.
 */
#include "panel_pictures.h"

#include <cstring>

namespace vtgimp {

GdkPixbuf* PanelPixbuf(const ipm::embed::Filter& filter, const std::string& name) {
  const ipm::embed::Result<ipm::embed::PanelPicture> picture = filter.Picture(name);
  if (!picture.Ok() || picture->width <= 0 || picture->height <= 0) return nullptr;
  const std::size_t rowBytes = std::size_t(picture->width) * 3;
  if (picture->rgb.size() < rowBytes * std::size_t(picture->height)) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, picture->width, picture->height);
  if (pixbuf == nullptr) return nullptr;
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < picture->height; ++y) {
    // A pixbuf may pad its rows, so each is copied alone: 5 pixels are 15 bytes here, while the
    // stride can be 16.
    std::memcpy(rows + std::size_t(y) * std::size_t(stride), picture->rgb.data() + std::size_t(y) * rowBytes, rowBytes);
  }
  return pixbuf;
}

}  // namespace vtgimp
