// The VST3 probe's top-level Win32 window around a plug-in's view: its sizing, message pump,
// grab of its pixels and BMP files (see EditorWindow.h).

#include "EditorWindow.h"

#include <cstdio>

namespace veltrane::probe
{

namespace
{
    // The same style goes to both CreateWindowExW and AdjustWindowRectEx, so the frame that
    // outerSize adds matches the window that is actually created. WS_CLIPCHILDREN keeps the
    // frame's own painting out of the view's child window.
    constexpr DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    constexpr DWORD windowExStyle = 0;

    BOOL CALLBACK countChild (HWND, LPARAM counter)
    {
        // The LPARAM carries a pointer to the caller's int counter. Returning TRUE keeps the
        // enumeration going, so every window it visits is counted.
        ++*reinterpret_cast<int*> (counter);
        return TRUE;
    }

    // EnumWindows passes every top-level window on the desktop to this callback. Only windows
    // whose thread belongs to this process are counted, so windows of other programs never change
    // the count.
    BOOL CALLBACK countIfOwnProcess (HWND window, LPARAM counter)
    {
        DWORD process = 0;
        GetWindowThreadProcessId (window, &process);

        if (process == GetCurrentProcessId())
            ++*reinterpret_cast<int*> (counter);

        return TRUE;
    }

