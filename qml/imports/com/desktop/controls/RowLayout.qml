import QtQuick 2.12
import QtQuick.Layouts 1.12 as Layouts

// A row with no spacing of its own.
Layouts.RowLayout {
    spacing: 0
}
