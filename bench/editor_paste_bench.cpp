// A megabyte of colour emoji pasted into a text area as the message editor's (plain text, wrapped,
// in a flickable, the theme's faces with the colour emoji face behind them, the editor's text
// document extension attached): from the paste key to the next frame the window shows, and the
// part of it spent in the paste itself (the document's layout). Run by hand under Xvfb, on two
// cores as the figure is quoted:
//
//   DISPLAY=:41 taskset -c 2,3 build/bench/editor_paste_bench [runs] [emoji]   (5, 262144: 1 MiB of UTF-8)

#include "bench_timing.h"
#include "bench_waits.h"
#include "qmlhost/qml_text_document_extension.h"
#include "qmlhost/ui_service_qml.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kTargetMs = 500;

const char kEditorQml[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import BenchEditor 1.0
Item {
    width: 800; height: 300
    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: textArea.implicitHeight
        clip: true
        TextArea.flickable: TextArea {
            id: textArea
            objectName: "textArea"
            focus: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: 14
            TextDocumentExtension { target: textArea }
        }
    }
}
)";

// Six faces of the colour emoji font in turn, each two UTF-16 units and four bytes of UTF-8.
QString emojiText(int count)
{
    const char32_t faces[] = {0x1F600, 0x1F44D, 0x1F389, 0x1F602, 0x1F525, 0x1F60D};
    QString text;
    text.reserve(count * 2);
    for (int i = 0; i < count; ++i)
        text += QString::fromUcs4(&faces[i % 6], 1);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 262144;
    UiService_QML::loadFonts();
    qmlRegisterType<QmlTextDocumentExtension>("BenchEditor", 1, 0, "TextDocumentExtension");
    QGuiApplication::clipboard()->setText(emojiText(count));

    QTemporaryDir folder;
    const QString editor = folder.filePath(QStringLiteral("Editor.qml"));
    QFile file(editor);
    if (!file.open(QIODevice::WriteOnly) || file.write(kEditorQml) < 0)
        return 1;
    file.close();

    std::vector<double> frames;
    std::vector<double> pastes;
    for (int run = 0; run < runs; ++run) {
        QQuickView view;
        int swapped = 0;
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++swapped; });
        view.setSource(QUrl::fromLocalFile(editor));
        auto *textArea
            = view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(QStringLiteral("textArea")) : nullptr;
        if (!textArea) {
            std::fprintf(stderr, "the editor did not load\n");
            return 1;
        }
        view.show();
        if (!runUntil([&] { return swapped > 0; }, 10000))
            return 1;
        textArea->forceActiveFocus();

        const int before = swapped;
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        QCoreApplication::sendEvent(&view, &press);
        QCoreApplication::sendEvent(&view, &release);
        pastes.push_back(millisecondsSince(start));
        if (!runUntil([&] { return swapped > before; }, 300000)) {
            std::fprintf(stderr, "no frame came after the paste\n");
            return 1;
        }
        frames.push_back(millisecondsSince(start));
        if (textArea->property("length").toInt() != count * 2) {
            std::fprintf(stderr, "the editor holds %d units of %d\n", textArea->property("length").toInt(), count * 2);
            return 1;
        }
    }
    std::printf("%d emoji (%d UTF-16 units) pasted, %d runs\n", count, count * 2, runs);
    printFigures("paste key to the paste's end (document layout)", figuresOf(pastes));
    printFigures("paste key to the next frame", figuresOf(frames));
    std::printf("target: next frame within %.0f ms\n", kTargetMs);
    return 0;
}
