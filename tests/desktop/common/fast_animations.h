#pragma once

// The tests wait for the end of a transition and never look into one: the animations run ten times
// as fast as the program's, so those waits end on the same states sooner. Timers are left alone.
// Called on the thread whose animations it speeds up: the GUI thread, where software rendering
// runs them.
void runAnimationsFast();
