// castwarden-app: the capture mode first, then the window.
#include "Castwarden/capture/ScreenshotCapturer.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QUrl>

int main(int argc, char** argv) {
    // Before any application object or window: the capture mode runs a loop of its own.
    if (const std::optional<int> status = Castwarden::ScreenshotCapturer::runIfRequested(argc, argv))
        return *status;

    // The release-notes engine shares its GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication::setOrganizationName(QStringLiteral("Castwarden"));
    QApplication::setApplicationName(QStringLiteral("Castwarden"));
    QApplication::setDesktopFileName(QStringLiteral("castwarden"));
    QApplication application(argc, argv);
    Castwarden::ui::Theme::install(application);

    Castwarden::CastwardenApp app;
    app.window().show();
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        if (url.scheme().compare(QStringLiteral("castwarden"), Qt::CaseInsensitive) == 0)
            app.openURL(url);
    }
    return QApplication::exec();
}
