/*
 * Tests gdi::Bitmap_t, gdi::GDI_LoadIcon and the painter selectors against pictures built in
 * memory or read from the module's resources. Two helpers write the BMP files byte by byte.
 * IndexedBmp gives a small palette picture whose colour table entry 1 is a known colour, and
 * TrueColourBmp lets Qt encode a uniform 3 x 3 picture. Each test loads bytes or a resource
 * number, then checks the palette, the size, the pixels drawn through a QPainter, or the
 * RenderFailed_t a failure carries. The selector test checks that the painter's pen, brush and
 * font are put back when a selector leaves scope.
 */
#include "GDI_Bitmap.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "GDI_Exceptions.h"
#include "GDI_Icon.h"
#include "GDI_Selectors.h"
#include "qt/QtTestApplication.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the value's low size bytes, least significant first, as BMP fields are stored; Le(out,
// 0x0102, 2) pushes 0x02 then 0x01.
void Le(Bytes& out, std::uint32_t value, int size)
{
  for (int i = 0; i < size; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A BMP file of 4 x 2 pixels at the bit count, with the used-colour count
// of its header and a colour table of that many entries (2 to the power of
// the bit count when 0), its pixels all index 1.
Bytes IndexedBmp(int bitCount, std::uint32_t usedColours)
{
  const std::uint32_t colours = usedColours != 0 ? usedColours : (1u << bitCount);
  // Rows are padded to whole 4-byte words. 4 pixels of 4 bits take 16 bits, (16 + 31) / 32 = 1
  // word, so 4 bytes; at 8 bits the 32 bits also make 4 bytes.
  const std::uint32_t rowBytes = ((4 * bitCount + 31) / 32) * 4;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
  // colour; at 4 bits with 0 used that is 14 + 40 + 64 = 118.
  const std::uint32_t offset = 14 + 40 + 4 * colours;
  Bytes file{'B', 'M'};
  Le(file, offset + 2 * rowBytes, 4);
  Le(file, 0, 4);
  Le(file, offset, 4);
  // Info header: its size, width 4, height 2, one plane, the bit count, no compression, the pixel
  // data size, the two resolution fields, the used-colour count and the important-colour count.
  Le(file, 40, 4);
  Le(file, 4, 4);
  Le(file, 2, 4);
  Le(file, 1, 2);
  Le(file, static_cast<std::uint32_t>(bitCount), 2);
  Le(file, 0, 4);
  Le(file, 2 * rowBytes, 4);
  Le(file, 2835, 4);
  Le(file, 2835, 4);
  Le(file, usedColours, 4);
  Le(file, 0, 4);
  // Entries are stored blue, green, red, reserved, so entry 1, written as 0x00102030, reads as red
  // 0x10, green 0x20, blue 0x30, the colour the palette test expects.
  for (std::uint32_t i = 0; i < colours; ++i) Le(file, 0x00102030u * i, 4);
  // At 4 bits the byte 0x11 packs two pixels of index 1; at 8 bits each of the 4 row bytes is one
  // pixel of index 1.
  const unsigned char pixels = bitCount == 4 ? 0x11 : 0x01;
  for (int row = 0; row < 2; ++row)
    for (std::uint32_t i = 0; i < rowBytes; ++i) file.push_back(bitCount == 8 ? (i < 4 ? 1 : 0) : pixels);
  return file;
}

Bytes TrueColourBmp()
{
  QImage image(3, 3, QImage::Format_RGB888);
  image.fill(QColor(200, 40, 10));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return Bytes(data.begin(), data.end());
}

TEST(Bitmap, AnIndexedBitmapsPaletteIsItsColourTable)
{
  struct Case {
    int bitCount;
    std::uint32_t usedColours;
    qsizetype entries;
  };
  // A used-colour count of 0 means every colour the bit count can hold.
  const Case cases[] = {{4, 0, 16}, {4, 5, 5}, {8, 0, 256}, {8, 3, 3}};
  for (const auto& c : cases) {
    gdi::Bitmap_t bitmap;
    // The palette follows the table actually written, not the bit count alone: 4 bits with 5 used
    // gives 5 entries, not 16.
    bitmap.Load(IndexedBmp(c.bitCount, c.usedColours));
    ASSERT_TRUE(bitmap.Palette().has_value()) << c.bitCount << " bits, " << c.usedColours << " used";
    EXPECT_EQ(bitmap.Palette()->size(), c.entries) << c.bitCount << " bits, " << c.usedColours << " used";
    EXPECT_EQ(bitmap.Palette()->at(1), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(bitmap.Size(), QSize(4, 2));
  }
}

TEST(Bitmap, ATrueColourBitmapHasNoPalette)
{
  gdi::Bitmap_t bitmap;
  bitmap.Load(TrueColourBmp());
  EXPECT_FALSE(bitmap.Palette().has_value());
  EXPECT_EQ(bitmap.Image().pixel(1, 1), qRgb(200, 40, 10));
}

TEST(Bitmap, WhatIsNoPictureFailsToRender)
{
  struct Case {
    Bytes bytes;
    std::string subId;
  };
  // Failures are told apart by SubId, the errno value as decimal text: no bytes at all give
  // ENODATA, and bytes that are not a whole BMP give EILSEQ.
  const std::string noData = std::to_string(ENODATA), noPicture = std::to_string(EILSEQ);
  const Case cases[] = {{{}, noData}, {{'B', 'M', 1, 2, 3}, noPicture}, {{'G', 'I', 'F', '8', '9', 'a'}, noPicture}};
  for (const auto& c : cases) {
    gdi::Bitmap_t bitmap;
    try {
      bitmap.Load(c.bytes);
      ADD_FAILURE() << "loaded " << c.bytes.size() << " bytes";
    } catch (const gdi::RenderFailed_t& error) {
      EXPECT_EQ(error.SubId(), c.subId);
      EXPECT_EQ(error.Message(), u"");
    }
    // A failed Load leaves the bitmap unloaded.
    EXPECT_FALSE(bitmap.Loaded());
  }
  gdi::Bitmap_t missing;
  // A resource number with no picture behind it fails the same way.
  EXPECT_THROW(missing.Load(99999), gdi::RenderFailed_t);
}

TEST(Bitmap, TheWizardPictureIsInTheModuleAtBothDensities)
{
  gdi::Bitmap_t picture;
  picture.Load(107);
  EXPECT_EQ(picture.Size(), QSize(120, 280));
  EXPECT_FALSE(picture.Palette().has_value());
  EXPECT_EQ(picture.Pixmap(1.0).size(), QSize(120, 280));
  // At ratio 2 the pixmap holds twice the pixels in each direction and records the ratio, so it
  // still lays out at 120 x 280.
  const QPixmap sharp = picture.Pixmap(2.0);
  EXPECT_EQ(sharp.size(), QSize(240, 560));
  EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(Bitmap, DrawsTheWholePictureAtItsPlace)
{
  gdi::Bitmap_t bitmap;
  bitmap.Load(TrueColourBmp());
  QImage target(8, 8, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    bitmap.Draw(painter, 4, 5);
  }
  // The 3 x 3 picture drawn at (4, 5) covers x 4 to 6 and y 5 to 7: (6, 7) is its far corner,
  // while (3, 5) and (7, 7) lie just outside and stay white.
  EXPECT_EQ(target.pixel(4, 5), qRgb(200, 40, 10));
  EXPECT_EQ(target.pixel(6, 7), qRgb(200, 40, 10));
  EXPECT_EQ(target.pixel(3, 5), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(7, 7), qRgb(255, 255, 255));

  // A painter that paints nowhere draws nothing; an unloaded bitmap is a fault.
  QPainter idle;
  // A default QPainter is not active, so Draw must return quietly.
  EXPECT_NO_THROW(bitmap.Draw(idle, 0, 0));
  gdi::Bitmap_t empty;
  QPainter painter(&target);
  EXPECT_THROW(empty.Draw(painter, 0, 0), gdi::RenderFailed_t);
}

TEST(Bitmap, DrawsTheWholePictureScaledIntoItsTarget)
{
  gdi::Bitmap_t bitmap;
  bitmap.Load(TrueColourBmp());
  for (const QRect& target : {QRect(1, 1, 6, 6), QRect(2, 3, 2, 2)}) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      bitmap.Draw(painter, target);
    }
    // Every pixel is checked, so the scaled picture must fill the target exactly: 3 x 3 into 6 x 6
    // at (1, 1) covers 1 to 6, and into 2 x 2 at (2, 3) covers x 2 to 3 and y 3 to 4.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        EXPECT_EQ(image.pixel(x, y), target.contains(x, y) ? qRgb(200, 40, 10) : qRgb(255, 255, 255))
            << x << "," << y << " in " << target.x() << "," << target.y() << " " << target.width() << "x"
            << target.height();
  }
  gdi::Bitmap_t empty;
  QImage image(8, 8, QImage::Format_RGB32);
  QPainter painter(&image);
  EXPECT_THROW(empty.Draw(painter, QRect(0, 0, 4, 4)), gdi::RenderFailed_t);
}

TEST(Icon, TheApplicationIconHoldsEverySize)
{
  const QIcon icon = gdi::GDI_LoadIcon(100);
  const auto sizes = icon.availableSizes();
  for (int size : {16, 24, 32, 48, 64, 128, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  EXPECT_THROW(gdi::GDI_LoadIcon(101), gdi::RenderFailed_t);
}

TEST(Selectors, ThePainterGetsBackWhatItHadFirst)
{
  QImage target(4, 4, QImage::Format_RGB32);
  QPainter painter(&target);
  painter.setPen(QPen(Qt::black));
  painter.setBrush(QBrush(Qt::blue));
  {
    gdi::ObjectSelector_t selector(painter);
    selector.Select(QPen(Qt::red));
    // Several selections in one selector still restore the first pen, not the one before the last.
    selector.Select(QPen(Qt::green));
    selector.Select(QBrush(Qt::yellow));
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
  }
  EXPECT_EQ(painter.pen().color(), QColor(Qt::black));
  EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));

  QFont before = painter.font();
  QFont big = before;
  big.setPointSize(before.pointSize() + 10);
  {
    gdi::SmartFont_t font(painter, big);
    EXPECT_EQ(painter.font().pointSize(), big.pointSize());
    // A SmartFont_t that already holds a font refuses a second Select.
    EXPECT_THROW(font.Select(before), glo::Exception_t);
  }
  EXPECT_EQ(painter.font().pointSize(), before.pointSize());
  {
    gdi::SmartFont_t none(painter, std::nullopt);
    // Built with no font, the selector takes one later, and still restores the font the painter
    // had before it.
    none.Select(big);
  }
  EXPECT_EQ(painter.font().pointSize(), before.pointSize());
}

}  // namespace
