import QtQuick 2.12
import QtQuick.Layouts 1.12 as Layouts

// A column with no spacing of its own.
Layouts.ColumnLayout {
    spacing: 0
}
