// Drops each file named on the command line on the main window, one drop each, and prints what
// the window then shows. The drop tests run it as another user.

#include "DropSupport.h"
#include "FormTestSupport.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Znakovnik"));
    std::vector<QString> out;
    TApplication::SetExceptionBox([&out](const QString &caption, const QString &text) {
        out.push_back(QStringLiteral("box ") + caption + QStringLiteral(": ") + text);
    });
    auto form = znk::test::startMainForm();
    out.push_back(QStringLiteral("uid %1").arg(::getuid()));
    for (int i = 1; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        out.push_back(QStringLiteral("drop ") + path);
        if (!znk::test::dropFiles(*form, { path }).dropAccepted)
            out.push_back(QStringLiteral("not accepted"));
        out.push_back(QStringLiteral("edit ") + form->Edit1->Text());
    }
    for (const QString &line : out)
        std::printf("%s\n", line.toUtf8().constData());
    return 0;
}
