import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.common 1.0
import com.desktop.testing 1.0

// A message's text drawn from its entities: links are real anchors and clicks are only passed out;
// entities that do not fit the text leave it readable.
Item {
    id: root
    width: 400
    height: 200

    Component {
        id: textComponent
        MessageText { width: 300 }
    }

    TestCase {
        name: "MessageText"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
        }

        function test_linksComeFromTheEntities() {
            var entities = '{"version":1,"entities":[{"type":"TextUrl","begin":4,"end":8,"url":"javascript:alert(1)"},'
                    + '{"type":"Bold","begin":0,"end":3},{"type":"Italic","begin":2,"end":900}]}'
            var view = createTemporaryObject(textComponent, root, {"messageText": "see docs", "textEntitiesData": entities})
            compare(view.getText(0, view.length), "see docs")
            var rect = view.positionToRectangle(6)
            compare(view.linkAt(rect.x + 1, rect.y + rect.height / 2), "javascript:alert(1)")
            var plain = view.positionToRectangle(1)
            compare(view.linkAt(plain.x + 1, plain.y + plain.height / 2), "")
            var clicked = []
            view.linkClicked.connect(function(link) { clicked.push(link) })
            mouseClick(view, rect.x + 1, rect.y + rect.height / 2)
            compare(clicked, ["javascript:alert(1)"])
        }

        function test_textChangesReload() {
            var view = createTemporaryObject(textComponent, root, {"messageText": "one"})
            view.messageText = "two words"
            compare(view.getText(0, view.length), "two words")
            view.selectAll()
            verify(view.isInsideSelection(2, 2))
            view.deselect()
            verify(!view.isInsideSelection(2, 2))
        }
    }
}
