/*
 * Answers requests for plain text from one range of a text store, using the same two type names
 * for listing, testing and serving.
 */
#include "TextFieldMime.h"

namespace znk {

namespace {
const QString kPlain = QStringLiteral("text/plain");
const QString kPlainUtf8 = QStringLiteral("text/plain;charset=utf-8");
} // namespace

TextFieldMime::TextFieldMime(const TextStore &store, qsizetype from, qsizetype to)
    : m_store(store)
    , m_from(from)
    , m_to(to)
{
}

QStringList TextFieldMime::formats() const { return { kPlainUtf8, kPlain }; }

bool TextFieldMime::hasFormat(const QString &mimeType) const
{
    return mimeType == kPlain || mimeType == kPlainUtf8;
}

QVariant TextFieldMime::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return {};
    const QString text = m_store.mid(m_from, m_to - m_from);
    // A request for bytes is encoded as UTF-8 under either name; other requests get the string
    // itself.
    if (type.id() == QMetaType::QByteArray)
        return text.toUtf8();
    return text;
}

} // namespace znk
