// The main window's layout: the window's own properties and every control with its bounds,
// anchors, caption, tab order and visibility, in creation order.
#pragma once

#include "Anchors.h"

#include <QFont>
#include <QString>
#include <span>

enum class TControlKind { Label, Edit, Memo, Button, CheckBox };

struct TControlSpec {
    const char *name;
    TControlKind kind;
    int left;
    int top;
    int width;
    int height;
    TAnchors anchors;
    const char16_t *caption;
    int tabOrder; // -1: takes no focus
    bool visible;
    const char16_t *accessibleName; // nullptr: the caption
};

struct TFormSpec {
    const char *name;
    int left;
    int top;
    int width;
    int height;
    const char16_t *caption;
};

[[nodiscard]] const TFormSpec &mainFormSpec() noexcept;
[[nodiscard]] std::span<const TControlSpec> mainFormControls() noexcept;
// The window's font: a sans-serif face 13 pixels high.
[[nodiscard]] QFont mainFormFont();
