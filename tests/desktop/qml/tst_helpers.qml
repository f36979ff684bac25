import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0

// The helpers as QML reaches them through their rows: three per-engine singletons and two
// creatable types, with the default arguments QML leaves out.
Item {
    TextMetrics {
        id: metrics
        text: "Hello"
    }

    InputValidator {
        id: validator
        format: InputValidator.PhoneNumber
    }

    TestCase {
        name: "Helpers"

        function test_appUtils() {
            compare(AppUtils.getContentFileType("x.torrent"), "t..t")
            compare(AppUtils.getFileThumnainColorIndex("JPG"), AppUtils.Image)
            compare(AppUtils.getRandomIndex("abc", 8), 1)
            compare(AppUtils.invalidId.toString(), "0")
            compare(AppUtils.getUrlQueryItem("app://chat/5?srphm_msg_id=9", "srphm_msg_id"), "9")
            compare(AppUtils.toInt64("9007199254740993").toString(), "9007199254740993")
            // No application root in this engine: no container to measure.
            compare(AppUtils.getContainerSize().toString(), "0")
        }

        function test_formatUtils() {
            compare(FormatUtils.formatUnreadMessageCount(1000), "1K")
            compare(FormatUtils.formatFileSize(0), "0 B")
            compare(FormatUtils.getInitialLetters("green apple"), "GA")
            compare(FormatUtils.timeUpdater, 0)
        }

        function test_ioUtils() {
            compare(IoUtils.getFileExtension("a.b.c"), "c")
            compare(IoUtils.escapeFileName("../x"), ".._x")
        }

        function test_textMetrics() {
            verify(metrics.advanceWidth > 0)
            compare(metrics.lastLineAdvanceWidth, metrics.advanceWidth + 4)
            compare(metrics.getWords(1000, "a  b"), "")
            compare(metrics.getWords(1000, "a  b", 1), "a b")
            compare(metrics.getWords(1000, "a  b", 1, 0), "a b")
        }

        function test_inputValidator() {
            compare(validator.result, InputValidator.TooShort)
            validator.inputText = "+12345678"
            compare(validator.result, InputValidator.Ok)
        }
    }
}
