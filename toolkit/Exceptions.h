// The exceptions through which handlers report failures to the application's error box. Each
// message the program shows for a failure is worded here, once.
#pragma once

#include <QString>
#include <QStringView>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    [[nodiscard]] const QString &Message() const noexcept { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A silent failure: it ends the handler and shows nothing.
class EAbort final : public Exception {
public:
    EAbort()
        : Exception(QStringLiteral("Operation aborted"))
    {
    }
};

// A file that cannot be opened for reading: "Cannot open file <path>".
class EFOpenError final : public Exception {
public:
    explicit EFOpenError(const QString &path)
        : Exception(QStringLiteral("Cannot open file ") + path)
    {
    }
};

// An operation the control cannot carry out.
class EInvalidOperation final : public Exception {
public:
    using Exception::Exception;

    // A text beyond what a field holds: "Text exceeds <field> capacity", where `field` is the
    // kind of field ("edit", "memo").
    [[nodiscard]] static EInvalidOperation TextExceedsCapacity(QStringView field)
    {
        return EInvalidOperation(QStringLiteral("Text exceeds %1 capacity").arg(field));
    }
};

// An allocation that failed (std::bad_alloc), as the error box words it: "Out of memory".
class EOutOfMemory final : public Exception {
public:
    EOutOfMemory()
        : Exception(QStringLiteral("Out of memory"))
    {
    }
};

// An address the desktop found no program to open with (no web browser can be started): the
// message names it, between spaces so that it can be copied whole, for the user to open by hand.
class EShellOpenError final : public Exception {
public:
    explicit EShellOpenError(const QString &address)
        : Exception(QStringLiteral("Spletnega brskalnika ni bilo mogoče zagnati: stran %1 odprite sami").arg(address))
    {
    }
};
