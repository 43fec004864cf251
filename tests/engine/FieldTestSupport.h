// What the entry field's own tests share: the field's font, and a shown, focused field in a
// window of its own with another widget to take the focus away.
#pragma once

#include "FieldFont.h"

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

namespace znk {
class TextField;
}

namespace znk::test {

struct FieldWindow {
    QWidget window;
    TextField *field { nullptr };
    QWidget *other { nullptr };

    // The memo gets `size`; the one-line field its width and a field's height. The text is set
    // before the window is shown.
    explicit FieldWindow(bool multiLine, QSize size = QSize(300, 120), const QString &text = QString());
};

// A test's data with a row for each field: a bool column "multiLine", false then true.
void addFieldRows();

} // namespace znk::test
