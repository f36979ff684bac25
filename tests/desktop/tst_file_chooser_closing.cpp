#include "application/chooser_name_reset.h"
#include "application/completion_list_guard.h"
#include "quick_scene.h"
#include "test_registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace file_chooser_closing_test {

// The chooser as the chat opens it, and a check box standing for the send dialog that follows.
const QByteArray kChooserScene = R"(
import QtQuick 2.12
import QtQuick.Controls 2.12
import Qt.labs.platform 1.1 as Platform
import com.desktop.common 1.0

Item {
    width: 500
    height: 300
    property alias chooser: chooser
    property int acceptedCount: 0
    ChooseFileDialog {
        id: chooser
        title: "Please choose files"
        fileMode: Platform.FileDialog.OpenFiles
        onAccepted: acceptedCount += 1
    }
    CheckBox {
        objectName: "compress"
        anchors.centerIn: parent
        text: "Compress images"
    }
}
)";

// The widget file dialog the chooser shows, once it is on screen.
QFileDialog *shownFileDialog()
{
    QFileDialog *shown = nullptr;
    const bool onScreen = QTest::qWaitFor(
        [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(window);
                if (dialog != nullptr && dialog->isVisible())
                    shown = dialog;
            }
            return shown != nullptr;
        },
        5000);
    return onScreen ? shown : nullptr;
}

// The dialog and its name field once the chooser's openDialog() showed them; both null if not.
struct ShownChooser
{
    QFileDialog *dialog = nullptr;
    QLineEdit *name = nullptr;
};

ShownChooser openChooser(QObject *chooser)
{
    // No answer set: the dialog shows.
    qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
    ShownChooser shown;
    if (QMetaObject::invokeMethod(chooser, "openDialog"))
        shown.dialog = shownFileDialog();
    if (shown.dialog != nullptr)
        shown.name = shown.dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    return shown;
}

} // namespace file_chooser_closing_test

using namespace file_chooser_closing_test;

// The file chooser's name field completes a typed path from a folder listing; a path typed and
// accepted leaves no completion list open over the window, and the next click is the window's own.
class TstFileChooserClosing : public QObject
{
    Q_OBJECT

private slots:
    void theFirstClickAfterAcceptingATypedPathIsTheWindows()
    {
        // As the program's application object installs it.
        const auto guard = std::make_unique<CompletionListGuard>(qApp);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString &name : {QStringLiteral("picture.png"), QStringLiteral("pictures.txt")}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("bytes") == 5);
        }

        QuickScene scene;
        QVERIFY2(scene.loadText(kChooserScene), qPrintable(scene.errors()));
        QObject *chooser = scene.root()->property("chooser").value<QObject *>();
        const auto [dialog, name] = openChooser(chooser);
        QVERIFY2(name, "the chooser shows no file dialog with a name field");
        QVERIFY2(name->text().isEmpty(), qPrintable(name->text()));

        // The list opens once the folder is read, as the person types on.
        QTest::keyClicks(name, folder.path() + QStringLiteral("/pic"));
        QVERIFY2(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000),
                 "no completion list while typing");
        QTest::keyClicks(name, QStringLiteral("ture.png"));
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(scene.root()->property("acceptedCount").toInt(), 1);
        QVERIFY(!dialog->isVisible());
        // A listing that comes in late opens no list of a dialog that is gone.
        QTest::qWait(300);
        QWidget *left = QApplication::activePopupWidget();
        QVERIFY2(left == nullptr, left ? left->metaObject()->className() : "");

        QQuickItem *compress = scene.item(QStringLiteral("compress"));
        QVERIFY(scene.click(compress));
        QTRY_VERIFY(compress->property("checked").toBool());
    }

    // A second choice, as the chat makes it after a path was typed into the first: the name
    // field is empty again and the dialog shows the folder it was given, the one the chat kept.
    void aSecondChoiceStartsEmptyInTheFolderItWasGiven()
    {
        const auto guard = std::make_unique<CompletionListGuard>(qApp);
        const auto reset = std::make_unique<ChooserNameReset>(qApp);
        QTemporaryDir first;
        QTemporaryDir kept;
        QVERIFY(first.isValid() && kept.isValid());
        QFile file(first.filePath(QStringLiteral("picture.png")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("bytes") == 5);
        file.close();

        QuickScene scene;
        QVERIFY2(scene.loadText(kChooserScene), qPrintable(scene.errors()));
        QObject *chooser = scene.root()->property("chooser").value<QObject *>();
        const auto [dialog, name] = openChooser(chooser);
        QVERIFY2(name, "the chooser shows no file dialog with a name field");
        QTest::keyClicks(name, file.fileName());
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(scene.root()->property("acceptedCount").toInt(), 1);
        QTRY_VERIFY(!dialog->isVisible());

        QVERIFY(chooser->setProperty("startFolder", QUrl::fromLocalFile(kept.path())));
        QVERIFY(QMetaObject::invokeMethod(chooser, "openDialog"));
        QCOMPARE(shownFileDialog(), dialog);
        QVERIFY2(name->text().isEmpty(), qPrintable(name->text()));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(kept.path()).canonicalPath());
        QCOMPARE(chooser->property("folder").toUrl(), QUrl::fromLocalFile(kept.path()));
        dialog->reject();
    }
};

ZORBEL_TEST(TstFileChooserClosing)
#include "tst_file_chooser_closing.moc"
