import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// Pages stacked without a push-enter transition.
T.StackView {
    pushEnter: null
}
