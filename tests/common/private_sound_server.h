#pragma once

#include <QString>

// A sound server of the test's own: no default modules, one null sink (kSink, 48 kHz) and a socket
// in a private directory, with the user's configuration and runtime directories kept out of it.
// Whoever plays to it names it through PULSE_SERVER (server()); the sink's monitor,
// kSink + ".monitor", gives back what was played. Test thread.
namespace zorbel::test {

class PrivateSoundServer
{
public:
    static constexpr char kSink[] = "zorbel_test_sink";

    explicit PrivateSoundServer(const QString &directory) : directory_(directory) { }
    ~PrivateSoundServer() { stop(); }
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Empty when started; otherwise why not.
    QString start();
    void stop();

    QString server() const { return QStringLiteral("unix:") + socketPath(); }

private:
    QString socketPath() const { return directory_ + QStringLiteral("/native"); }

    QString directory_;
    static inline int starts_ = 0;
    int pid_ = 0;
};

} // namespace zorbel::test
