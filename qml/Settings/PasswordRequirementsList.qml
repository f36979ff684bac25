import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The four rules a new password must meet, each shown as met or not once something is typed;
// before that they are only listed.
ColumnLayout {
    id: list

    property string password
    // The rows' objectNames are this followed by the rule's index.
    property string rowPrefix: "passwordRequirements.requirement"

    InputValidator { id: rules }

    readonly property var requirements: [
        { text: qsTr("6-32 characters"), met: password.length >= 6 && password.length <= 32 },
        { text: qsTr("At least one uppercase letter"), met: rules.containsExpression(password, "[\\p{Lu}]") },
        { text: qsTr("At least one lowercase letter"), met: rules.containsExpression(password, "[\\p{Ll}]") },
        { text: qsTr("At least one digit or a special character"),
          met: rules.containsExpression(password, "[^\\p{L}]") }
    ]
    readonly property bool acceptable: requirements.every(function(rule) { return rule.met })

    spacing: Style.extraSmallPadding

    NormalText {
        text: qsTr("The password requirements:")
    }
    Repeater {
        model: list.requirements
        ValidationIndicator {
            objectName: list.rowPrefix + index
            acceptable: modelData.met
            neutral: list.password === ""
            text: modelData.text
        }
    }
}
