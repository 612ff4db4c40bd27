import QtQuick
import Velmora.Common
import Velmora.Dashboard

// The picture inside the connect card: the pose of the present visual state over the card's
// scene. A new state brings its pose in (fading and growing from 94 %) while the old one leaves.
Item {
    id: root

    property string visualState: "disconnected"
    property color accent: Theme.brandDeep
    property string entering: visualState
    property string leaving: ""
    // Room kept free below the pose (for the caption pill in front of it).
    property real footInset: 30
    // Set once the visual is made: the poses of the other states are decoded then.
    property bool preloading: false

    readonly property real areaWidth: width - 24
    readonly property real areaHeight: height - 7 - footInset
    readonly property int decodeWidth: DashboardRules.poseCacheWidth(
                                           areaWidth, areaHeight,
                                           Window.window ? Screen.devicePixelRatio : 1)

    Component.onCompleted: preloading = true

    onVisualStateChanged: {
        if (visualState === entering)
            return
        leaving = entering
        entering = visualState
        leaveAnimation.restart()
        enterAnimation.restart()
    }

    component Pose: Item {
        id: pose
        property string poseState
        property real progress: 1
        property real decodeWidth
        property color accent
        objectName: poseState.length > 0 ? "connection-pose-" + poseState : ""
        x: 12
        y: 7
        visible: poseState.length > 0 && progress > 0
        opacity: Math.max(0, Math.min(1, progress))
        scale: 0.94 + 0.06 * progress

        Image {
            id: image
            anchors.fill: parent
            source: pose.poseState.length > 0
                    ? AppAssets.url("velmora/pose_" + pose.poseState + ".svg") : ""
            fillMode: Image.PreserveAspectFit
            smooth: true
            // Decoded at about the size it is drawn: mip levels would add nothing to the picture,
            // and building them held the first frame that shows each state's pose.
            mipmap: false
            asynchronous: false
            sourceSize.width: pose.decodeWidth > 0 ? pose.decodeWidth : undefined
        }
        AppIcon {
            objectName: "connection-pose-fallback"
            anchors.centerIn: parent
            visible: image.status === Image.Error || image.status === Image.Null
            glyph: pose.poseState === "connected" ? Icons.circleCheck : Icons.shieldHalved
            size: ScreenMetrics.metrics.scaledIconSize(76)
            color: pose.accent
        }
    }

    // Every state's pose, decoded off the GUI thread and kept in the picture cache, so that a
    // new state's pose is there when it comes in instead of being decoded while the frame that
    // shows the change waits. They start once the visual is made: the pose shown first is
    // decoded as the page is made, so that the page's first frame shows it.
    component PosePreload: Image {
        property string poseState
        property real decodeWidth
        property bool active
        visible: false
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        source: active ? AppAssets.url("velmora/pose_" + poseState + ".svg") : ""
        sourceSize.width: decodeWidth > 0 ? decodeWidth : undefined
    }
    PosePreload { poseState: "disconnected"; decodeWidth: root.decodeWidth; active: root.preloading }
    PosePreload { poseState: "connecting"; decodeWidth: root.decodeWidth; active: root.preloading }
    PosePreload { poseState: "connected"; decodeWidth: root.decodeWidth; active: root.preloading }
    PosePreload { poseState: "disconnecting"; decodeWidth: root.decodeWidth; active: root.preloading }

    Pose {
        id: leavingPose
        poseState: root.leaving
        width: root.areaWidth
        height: root.areaHeight
        decodeWidth: root.decodeWidth
        accent: root.accent
        progress: 0
    }
    Pose {
        id: enteringPose
        poseState: root.entering
        width: root.areaWidth
        height: root.areaHeight
        decodeWidth: root.decodeWidth
        accent: root.accent
    }

    NumberAnimation {
        id: enterAnimation
        target: enteringPose
        property: "progress"
        from: 0
        to: 1
        duration: 480
        easing.type: Easing.OutBack
    }
    NumberAnimation {
        id: leaveAnimation
        target: leavingPose
        property: "progress"
        from: 1
        to: 0
        duration: 340
        easing.type: Easing.InCubic
    }
}
