// A second floor of the start-up benchmark: an otherwise empty main window with a
// Japanese menu bar and a list view, so the fonts a Japanese interface needs are
// loaded as they are for the program itself.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTreeWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Japanese window"));
    for (const char* title : {"メッセージ(&M)", "リクエスト(&R)", "設定(&O)", "ヘルプ(&H)"})
        window.menuBar()->addMenu(QString::fromUtf8(title));
    auto* list = new QTreeWidget;
    list->setHeaderLabels({QString::fromUtf8("ハンドル名"), QString::fromUtf8("状態"), QString::fromUtf8("種類"),
                           QString::fromUtf8("識別情報"), QString::fromUtf8("コンピュータ名"),
                           QString::fromUtf8("IPアドレス")});
    window.setCentralWidget(list);
    window.resize(537, 357);
    window.show();
    return app.exec();
}
