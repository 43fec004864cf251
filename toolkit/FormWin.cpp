#include "FormWin.h"

#include <QGuiApplication>
#include <QWidget>
#include <cmath>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dwmapi.h>

std::optional<QMargins> NativeFrameMargins(const QWidget *window)
{
    // Only the windows platform's window ids are the system's windows (not the offscreen one's).
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return std::nullopt;
    const HWND hwnd = reinterpret_cast<HWND>(window->internalWinId());
    if (!hwnd)
        return std::nullopt;
    RECT outer = {};
    // Windows 10 and later keep an invisible resize border outside the visible frame; the strip
    // is placed by what shows.
    if (::DwmGetWindowAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &outer, sizeof outer) != S_OK
        && !::GetWindowRect(hwnd, &outer))
        return std::nullopt;
    RECT client = {};
    POINT origin = {};
    if (!::GetClientRect(hwnd, &client) || !::ClientToScreen(hwnd, &origin))
        return std::nullopt;
    const double ratio = window->devicePixelRatioF();
    const auto logical = [ratio](long pixels) { return int(std::lround(pixels / ratio)); };
    return QMargins(logical(origin.x - outer.left), logical(origin.y - outer.top),
                    logical(outer.right - (origin.x + client.right)), logical(outer.bottom - (origin.y + client.bottom)));
}

QPoint NativeFrameShift(const QWidget *window)
{
    if (!window->isVisible())
        return {};
    const std::optional<QMargins> native = NativeFrameMargins(window);
    if (!native)
        return {};
    const QPoint qtMargin = window->geometry().topLeft() - window->frameGeometry().topLeft();
    return QPoint(qtMargin.x() - native->left(), qtMargin.y() - native->top());
}
