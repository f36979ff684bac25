#pragma once

#include <QString>

// What an image message's entry tells the loader of its full picture: the stored resized copy
// that is ready, else the attachment file. The image entry implements it beside MessageEntry, and
// the loader finds it with a dynamic_cast of the entry (tests give their own). GUI thread.
class ImageMessageParts
{
public:
    virtual ~ImageMessageParts() = default;

    // The container path of the last resized copy when it is ready, else empty.
    virtual QString resizePartPath() const = 0;
    // The index of the last resized copy, -1 when there is none.
    virtual int resizePart() = 0;
    // The attachment file's path inside the container.
    virtual QString getFilePath() = 0;
};
