import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The policy hint under the sign-up pages; the link service opens the policy in the browser.
NormalText {
    objectName: "registration.policyHint"
    readonly property string policyLink: (typeof AppLinkService !== "undefined" && AppLinkService
                                          && AppLinkService.policyLink) || ""
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignHCenter
    text: qsTr("By registering, you agree that you accepted our") + " <a href=\"" + policyLink + "\">"
          + qsTr("Privacy Policy") + "</a>"
    onLinkActivated: if (typeof AppLinkService !== "undefined" && AppLinkService) AppLinkService.openLink(link)
}
