#pragma once
// The wizard picture on the left of a page: at its own size where the page
// is tall enough, else scaled down with the page's height, keeping its
// proportions, so that a small screen still shows the whole page and the
// wizard's buttons.

#include <QWidget>
#include <cstdint>

#include "GDI_Bitmap.h"
#include "GLO_NonCopyable.h"

namespace vm {

class PagePicture_t : public QWidget, public glo::NonCopyable_t {
  Q_OBJECT

 public:
  // Loads the bitmap resource; gdi::RenderFailed_t when it cannot be.
  explicit PagePicture_t(std::uint32_t bitmapId, QWidget* parent = nullptr);

  // The picture's own size while the widget is as tall as that; else the
  // width that keeps its proportions at the widget's height.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where the picture is drawn: at the top-left corner, as large as fits,
  // never larger than its own size.
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  gdi::Bitmap_t bitmap_;
};

}  // namespace vm
