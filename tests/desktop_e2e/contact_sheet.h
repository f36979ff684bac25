#pragma once

// One picture of a whole road: each step's frames side by side in a labelled row, tiled from the
// PNGs the steps kept, so a person sees the run at a glance. Test (GUI) thread.

#include "quick_scene.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

namespace contact_sheet {

// Keeps a frame of a window besides the main one (a viewer, a call window) as <name>.png beside the
// steps' frames; nothing without the window.
inline void keepFrameOf(QQuickWindow *window, const QString &name)
{
    if (!window)
        return;
    QuickScene look;
    look.adopt(window);
    look.keepGrab(name);
}

struct ContactSheetFrame
{
    QString label;
    // The PNG; a frame that is missing or unreadable shows as an empty, labelled box.
    QString path;
};

struct ContactSheetRow
{
    QString label;
    QList<ContactSheetFrame> frames;
};

// Where the frames are kept: QuickScene::keepGrab's folder.
inline QString keptGrabFolder()
{
    return qEnvironmentVariableIsSet("ZORBEL_TEST_GRAB_DIR")
        ? qEnvironmentVariable("ZORBEL_TEST_GRAB_DIR")
        : QDir::temp().filePath(QStringLiteral("zorbel-test-grabs"));
}

// The kept frame of that step and side: the one named failed when it is the newer (a failed step
// names its frames so), else the plain one; empty when neither was kept.
inline QString keptStepGrab(const QString &step, const QString &side)
{
    const QDir folder(keptGrabFolder());
    const QFileInfo plain(folder.filePath(step + QLatin1Char('-') + side + QStringLiteral(".png")));
    const QFileInfo failed(folder.filePath(step + QStringLiteral("-failed-") + side + QStringLiteral(".png")));
    if (failed.exists() && (!plain.exists() || failed.lastModified() >= plain.lastModified()))
        return failed.filePath();
    return plain.exists() ? plain.filePath() : QString();
}

// Tiles the rows into one PNG at that path: the row's label above its frames, each frame scaled to
// one height with its label under it -> the path, empty when nothing could be written.
inline QString keepContactSheetOf(const QList<ContactSheetRow> &rows, const QString &path, int frameHeight = 360)
{
    constexpr int kMargin = 12;
    constexpr int kLabelHeight = 26;
    const auto frameWidth = [frameHeight](const QImage &image) {
        return image.isNull() ? frameHeight * 4 / 3 : image.width() * frameHeight / qMax(1, image.height());
    };
    QList<QList<QImage>> images;
    int width = 0;
    for (const ContactSheetRow &row : rows) {
        QList<QImage> loaded;
        int rowWidth = kMargin;
        for (const ContactSheetFrame &frame : row.frames) {
            loaded.append(frame.path.isEmpty() ? QImage() : QImage(frame.path));
            rowWidth += frameWidth(loaded.last()) + kMargin;
        }
        width = qMax(width, rowWidth);
        images.append(loaded);
    }
    const int rowHeight = kLabelHeight + frameHeight + kLabelHeight + kMargin;
    if (rows.isEmpty() || width <= kMargin)
        return {};
    QImage sheet(width, kMargin + rowHeight * int(rows.size()), QImage::Format_RGB32);
    sheet.fill(QColor(QStringLiteral("#2b2b2b")));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    for (int r = 0; r < rows.size(); ++r) {
        const int top = kMargin + r * rowHeight;
        painter.setPen(Qt::white);
        painter.drawText(QRect(kMargin, top, width - 2 * kMargin, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         rows.at(r).label);
        int left = kMargin;
        for (int f = 0; f < rows.at(r).frames.size(); ++f) {
            const QImage &image = images.at(r).at(f);
            const QRect box(left, top + kLabelHeight, frameWidth(image), frameHeight);
            if (image.isNull()) {
                painter.fillRect(box, QColor(QStringLiteral("#555555")));
                painter.drawText(box, Qt::AlignCenter, QStringLiteral("no frame"));
            } else {
                painter.drawImage(box, image.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
            painter.setPen(QColor(QStringLiteral("#dddddd")));
            painter.drawText(QRect(left, box.bottom() + 1, box.width(), kLabelHeight), Qt::AlignCenter,
                             rows.at(r).frames.at(f).label);
            painter.setPen(Qt::white);
            left += box.width() + kMargin;
        }
    }
    painter.end();
    return QDir().mkpath(QFileInfo(path).path()) && sheet.save(path) ? path : QString();
}

} // namespace contact_sheet
