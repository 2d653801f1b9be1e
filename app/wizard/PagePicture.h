#pragma once
// The wizard picture on the left of a page: at its own size where the page
// is tall enough, else scaled down with the page's height, keeping its
// proportions, so that a small screen still shows the whole page and the
// wizard's buttons.

#include <QWidget>

#include "GLO_NonCopyable.h"

namespace gdi {
class Bitmap_t;
}

namespace vm {

class PagePicture_t : public QWidget, public glo::NonCopyable_t {
  Q_OBJECT

 public:
  // The bitmap must be loaded and outlive the widget.
  explicit PagePicture_t(const gdi::Bitmap_t& bitmap, QWidget* parent = nullptr);

  // The picture's own size while the widget is as tall as that; else the
  // width that keeps its proportions at the widget's height.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where the picture is drawn: at the top-left corner, as large as fits.
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const gdi::Bitmap_t& bitmap_;
};

}  // namespace vm
