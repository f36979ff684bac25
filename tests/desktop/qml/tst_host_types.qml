import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0

// The QML host's types as QML reaches them without the QML service: the proxy model over a QML
// model, the navigation enum, the style sheet that stays empty while there is no template, and the
// theme catalogue that is not there.
Item {
    ListModel {
        id: fruits
        ListElement { name: "pear" }
        ListElement { name: "apple" }
        ListElement { name: "fig" }
    }

    SortFilterProxyModel {
        id: proxy
        sourceModel: fruits
    }

    QtObject {
        id: style
        property int viewVerticalPadding: 8
        property string mainTextColor: "#020202"
        property string font: "Lato"
    }

    TestCase {
        name: "HostTypes"

        function test_proxyFollowsItsSource() {
            compare(proxy.rowCount(), 3)
            fruits.append({ name: "plum" })
            compare(proxy.rowCount(), 4)
            fruits.clear()
            compare(proxy.rowCount(), 0)
        }

        function test_navigationEnum() {
            compare(Navigation.Splash, 0)
            compare(Navigation.MainWindow, 7)
            compare(Navigation.Update, 8)
        }

        function test_styleSheetWithoutTemplate() {
            compare(CssUtils.css, "")
            CssUtils.setupProperties(style)
            compare(CssUtils.css, "")
        }

        function test_noCatalogueWithoutTheService() {
            compare(Design.theme, undefined)
        }
    }
}
