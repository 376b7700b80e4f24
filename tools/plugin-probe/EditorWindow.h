/*
    The probe's own top-level Win32 window, the kind a Windows host opens around a plug-in's
    view: sized by its client area, with a message pump, and a grab of what it shows.
*/

#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace veltrane::probe
{

/** A top-level window whose client area holds a plug-in's view. */
class EditorWindow final
{
public:
    /** Opens and shows the window with a client area of the given size; isOpen() tells
        whether that worked.
    */
    EditorWindow (int clientWidth, int clientHeight);

    /** Destroys the window (and with it anything a view left inside it). */
    ~EditorWindow();

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    bool isOpen() const noexcept { return window != nullptr; }
    HWND getHandle() const noexcept { return window; }

    /** Resizes the window so that its client area has the given size. */
    bool setClientSize (int width, int height);

    /** The client area's size. */
    SIZE getClientSize() const;

    /** The size of the first child window (the view's own window), or 0 x 0 without one. */
    SIZE getFirstChildSize() const;

    /** How many windows live inside this one, at any depth. */
    int countChildWindows() const;

    /** A picture of the client area as the window shows it: top-down rows of 0x00RRGGBB
        pixels. False when the window's pixels cannot be read.
    */
    bool grab (std::vector<uint32_t>& pixels, int& width, int& height) const;

    /** Dispatches the thread's window messages for the given time. */
    static void pumpMessages (DWORD milliseconds);

    /** How many top-level windows this process owns, hidden ones included. */
    static int countTopLevelWindowsOfThisProcess();

    /** Writes pixels as grab() returns them to a 32-bit BMP file. */
    static bool writeBitmap (const std::wstring& path, const std::vector<uint32_t>& pixels, int width, int height);

private:
    static LRESULT CALLBACK windowProc (HWND, UINT, WPARAM, LPARAM);
    static const wchar_t* registerClass();

    HWND window = nullptr;
};

} // namespace veltrane::probe
