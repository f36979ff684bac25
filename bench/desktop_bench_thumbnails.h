#pragma once

// The desktop benchmark's image providers' round trip for one message's thumbnail, over the running
// program's message repository. GUI thread.

#include <QtGlobal>

#include <vector>

struct ThumbnailTrips
{
    // Request to picture, in ms: the "provider" host, which decodes the bytes the message's entry
    // holds (asked on the GUI thread, as the timeline's thumbnail asks it), and the asynchronous
    // "zorbel" host (asked on a loader thread, answered through the repository and decoded on its pool).
    std::vector<double> held;
    std::vector<double> loaded;
};

// `runs` of each for the message's thumbnail; false when one came back without a picture.
bool timeThumbnailTrips(qint64 messageId, int runs, ThumbnailTrips &trips);
