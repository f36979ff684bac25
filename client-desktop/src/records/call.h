#pragma once

// The call the call presenter shows: its microphone and the last state the core reported. A value;
// GUI thread.
struct Call
{
    bool muted = false;
    // The core's call-state number; 0 until the core reports one.
    int state = 0;
};
