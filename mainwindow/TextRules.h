// Words the two status captions. Knows nothing of widgets; the fields count their own
// characters and the memo its display rows.
#pragma once

#include <QString>
#include <QStringView>

[[nodiscard]] QString charactersCaption(qsizetype characters);
[[nodiscard]] QString linesCaption(qsizetype lines);
