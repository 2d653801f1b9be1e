/*
 * Decodes BMP bytes, from the main module's BITMAP and BITMAP2X resources or from a caller, into a
 * single-size and an optional double-size QImage. Drawing through QPainter picks the double-size
 * image on high-density devices.
 */
#include "GDI_Bitmap.h"

#include <QPainter>
#include <cerrno>

#include "GDI_Exceptions.h"
#include "WIN_ResourceModule.h"

namespace gdi {
namespace {

QImage Decode(std::span<const unsigned char> bytes)
{
  QImage image;
  // Empty input raises ENODATA; bytes Qt cannot read as a BMP raise EILSEQ.
  if (bytes.empty()) throw RenderFailed_t(GLO_HERE, ENODATA);
  if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP")) throw RenderFailed_t(GLO_HERE, EILSEQ);
  return image;
}

}  // namespace

void Bitmap_t::Load(std::uint32_t id)
{
  const auto& module = win::WIN_GetMainModule();
  Load(module.Custom(id, "BITMAP"), module.Custom(id, "BITMAP2X"));
}

void Bitmap_t::Load(std::span<const unsigned char> bytes, std::span<const unsigned char> doubleBytes)
{
  // Both images are decoded before either member changes, so a failure leaves the previously
  // loaded bitmap intact.
  QImage image = Decode(bytes);
  QImage doubleImage = doubleBytes.empty() ? QImage() : Decode(doubleBytes);
  image_ = std::move(image);
  doubleImage_ = std::move(doubleImage);
  palette_.reset();
  // Only indexed and 1-bit formats keep a colour table; any other format leaves the palette empty
  // after the reset above.
  if (image_.format() == QImage::Format_Indexed8 || image_.format() == QImage::Format_Mono ||
      image_.format() == QImage::Format_MonoLSB)
    palette_ = image_.colorTable();
}

QPixmap Bitmap_t::Pixmap(qreal devicePixelRatio) const
{
  if (devicePixelRatio > 1.0 && !doubleImage_.isNull()) {
    QPixmap pixmap = QPixmap::fromImage(doubleImage_);
    // The ratio is the ratio of the two widths, so a 64-pixel image with a 128-pixel double gets
    // 2.0 and covers 64 logical pixels.
    pixmap.setDevicePixelRatio(static_cast<qreal>(doubleImage_.width()) / image_.width());
    return pixmap;
  }
  return QPixmap::fromImage(image_);
}

void Bitmap_t::Draw(QPainter& painter, int x, int y) const
{
  Draw(painter, QRect(QPoint(x, y), image_.size()));
}

void Bitmap_t::Draw(QPainter& painter, const QRect& target) const
{
  if (image_.isNull()) throw RenderFailed_t(GLO_HERE, EBADF);
  if (!painter.isActive()) return;
  const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  // A picture drawn at another size than its pixels (a scaled page, a
  // double-size picture at 150 %) is smoothed.
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, Pixmap(ratio));
  // The painter's earlier smoothing hint is restored.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace gdi
