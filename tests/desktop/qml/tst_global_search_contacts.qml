import QtQuick 2.12
import QtTest 1.2
import com.desktop.testing 1.0

// The list of contacts a server search found: its header, plain-text rows and the information
// button that names the row's contact.
Item {
    id: root
    width: 400
    height: 400

    ListModel {
        id: found
        ListElement { contactId: 41; contactName: "<i>Ann</i>"; contactCredentials: "ann@host"; contactAvatarUrl: "" }
        ListElement { contactId: 42; contactName: "Bo"; contactCredentials: "+100"; contactAvatarUrl: "" }
    }

    Component {
        id: viewComponent
        Loader {
            width: root.width
            source: "qrc:/qml/ContactsPanel/GlobalSearchContactListView.qml"
            onLoaded: item.model = found
        }
    }

    SignalSpy { id: infoSpy; signalName: "contactInfoClicked" }

    TestCase {
        name: "GlobalSearchContacts"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
        }

        function itemsNamed(under, objectName) {
            var found = []
            var items = [under]
            while (items.length > 0) {
                var item = items.shift()
                if (item.objectName === objectName && item.visible)
                    found.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    items.push(item.children[i])
            }
            return found
        }

        function test_rowsAndTheirInformation_data() {
            return [{"tag": "with the header", "headerShown": true, "titles": 1},
                    {"tag": "without it", "headerShown": false, "titles": 0}]
        }

        function test_rowsAndTheirInformation(data) {
            var loader = createTemporaryObject(viewComponent, root)
            tryVerify(function() { return loader.status === Loader.Ready })
            var view = loader.item
            view.headerShown = data.headerShown
            infoSpy.target = view
            infoSpy.clear()
            tryVerify(function() { return itemsNamed(view, "globalSearchContactListView.row").length === 2 })
            var titles = itemsNamed(view, "globalSearchContactListView.title")
            compare(titles.length, data.titles)
            if (data.titles)
                compare(titles[0].text, "Global search")
            var names = itemsNamed(view, "entry.title")
            compare(names[0].text, "<i>Ann</i>")
            compare(names[0].textFormat, Text.PlainText)
            var buttons = itemsNamed(view, "globalSearchContactListView.info")
            compare(buttons.length, 2)
            mouseClick(buttons[1])
            compare(infoSpy.count, 1)
            compare(Number(infoSpy.signalArguments[0][0]), 42)
        }
    }
}
