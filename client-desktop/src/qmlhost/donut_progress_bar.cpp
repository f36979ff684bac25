#include "qmlhost/donut_progress_bar.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace {
constexpr int kTopAngle = 90;
constexpr int kSixteenths = 16;
constexpr double kFullTurn = 360.0;
} // namespace

DonutProgressBar::DonutProgressBar(QQuickItem *parent) : QQuickPaintedItem(parent)
{ }

void DonutProgressBar::setColor(const QColor &color)
{
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
}

void DonutProgressBar::setProgress(double progress)
{
    // A NaN equals nothing, so it is always stored (and drawn as no progress).
    if (progress_ == progress)
        return;
    progress_ = progress;
    update();
    emit progressChanged();
}

void DonutProgressBar::setProgressLineWidth(int width)
{
    if (progressLineWidth_ == width)
        return;
    progressLineWidth_ = width;
    update();
    emit progressLineWidthChanged();
}

void DonutProgressBar::setPromisingAngle(int degrees)
{
    if (promisingAngle_ == degrees)
        return;
    update();
    promisingAngle_ = degrees;
    emit promisingAngleChanged();
}

double DonutProgressBar::coveredFraction() const
{
    const double progress = qIsNaN(progress_) ? 0.0 : std::clamp(progress_, 0.0, 1.0);
    const double promised = std::clamp(promisingAngle_ / kFullTurn, 0.0, 1.0);
    return promised == 0 ? progress : promised + (1 - promised) * progress;
}

void DonutProgressBar::paint(QPainter *painter)
{
    const int lineWidth = progressLineWidth_;
    painter->setPen(QPen(QBrush(color_), lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF rect(lineWidth, lineWidth, width() - 2 * lineWidth, height() - 2 * lineWidth);
    const int span = int(coveredFraction() * -kFullTurn * kSixteenths);
    painter->drawArc(rect, kTopAngle * kSixteenths, span);
}

#include "moc_donut_progress_bar.cpp"
