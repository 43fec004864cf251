// The exceptions through which handlers report failures to the application's error box.
#pragma once

#include <QString>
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

// A file that cannot be opened for reading.
class EFOpenError final : public Exception {
public:
    using Exception::Exception;
};

// An operation the control cannot carry out, e.g. a text beyond its capacity.
class EInvalidOperation final : public Exception {
public:
    using Exception::Exception;
};
