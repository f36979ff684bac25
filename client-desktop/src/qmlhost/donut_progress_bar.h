#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// A ring that fills clockwise from the top as progress grows. With a promising angle the ring
// shows that many degrees before any progress and reaches the full circle at progress 1. GUI
// thread.
class DonutProgressBar : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(int progressLineWidth READ progressLineWidth WRITE setProgressLineWidth NOTIFY progressLineWidthChanged)
    Q_PROPERTY(int promisingAngle READ promisingAngle WRITE setPromisingAngle NOTIFY promisingAngleChanged)

public:
    explicit DonutProgressBar(QQuickItem *parent = nullptr);

    QColor color() const { return color_; }
    double progress() const { return progress_; }
    int progressLineWidth() const { return progressLineWidth_; }
    int promisingAngle() const { return promisingAngle_; }

    // The new colour shows at the next repaint.
    void setColor(const QColor &color);
    void setProgress(double progress);
    void setProgressLineWidth(int width);
    void setPromisingAngle(int degrees);

    // The fraction of the circle drawn: progress, or the promising angle's part plus the rest by
    // progress; clamped to 0..1, NaN drawn as 0.
    double coveredFraction() const;

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void progressChanged();
    void progressLineWidthChanged();
    void promisingAngleChanged();

private:
    QColor color_;
    double progress_ = 0;
    int progressLineWidth_ = 3;
    int promisingAngle_ = 0;
};
