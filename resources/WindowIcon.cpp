#include "WindowIcon.h"

#include <QDir>

namespace znk {

QIcon windowIcon()
{
    QIcon icon;
    const QDir pictures(QStringLiteral(":/znakovnik/icons"));
    for (const QString &name : pictures.entryList(QDir::Files, QDir::Name))
        icon.addFile(pictures.filePath(name)); // each file's size is read from the file
    return icon;
}

} // namespace znk
