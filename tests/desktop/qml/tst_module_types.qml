import QtQuick 2.12
import QtTest 1.2
import com.desktop.testing 1.0

// Every type of the three QML-written modules, as their qmldir files name them, makes an object
// without an error, on the theme catalogue as the program has it.
Item {
    id: root
    width: 600
    height: 400

    TestCase {
        name: "ModuleTypes"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
        }

        function typesOf(module) {
            var request = new XMLHttpRequest()
            request.open("GET", "qrc:/qml/imports/com/desktop/" + module + "/qmldir", false)
            request.send()
            var types = []
            var lines = request.responseText.split("\n")
            for (var i = 0; i < lines.length; ++i) {
                var words = lines[i].trim().split(/\s+/)
                if (words.length === 3 && words[0] !== "module")
                    types.push(words[0])
            }
            return types
        }

        function test_everyTypeMakesAnObject_data() {
            var rows = []
            for (var module of ["controls", "common", "target"]) {
                for (var type of typesOf(module))
                    rows.push({ tag: module + "." + type, module: module, type: type })
            }
            verify(rows.length > 60)
            return rows
        }

        function test_everyTypeMakesAnObject(data) {
            var object = Qt.createQmlObject("import QtQuick 2.12\nimport com.desktop." + data.module
                                            + " 1.0\nItem { property var made: " + data.type + " }", root)
            if (data.type === "Style" || data.type === "DialogStack" || data.type === "Theme"
                    || data.type === "CustomImages" || data.type === "CustomTexts") {
                verify(object.made !== null && object.made !== undefined)
            }
            object.destroy()
            if (["Style", "DialogStack", "Theme", "CustomImages", "CustomTexts"].indexOf(data.type) >= 0)
                return
            var made = Qt.createQmlObject("import QtQuick 2.12\nimport com.desktop." + data.module
                                          + " 1.0\n" + data.type + " {}", root)
            verify(made !== null)
            made.destroy()
        }
    }
}
