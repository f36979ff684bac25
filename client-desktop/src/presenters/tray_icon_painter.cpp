/*
 * Opens a painter on a device, sets up its font and colours once, and then draws count badges
 * sized as a share of the device's width and height. If the device cannot be painted on, the
 * painter stays inactive and drawing does nothing.
 */
#include "presenters/tray_icon_painter.h"

#include <QPaintDevice>

#include <algorithm>
#include <cstdlib>

namespace {

float clampedRatio(float ratio)
{
    return std::clamp(ratio, 0.0F, 1.0F);
}

} // namespace

TrayIconPainter::TrayIconPainter(QPaintDevice *device)
{
    // The null test has to stand first, as the later ones use the device. On return width_ and
    // height_ remain 0.
    if (device == nullptr || device->width() <= 0 || device->height() <= 0 || !painter_.begin(device))
        return;
    width_ = device->width();
    height_ = device->height();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
    painter_.setPen(QColor(QStringLiteral("white")));
    painter_.setBrush(QBrush(QColor(255, 60, 60, 255), Qt::SolidPattern));
    font_ = QFont(QStringLiteral("Lato"));
    font_.setWeight(QFont::Bold);
    // The fraction is cut off: a width of 32 at 0.33 gives 10.56, so 10 points, while a width of 2
    // gives 0, raised to 1.
    font_.setPointSize(std::max(1, int(float(width_) * textSizeRatio_)));
    painter_.setFont(font_);
}

void TrayIconPainter::setTextSizeRatio(float ratio)
{
    textSizeRatio_ = clampedRatio(ratio);
    if (!painter_.isActive())
        return;
    // Qt refuses a point size of 0; the smallest one stands for it.
    font_.setPointSize(std::max(1, int(float(width_) * textSizeRatio_)));
    painter_.setFont(font_);
}

void TrayIconPainter::setCounterWidthRatio(float ratio)
{
    counterWidthRatio_ = clampedRatio(ratio);
}

void TrayIconPainter::setCounterHeightRatio(float ratio)
{
    counterHeightRatio_ = clampedRatio(ratio);
}

QString TrayIconPainter::counterText(int count)
{
    // The absolute value of the lowest int does not fit an int: it is far past the infinity mark.
    const long long magnitude = std::llabs(static_cast<long long>(count));
    if (magnitude >= kInfinityFrom)
        return QString(QChar(0x221E));
    return QString::number(magnitude);
}

void TrayIconPainter::setNotificationCount(int count)
{
    if (!painter_.isActive() || width_ == 0 || height_ == 0 || count == 0)
        return;
    const int counterWidth = int(float(width_) * counterWidthRatio_);
    const int counterHeight = int(float(height_) * counterHeightRatio_);
    // On a 32 by 32 icon with the default ratios the badge is 21 by 19 with its corner at (10,
    // 12), which leaves column 31 and row 31 free.
    const QRect badge(width_ - counterWidth - 1, height_ - counterHeight - 1, counterWidth, counterHeight);
    painter_.drawEllipse(badge);
    // Drawn after the ellipse, whose fill would otherwise cover the text.
    painter_.drawText(badge, Qt::AlignCenter, counterText(count));
}
