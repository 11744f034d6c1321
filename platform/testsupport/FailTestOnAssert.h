#pragma once
// The toolkit's complaints in a gui test program (FailTestOnAssert.cpp):
// its assertions and its libraries' critical messages fail the running
// test from the start; its log needs a target of the test's own.

class wxLog;

// Makes the active log target one that passes every message on to `inner`
// (the application's own target when none) and fails the running test
// (outside a test, the program's run) on a debug message of the toolkit's
// own: the toolkit gives one where a call cannot do what it was asked
// (a position asked of a window that was never shown), and goes on.
// Takes `inner` over; deletes the target it replaces. The toolkit's start
// (wxEntryStart) replaces any target set before it: call this after it.
void FailOnToolkitDebugMessages(wxLog* inner = nullptr);
