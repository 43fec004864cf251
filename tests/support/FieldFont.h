// The font the program's entry fields show text in, for the tests, fuzzers and benchmarks that
// measure text outside the window.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace znk::test {

// Liberation Sans at 13 pixels, DejaVu Sans where it is missing.
[[nodiscard]] inline QFont fieldFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    font.setPixelSize(13);
    return font;
}

} // namespace znk::test
