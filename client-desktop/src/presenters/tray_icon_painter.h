#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>

class QPaintDevice;

// Paints the unread counter onto the tray icon: a red ellipse in the lower right corner, one pixel
// in from the edges, with the count in white bold letters ("∞" from 100 on). The painter stays
// open on the device for the object's life. GUI thread.
class TrayIconPainter
{
public:
    static constexpr float kDefaultTextSizeRatio = 0.33F;
    static constexpr float kDefaultCounterWidthRatio = 0.66F;
    static constexpr float kDefaultCounterHeightRatio = 0.6F;
    // Counts from this one on are drawn as the infinity sign.
    static constexpr int kInfinityFrom = 100;

    // A null or empty device gets nothing drawn.
    explicit TrayIconPainter(QPaintDevice *device);

    TrayIconPainter(const TrayIconPainter &) = delete;
    TrayIconPainter &operator=(const TrayIconPainter &) = delete;

    // Each ratio is clamped to 0 to 1; the text size applies to the font at once, the counter's
    // width and height to the next counter drawn.
    void setTextSizeRatio(float ratio);
    void setCounterWidthRatio(float ratio);
    void setCounterHeightRatio(float ratio);

    // Draws the badge of that count; nothing for 0. A negative count is drawn as its absolute value.
    void setNotificationCount(int count);

    // The text the badge of that count shows.
    static QString counterText(int count);

private:
    QPainter painter_;
    int width_ = 0;
    int height_ = 0;
    float textSizeRatio_ = kDefaultTextSizeRatio;
    float counterWidthRatio_ = kDefaultCounterWidthRatio;
    float counterHeightRatio_ = kDefaultCounterHeightRatio;
    QFont font_;
};
