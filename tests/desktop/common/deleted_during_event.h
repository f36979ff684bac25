#pragma once

#include "fake_core_object.h"

#include <functional>

// Deletes a GUI-side object on this, the GUI, thread while the fake's thread is inside one of the
// core's events for it, as the application deletes its repositories at its end with the core still
// running: the event's read stops inside the call named gate, the deletion begins, and the read
// goes on from there. False when the event never reached the gate.
bool deleteWhileAnEventIsRead(FakeCoreObject &fake, const QString &gate, const std::function<bool()> &emitEvent,
                              const std::function<void()> &deleteObject);
