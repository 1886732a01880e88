// The floor of the start-up benchmark: an empty Qt main window and nothing else.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.resize(537, 357);
    window.show();
    return app.exec();
}
