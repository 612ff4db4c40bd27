import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.L10n
import Velmora.Shell

// The root view: the router's pages in one StackView, the message bar over them and the
// session-expired prompt. Right-to-left languages mirror everything below it.
Item {
    id: root

    required property AppRootState state

    objectName: "app-root"
    anchors.fill: parent
    LayoutMirroring.enabled: state.rightToLeft
    LayoutMirroring.childrenInherit: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary

    Component.onCompleted: state.setUp(root)

    // What pages show of other screens, made once the first page is on screen.
    Loader {
        id: parts
        active: false
        asynchronous: true
        source: "qrc:/qt/qml/Velmora/Shell/AppRootParts.qml"
    }
    Connections {
        target: root.state
        function onFirstFrameDrawn() { parts.active = true }
    }

    // Every scrolling page and sheet shows the control that the keyboard focus moves to.
    FocusScroller {
        margin: ScreenMetrics.metrics.scaledSize(16)
    }

    Item {
        id: content
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            color: Theme.scaffoldBackground
        }

        RouterView {
            id: router
            anchors.fill: parent
        }
    }

    // A theme switch re-renders every page at once; a picture of the old look over them fades
    // out so that the change reads as one movement.
    Image {
        id: themeFade

        property var grab: null

        objectName: "theme-fade"
        anchors.fill: parent
        visible: false
        cache: false

        NumberAnimation {
            id: themeFadeOut
            target: themeFade
            property: "opacity"
            from: 1
            to: 0
            duration: 200
            onFinished: {
                themeFade.visible = false
                themeFade.source = ""
                themeFade.grab = null
            }
        }
    }
    Connections {
        target: root.state
        function onThemeFadeRequested() {
            const started = content.grabToImage(result => {
                if (!root.state.applyPendingTheme())
                    return
                themeFade.grab = result
                themeFade.source = result.url
                themeFade.opacity = 1
                themeFade.visible = true
                themeFadeOut.restart()
            })
            if (!started)
                root.state.applyPendingTheme()
        }
    }

    // Loaded and made the first time a prompt is needed, not with the first frame.
    Loader {
        id: prompt
        active: false
        source: "qrc:/qt/qml/Velmora/Shell/SessionExpiredPrompt.qml"
        onLoaded: prompt.item.rightToLeft = Qt.binding(() => root.state.rightToLeft)
    }
    Connections {
        target: prompt.item
        function onClosedWith(action) { root.state.sessionPromptClosed(action) }
    }

    Connections {
        target: root.state
        function onSessionPromptRequested(showSecondary) {
            prompt.active = true
            prompt.item.showSecondary = showSecondary
            prompt.item.open()
        }
    }

    MessageBarHost {
        // Over the shell, messages keep its tab bar free.
        bottomInset: router.currentItem && router.currentItem.objectName === "shell-page"
                     ? (router.currentItem as ShellPage).tabBarHeight : 0
    }
}
