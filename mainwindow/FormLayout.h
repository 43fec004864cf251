// The main window's layout: the window's own properties and every control with its bounds,
// anchors, caption, tab order and visibility, in creation order.
#pragma once

#include "Anchors.h"

#include <QFont>
#include <QString>
#include <array>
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
    // A label's: the controls whose state its caption tells, by name, the first its focus
    // control; nullptr where there are fewer.
    std::array<const char *, 2> describes;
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
