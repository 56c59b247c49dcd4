/*
 * Sends IconLabel enter, release and leave events without showing it and reads the outcome back
 * from the alpha of its pixmap. One case walks through the three opacities and counts the clicks,
 * the other covers the constructor without a size.
 */
#include "IconLabel.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using Tivor::Gui::IconLabel;

int alphaShown(const IconLabel& label)
{
    // Pixel (2, 2) lies inside both pictures shown here, 10x5 and 7x3.
    return label.pixmap(Qt::ReturnByValue).toImage().pixelColor(2, 2).alpha();
}

TEST(IconLabelTest, OpacityFollowsTheMouseAndEachReleaseClicksOnce)
{
    QPixmap picture(40, 20);
    picture.fill(Qt::red);
    IconLabel label(picture, QSize(10, 10), nullptr, {}, 0.5, 1.0, 0.2);
    // Scaled into 10x10 keeping its 2:1 shape.
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(10, 5));
    // Half of 255 is 127.5; the tolerance takes up the painter's rounding.
    EXPECT_NEAR(alphaShown(label), 128, 2);

    QSignalSpy clicks(&label, &IconLabel::clicked);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&label, &enter);
    EXPECT_EQ(alphaShown(label), 255);
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(2, 2));
    // 0.2 of 255 is 51.
    EXPECT_NEAR(alphaShown(label), 51, 2);
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks.count(), 2);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_NEAR(alphaShown(label), 128, 2);
}

TEST(IconLabelTest, WithoutASizeThePictureKeepsItsOwn)
{
    QPixmap picture(7, 3);
    picture.fill(Qt::blue);
    const IconLabel label(picture);
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(7, 3));
    EXPECT_EQ(alphaShown(label), 255);
}

} // namespace
