#include "PagePicture.h"

#include <gtest/gtest.h>

#include "PropertyPage.h"

namespace {

// The wizard picture is 120 x 280.
TEST(PagePicture, ShrinksWithTheHeightItIsGivenAndKeepsItsProportions)
{
  struct Case {
    QSize given;
    QRect drawn;
    QSize wanted;
  };
  const Case cases[] = {
      {{120, 400}, {0, 0, 120, 280}, {120, 280}},  // taller than the picture: its own size
      {{200, 280}, {0, 0, 120, 280}, {120, 280}},  // wider: never larger than its own size
      {{120, 140}, {0, 0, 60, 140}, {60, 140}},    // half as tall: half as wide
      {{60, 140}, {0, 0, 60, 140}, {60, 140}},
      {{30, 280}, {0, 0, 30, 70}, {120, 280}},  // squeezed by a narrow page: as much as fits
  };
  for (const Case& c : cases) {
    vm::PagePicture_t picture(vm::WizardPictureId);
    picture.resize(c.given);
    EXPECT_EQ(picture.PictureRect(), c.drawn) << c.given.width() << "x" << c.given.height();
    EXPECT_EQ(picture.sizeHint(), c.wanted) << c.given.width() << "x" << c.given.height();
    EXPECT_EQ(picture.minimumSizeHint(), QSize(0, 0));
  }
  // Before the layout gives it a size, it asks for its own.
  EXPECT_EQ(vm::PagePicture_t(vm::WizardPictureId).sizeHint(), QSize(120, 280));
}

}  // namespace
