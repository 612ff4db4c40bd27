import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Common
import Velmora.Community
import Velmora.L10n

// An administrator's new notice to every user. The texts stay in the dialog until the service
// has accepted them: a failed publish leaves the dialog open with what was typed.
AppDialog {
    id: dialog

    required property NoticesPageState pageState
    property bool tried: false
    // What the two fields hold.
    property string titleText
    property string contentText
    // Through the instance: a static of a creatable type is not reachable by its type name.
    readonly property bool valid: !!dialog.pageState
                                  && dialog.pageState.isValidNotice(dialog.titleText, dialog.contentText)

    // Drawn over the window, where neither the app's direction nor its theme reaches: the page
    // passes its direction, the theme is set here.
    property bool rightToLeft: false

    objectName: "notice-compose-dialog"
    title: L10n.newNotice
    icon: Icons.bullhorn
    pageMirrored: dialog.rightToLeft
    width: Math.min(480, parent ? parent.width - 48 : 480)
    closePolicy: Popup.CloseOnEscape
    onClosed: dialog.destroy()

    Connections {
        target: dialog.pageState
        function onPublished(ok) {
            if (ok)
                dialog.close()
        }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: dialog.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 8
        AppTextField {
            objectName: "notice-compose-title"
            Layout.fillWidth: true
            placeholderText: L10n.titleLabel
            Accessible.name: L10n.titleLabel
            maximumLength: 100
            horizontalAlignment: TextInput.AlignLeft
            enabled: !dialog.pageState.isPublishing
            onTextChanged: dialog.titleText = text
            // The title takes the focus when the dialog opens; Return moves on to the message.
            focus: true
            Keys.onReturnPressed: nextItemInFocusChain().forceActiveFocus()
        }
        Text {
            Layout.alignment: Qt.AlignRight
            text: dialog.titleText.length + "/100"
            textFormat: Text.PlainText
            color: Theme.withAlpha(Theme.onSurface, 0.5)
            font.pixelSize: Sizes.font11
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            // The box frames the scroll view, which has the focus while its field has it.
            background: FieldBox { control: parent }
            enabled: !dialog.pageState.isPublishing
            MultiLineField {
                objectName: "notice-compose-content"
                // The box is the scroll view's: the area draws no underline of its own.
                background: null
                leftPadding: Sizes.space14
                rightPadding: Sizes.space14
                topPadding: Sizes.space12
                bottomPadding: Sizes.space12
                color: Theme.onSurface
                placeholderTextColor: Theme.withAlpha(Theme.onSurface, 0.45)
                font.pixelSize: Sizes.font15
                placeholderText: L10n.messageContentLabel
                Accessible.name: L10n.messageContentLabel
                maximumLength: 5000
                onTextChanged: dialog.contentText = text
            }
        }
        Text {
            objectName: "notice-compose-error"
            Layout.fillWidth: true
            visible: dialog.tried && !dialog.valid
            text: L10n.titleAndMessageLength
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: Sizes.font12
        }
    }

    buttons: [
        DialogButton {
            objectName: "notice-compose-cancel"
            text: L10n.cancel
            enabled: !dialog.pageState.isPublishing
            onClicked: dialog.close()
        },
        DialogButton {
            objectName: "notice-compose-submit"
            filled: true
            text: L10n.sendToAllUsers
            enabled: !dialog.pageState.isPublishing
            onClicked: {
                dialog.tried = true
                if (dialog.valid)
                    dialog.pageState.publish(dialog.titleText, dialog.contentText)
            }
        }
    ]
}
