// The start-up picture on a screen of twice the usual pixel density (this
// program runs with QT_SCALE_FACTOR=2): drawn in the screen's own pixels,
// and taken away by the event loop rather than a sleep.
#include "platform/ui/main_window.h"
#include "platform/ui/test_driver.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QWidget *Splash() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if ((widget->windowFlags() & Qt::SplashScreen) == Qt::SplashScreen && widget->isVisible())
      return widget;
  return nullptr;
}

// A picture drawn at half the density and doubled shows each of its
// pixels as a square of four equal ones; one drawn at full density does not.
int SquaresWithDetail(const QImage &image) {
  int detailed = 0;
  for (int y = 0; y + 1 < image.height(); y += 2)
    for (int x = 0; x + 1 < image.width(); x += 2) {
      QRgb corner = image.pixel(x, y);
      if (image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner ||
          image.pixel(x + 1, y + 1) != corner)
        ++detailed;
    }
  return detailed;
}

TEST(StartUpPicture, IsDrawnInTheScreensOwnPixels) {
  TestDriver driver;
  ShowSplash("SPLASH", 60000);
  QWidget *splash = Splash();
  ASSERT_NE(splash, nullptr);
  QPixmap drawn = splash->grab();
  EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
  ASSERT_EQ(drawn.width(), 2 * splash->width());
  EXPECT_GT(SquaresWithDetail(drawn.toImage()), 100);
  splash->close();
}

// The picture is up when the call returns and goes when its time has passed
// on the event loop.
TEST(StartUpPicture, GoesByItselfWhileEventsRun) {
  TestDriver driver;
  ShowSplash("SPLASH", 100);
  EXPECT_TRUE(SplashShowing());
  // Its timer is an event: waiting for events cannot outlast it.
  for (int round = 0; round < 1000 && SplashShowing(); ++round)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_FALSE(SplashShowing());
}

} // namespace
