#include "qmlhost/audio_wave.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace {
constexpr int kMinimumHalfHeight = 3;
constexpr int kFullLevel = 100;

// A played fraction the painter can use: outside 0..1 and NaN are drawn as the nearest end.
double drawableFraction(double value)
{
    if (qIsNaN(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}
} // namespace

AudioWave::AudioWave(QQuickItem *parent) : QQuickPaintedItem(parent)
{ }

void AudioWave::setProgress(double progress)
{
    progress_ = progress;
    update();
    emit progressChanged();
}

void AudioWave::setLevels(const QVariantList &levels)
{
    if (!levels_.isSharedWith(levels)) {
        levels_ = levels;
        if (!path_.isEmpty())
            path_ = QPainterPath();
    }
    update();
    emit levelsChanged();
}

void AudioWave::setProgressColor(const QColor &color)
{
    progressColor_ = color;
    emit progressColorChanged();
}

void AudioWave::setBackgroundColor(const QColor &color)
{
    backgroundColor_ = color;
    emit backgroundColorChanged();
}

void AudioWave::buildPath()
{
    const qreal w = width();
    const qreal middle = height() * 0.5;
    const qreal step = w / levels_.size();
    QPainterPath lower(QPointF(0, middle));
    QPainterPath upper(QPointF(0, middle));
    qreal halfHeight = kMinimumHalfHeight;
    for (int i = 0; i < levels_.size(); ++i) {
        // Levels outside 0..100 come from damaged or foreign data; they are drawn as the nearest end.
        const int level = std::clamp(levels_.at(i).toInt(), 0, kFullLevel);
        halfHeight = std::max<qreal>(level * middle / kFullLevel, kMinimumHalfHeight);
        lower.lineTo(i * step, middle + halfHeight);
        upper.lineTo(i * step, middle - halfHeight);
    }
    lower.lineTo(w, middle + halfHeight);
    upper.lineTo(w, middle - halfHeight);
    lower.connectPath(upper.toReversed());
    path_ = lower;
}

void AudioWave::paint(QPainter *painter)
{
    if (levels_.isEmpty())
        return;
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (path_.isEmpty())
        buildPath();
    painter->setClipPath(path_, Qt::ReplaceClip);
    const int w = int(width());
    const int h = int(height());
    painter->fillRect(QRect(0, 0, w, h), backgroundColor_);
    painter->fillRect(QRect(0, 0, int(w * drawableFraction(progress_)), h), progressColor_);
}

#include "moc_audio_wave.cpp"
