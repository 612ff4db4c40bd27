import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n

// One field of the sign-in and registration forms: a rounded card with a leading icon, the text
// field and, for a password, the eye that shows or hides it; the field's message under it.
// `text` follows the owner's state; each edit is reported with `edited` and the owner decides
// what the field holds (`filter`, when set, shapes the typed text first).
Column {
    id: root

    property string label
    property string hint
    property iconGlyph icon
    property string text
    property string error
    property bool secret: false
    property bool hidden: true
    property int maximumLength: 32767
    property int inputMethodHints: Qt.ImhNone
    property var filter: null
    property string inputName: objectName + "_input"
    readonly property alias input: field

    signal edited(string text)
    signal toggleHidden()
    signal accepted()

    spacing: Sizes.space6

    Item {
        width: root.width
        height: card.height

    SoftShadow {
        target: card
        colour: Theme.withAlpha(Theme.shadowSoft, Theme.dark ? 0.18 : 0.05)
        offsetY: Sizes.space2
        blur: Sizes.space8
        radius: card.radius
    }

    Rectangle {
        id: card
        width: root.width
        height: ScreenMetrics.metrics.scaledSize(56)
        radius: 12
        color: Theme.withAlpha(Theme.surface, Theme.dark ? 0.6 : 0.9)
        border.width: field.activeFocus ? 1.5 : 1
        border.color: root.error.length > 0 ? Theme.error
                      : field.activeFocus ? Theme.primary
                      : Theme.withAlpha(Theme.outline, 0.2)

        AppIcon {
            id: lead
            anchors.left: parent.left
            anchors.leftMargin: Sizes.space16
            anchors.verticalCenter: parent.verticalCenter
            glyph: root.icon
            size: Sizes.icon18
            color: Theme.withAlpha(Theme.primary, 0.8)
        }

        TextField {
            id: field
            objectName: root.inputName
            anchors.left: lead.right
            anchors.leftMargin: Sizes.space12
            anchors.right: eye.visible ? eye.left : parent.right
            anchors.rightMargin: ScreenMetrics.metrics.scaledSize(eye.visible ? 4 : 16)
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            background: null
            leftPadding: 0
            rightPadding: 0
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            placeholderText: root.label
            placeholderTextColor: Theme.withAlpha(Theme.onSurface, 0.5)
            color: Theme.onSurface
            font.pixelSize: Sizes.font15
            text: root.text
            maximumLength: root.maximumLength
            echoMode: root.secret && root.hidden ? TextInput.Password : TextInput.Normal
            inputMethodHints: root.secret
                              ? (Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                 | Qt.ImhNoAutoUppercase)
                              : root.inputMethodHints
            selectByMouse: true
            Accessible.name: root.label
            // Qt 6.4 reads no name at all from an item flagged as a password edit (so that a
            // name can never carry the typed secret), which leaves a password field unnamed.
            // The flag is cleared again whenever the field sets it: the name is the label, and
            // a screen reader still learns that the field is a password from its echo mode.
            Accessible.onPasswordEditChanged: if (Accessible.passwordEdit) Accessible.passwordEdit = false
            onTextEdited: {
                let t = text
                if (root.filter) {
                    const shaped = root.filter(t)
                    if (shaped !== t) {
                        const pos = Math.max(0, cursorPosition - (t.length - shaped.length))
                        text = shaped
                        cursorPosition = Math.min(pos, shaped.length)
                        t = shaped
                    }
                }
                root.edited(t)
                text = Qt.binding(() => root.text)
            }
            onAccepted: root.accepted()
        }

        Item {
            id: eye
            objectName: root.objectName + "_toggle"
            visible: root.secret
            width: ScreenMetrics.metrics.scaledSize(44)
            height: parent.height
            anchors.right: parent.right
            anchors.rightMargin: Sizes.space4
            activeFocusOnTab: visible
            // A toggle named for what it does next; its state is whether the text shows.
            Accessible.role: Accessible.Button
            Accessible.name: root.hidden ? L10n.showPassword : L10n.hidePassword
            Accessible.checkable: true
            Accessible.checked: !root.hidden
            Accessible.onPressAction: root.toggleHidden()
            Accessible.onToggleAction: root.toggleHidden()
            Keys.onSpacePressed: root.toggleHidden()
            Keys.onReturnPressed: root.toggleHidden()
            Keys.onEnterPressed: root.toggleHidden()

            AppIcon {
                anchors.centerIn: parent
                // An eye while the text is hidden, a crossed-out eye while it shows.
                glyph: root.hidden ? Icons.eye : Icons.eyeSlash
                size: Sizes.icon20
                color: eye.activeFocus ? Theme.primary : Theme.withAlpha(Theme.onSurface, 0.6)
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.toggleHidden()
            }
            FocusRing {
                inside: true
                controlRadius: 12
            }
        }
    }
    }

    Text {
        objectName: root.objectName + "_hint"
        visible: root.hint.length > 0 && root.error.length === 0
        width: root.width
        leftPadding: Sizes.space16
        rightPadding: Sizes.space16
        text: root.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.withAlpha(Theme.onSurface, 0.6)
        font.pixelSize: Sizes.font12
    }

    Text {
        objectName: root.objectName + "_error"
        visible: root.error.length > 0
        width: root.width
        leftPadding: Sizes.space16
        rightPadding: Sizes.space16
        text: root.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.error
        font.pixelSize: Sizes.font12
    }
}
