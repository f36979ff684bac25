import QtQuick 2.12
import QtTest 1.2
import com.desktop.controls 1.0

// The adaptive margins grow by a sixth of the room beyond the minimum size, at most largePadding.
Item {
    QtObject {
        id: target
        property int extraLargeAdaptiveHorizontalMargin: 0
        property int extraLargeAdaptiveVerticalMargin: 0
    }

    AdaptiveMarginUpdater {
        id: updater
        target: target
    }

    TestCase {
        name: "AdaptiveMarginUpdater"

        function test_additionByWidth_data() {
            return [
                { tag: "at the minimum", width: 800, addition: 0 },
                { tag: "below the minimum", width: 640, addition: 0 },
                { tag: "a sixth of 100", width: 900, addition: 17 },
                { tag: "a sixth of 200 capped", width: 1000, addition: 20 },
                { tag: "wide", width: 1600, addition: 20 }
            ]
        }

        function test_additionByWidth(data) {
            updater.enabled = true
            updater.availableSize = Qt.size(data.width, 768)
            compare(updater.horizontalAddition, data.addition)
            tryCompare(target, "extraLargeAdaptiveHorizontalMargin", Style.largePadding + data.addition)
        }

        function test_disabledWritesLargePadding() {
            updater.availableSize = Qt.size(1600, 900)
            updater.enabled = false
            tryCompare(target, "extraLargeAdaptiveHorizontalMargin", Style.largePadding)
            tryCompare(target, "extraLargeAdaptiveVerticalMargin", Style.largePadding)
            updater.enabled = true
            tryCompare(target, "extraLargeAdaptiveVerticalMargin", Style.largePadding + 20)
        }
    }
}