    /** The outer size of a window whose client area has the given size. */
    SIZE outerSize (int clientWidth, int clientHeight)
    {
        RECT r { 0, 0, clientWidth, clientHeight };
        // The rectangle grows by the caption and the frame; FALSE means no menu bar. The outer
        // size is then the grown rectangle's width and height.
        AdjustWindowRectEx (&r, windowStyle, FALSE, windowExStyle);
        return { r.right - r.left, r.bottom - r.top };
    }
} // namespace

EditorWindow::EditorWindow (int clientWidth, int clientHeight)
{
    const auto outer = outerSize (clientWidth, clientHeight);
    // The window is placed at 40,40 with the outer size. registerClass() registers the window
    // class on its first call only.
    window = CreateWindowExW (windowExStyle, registerClass(), L"Veltrane VST3 probe", windowStyle,
                              40, 40, outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);

    if (window != nullptr)
    {
        ShowWindow (window, SW_SHOWNORMAL);
        UpdateWindow (window);
    }
}

EditorWindow::~EditorWindow()
{
    if (window != nullptr)
        DestroyWindow (window);

    // A wait of 0 dispatches whatever is already queued and then returns. This lets the messages
    // from DestroyWindow and from the view's teardown be handled before the object goes away.
    pumpMessages (0);
}

bool EditorWindow::setClientSize (int width, int height)
{
    const auto outer = outerSize (width, height);
    // SWP_NOMOVE and SWP_NOZORDER make the x, y and z-order arguments ignored, so only the size
    // changes.
    return SetWindowPos (window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

SIZE EditorWindow::getClientSize() const
{
    RECT r {};
    GetClientRect (window, &r);
    return { r.right - r.left, r.bottom - r.top };
}

SIZE EditorWindow::getFirstChildSize() const
{
    RECT r {};

    // Without a child window, r stays all zeros and the result is 0 x 0.
    if (auto child = GetWindow (window, GW_CHILD))
        GetWindowRect (child, &r);

    return { r.right - r.left, r.bottom - r.top };
}

int EditorWindow::countChildWindows() const
{
    int count = 0;
    // EnumChildWindows also visits the children of children, so the count covers every depth and
    // not only direct children.
    EnumChildWindows (window, countChild, reinterpret_cast<LPARAM> (&count));
    return count;
}

bool EditorWindow::grab (std::vector<uint32_t>& pixels, int& width, int& height) const
{
    const auto size = getClientSize();
    width = size.cx;
    height = size.cy;

    if (width <= 0 || height <= 0)
        return false;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 in memory is the top row of the window.
    // writeBitmap uses the same sign, so the rows keep that order in the file.
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    auto windowDc = GetDC (window);
    auto memoryDc = CreateCompatibleDC (windowDc);
    void* bits = nullptr;
    // bits points into memory owned by the bitmap. It is valid only until DeleteObject, which is
    // why the pixels are copied out first.
    auto bitmap = CreateDIBSection (windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto ok = memoryDc != nullptr && bitmap != nullptr && bits != nullptr;

    if (ok)
    {
        auto previous = SelectObject (memoryDc, bitmap);
        // The blit copies the client area's pixels from the window's DC into the DIB selected in
        // the memory DC.
        ok = BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != 0;
        // GDI may batch drawing calls. Flushing ensures the blit has finished before the DIB's
        // memory is read directly.
        GdiFlush();

        if (ok)
        {
            const auto* source = static_cast<const uint32_t*> (bits);
            // The product is computed in size_t so large sizes do not overflow int. Rows of a
            // 32-bit DIB have no padding, so width * height values are contiguous.
            pixels.assign (source, source + (size_t) width * (size_t) height);

            for (auto& p : pixels)
                p &= 0x00ffffffu;
        }

        // The original bitmap goes back into the DC before cleanup, because a bitmap still
        // selected into a DC cannot be deleted.
        SelectObject (memoryDc, previous);
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    if (memoryDc != nullptr)
        DeleteDC (memoryDc);

    // ReleaseDC runs on every path, including when the DC or DIB could not be created.
    ReleaseDC (window, windowDc);
    return ok;
}

void EditorWindow::pumpMessages (DWORD milliseconds)
{
    const auto start = GetTickCount();

    for (;;)
    {
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        // Unsigned subtraction still gives the right elapsed time when the tick count wraps. With
        // 0 ms, the loop returns after one drain of the queue.
        if (GetTickCount() - start >= milliseconds)
            return;

        // The thread sleeps until input arrives or 5 ms pass, so the loop does not spin. Because
        // of this, the total time can overshoot the request by up to about 5 ms plus dispatch
        // time.
        MsgWaitForMultipleObjects (0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

int EditorWindow::countTopLevelWindowsOfThisProcess()
{
    int count = 0;
    EnumWindows (countIfOwnProcess, reinterpret_cast<LPARAM> (&count));
    return count;
}

bool EditorWindow::writeBitmap (const std::wstring& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    // The size check guarantees that fwrite reads exactly the pixels the vector holds, at 4 bytes
    // per pixel.
    if (width <= 0 || height <= 0 || pixels.size() != (size_t) width * (size_t) height)
        return false;

    const auto pixelBytes = (DWORD) (pixels.size() * sizeof (uint32_t));

    BITMAPFILEHEADER file {};
    file.bfType = 0x4d42; // "BM"
    // The pixels follow the two headers directly. A 32-bit BI_RGB bitmap has no colour table.
    file.bfOffBits = sizeof (BITMAPFILEHEADER) + sizeof (BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + pixelBytes;

    BITMAPINFOHEADER header {};
    header.biSize = sizeof (BITMAPINFOHEADER);
    header.biWidth = width;
    // The negative height matches the top-down rows that grab() produces, so the vector is written
    // as it is.
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = pixelBytes;

    auto* out = _wfopen (path.c_str(), L"wb");

    if (out == nullptr)
        return false;

    auto ok = std::fwrite (&file, sizeof (file), 1, out) == 1 && std::fwrite (&header, sizeof (header), 1, out) == 1 && std::fwrite (pixels.data(), pixelBytes, 1, out) == 1;

    // fclose is called even when a write failed. Its result also counts, because buffered data is
    // only flushed there.
    return std::fclose (out) == 0 && ok;
}

LRESULT CALLBACK EditorWindow::windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1; // the view paints the whole client area

    return DefWindowProcW (window, message, wParam, lParam);
}

const wchar_t* EditorWindow::registerClass()
{
    // The lambda runs once, on the first call, under C++'s static-local initialisation. The class
    // name is a string literal, so the returned pointer stays valid for the whole program.
    static const wchar_t* const name = []
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.hCursor = LoadCursorW (nullptr, reinterpret_cast<LPCWSTR> (IDC_ARROW));
        windowClass.lpszClassName = L"VeltraneProbeEditorWindow";
        RegisterClassExW (&windowClass);
        return windowClass.lpszClassName;
    }();

    return name;
}

} // namespace veltrane::probe
