#pragma once

#include <QFile>
#include <QString>

#include <vector>

namespace CoreApi {

// The sound of a RIFF WAVE file: 16-bit or 32-bit float PCM, one or two channels.
struct WavSound
{
    int sampleRate = 0;
    // Interleaved stereo float samples; a mono file is on both channels.
    std::vector<float> stereo;

    int frames() const { return int(stereo.size() / 2); }
};

// False, with error set, when the file cannot be read or is not such a file.
bool readWavFile(const QString &path, WavSound *sound, QString *error);

// Appends mono 16-bit samples to a WAVE file: an existing file of the same rate and form is
// continued, anything else at the path is replaced. The header's sizes are brought up to date by
// close (and the destructor).
class WavAppender
{
public:
    WavAppender() = default;
    ~WavAppender() { close(); }
    WavAppender(const WavAppender &) = delete;
    WavAppender &operator=(const WavAppender &) = delete;

    bool open(const QString &path, int sampleRate, QString *error);
    bool isOpen() const { return file_.isOpen(); }
    // The mono frames the file holds, those continued included.
    qint64 frames() const { return dataBytes_ / 2; }
    void append(const float *samples, int count);
    void close();

private:
    void writeSizes();

    QFile file_;
    qint64 dataBytes_ = 0;
};

} // namespace CoreApi
