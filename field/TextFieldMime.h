// What an entry field puts on the clipboard or the primary selection: a shared copy of its text
// and a range, turned into text only when someone asks for it, so that selecting or copying a
// long text costs nothing until another program pastes it.
#pragma once

#include "TextStore.h"

#include <QMimeData>

namespace znk {

class TextFieldMime final : public QMimeData {
    Q_OBJECT

public:
    TextFieldMime(const TextStore &store, qsizetype from, qsizetype to);

    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString &mimeType) const override;

protected:
    [[nodiscard]] QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    TextStore m_store; // shares the field's text as it was; later edits do not reach it
    qsizetype m_from { 0 };
    qsizetype m_to { 0 };
};

} // namespace znk
