#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QVariantList>

// The level curve of a voice message: a shape symmetric around the middle line, each level a
// percentage of half the height (at least 3 pixels each way), filled in the background colour
// with the played part in the progress colour. The shape is built at the first paint after the
// levels change and kept across size changes. GUI thread.
class AudioWave : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QVariantList levels READ levels WRITE setLevels NOTIFY levelsChanged)
    Q_PROPERTY(QColor progressColor READ progressColor WRITE setProgressColor NOTIFY progressColorChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)

public:
    explicit AudioWave(QQuickItem *parent = nullptr);

    double progress() const { return progress_; }
    QVariantList levels() const { return levels_; }
    QColor progressColor() const { return progressColor_; }
    QColor backgroundColor() const { return backgroundColor_; }

    void setProgress(double progress);
    void setLevels(const QVariantList &levels);
    // The new colour shows at the next repaint.
    void setProgressColor(const QColor &color);
    void setBackgroundColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void progressChanged();
    void levelsChanged();
    void progressColorChanged();
    void backgroundColorChanged();

private:
    void buildPath();

    double progress_ = 0;
    QPainterPath path_;
    QVariantList levels_;
    QColor progressColor_ {0, 0, 0, 0};
    QColor backgroundColor_ {0, 0, 0, 0};
};
