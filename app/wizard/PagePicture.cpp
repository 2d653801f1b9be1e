#include "PagePicture.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace vm {

PagePicture_t::PagePicture_t(std::uint32_t bitmapId, QWidget* parent) : QWidget(parent)
{
  bitmap_.Load(bitmapId);
  // The layout gives the picture the page's whole height; its width follows,
  // and gives way first where the page is too narrow.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

QSize PagePicture_t::sizeHint() const
{
  const QSize own = bitmap_.Size();
  if (!testAttribute(Qt::WA_Resized) || height() >= own.height()) return own;
  return {std::max(1, own.width() * height() / own.height()), height()};
}

QSize PagePicture_t::minimumSizeHint() const
{
  return {0, 0};
}

QRect PagePicture_t::PictureRect() const
{
  return {QPoint(0, 0), bitmap_.Size().scaled(size(), Qt::KeepAspectRatio).boundedTo(bitmap_.Size())};
}

void PagePicture_t::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  bitmap_.Draw(painter, PictureRect());
}

void PagePicture_t::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  // A new height asks for a new width; the width does not change the height
  // the layout gives, so this settles at once.
  if (event->size().height() != event->oldSize().height()) updateGeometry();
}

}  // namespace vm
