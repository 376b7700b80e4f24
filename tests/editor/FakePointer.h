#pragma once

// A person's mouse on the X server, for tests that use a plug-in's window as a person does.
// Kept free of JUCE's headers: Xlib's macros clash with them.

namespace veltrane::test
{

/** Whether the X server can take pointer input from a program (its XTEST extension). */
bool canFakePointer();

/** Moves the pointer to a position on the screen. */
void movePointerTo (int x, int y);

/** Presses or releases the first (left) mouse button where the pointer is. */
void pressPointer();
void releasePointer();

} // namespace veltrane::test
