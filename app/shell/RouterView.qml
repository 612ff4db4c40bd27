import QtQuick
import QtQuick.Controls.Material
import Velmora.Common
import Velmora.Shell

// The router's pages in one StackView. Every change of the router arrives as one operation:
// reset (a new stack of one page; "back" when it uncovers a tab), push, pop, tab (the shell stays, its tab page changes) and
// flags (the same tab at a new location). Fades and slides last 300 ms; the shell's tabs change
// at once.
StackView {
    id: view

    // The transition of the operation being run: "none", "fade" or "slide".
    property string kind: "none"
    readonly property string shellUrl: "qrc:/qt/qml/Velmora/Shell/ShellPage.qml"
    readonly property int duration: 300

    // The shell page at the bottom of the stack, or null (read when needed: get() is not a
    // property a binding could follow).
    function shellPage() {
        const bottom = view.depth > 0 ? view.get(0, StackView.DontLoad) : null
        return bottom && bottom.objectName === "shell-page" ? bottom : null
    }

    function operationFor(kind) {
        return kind === "none" ? StackView.Immediate : StackView.Transition
    }

    // The shell is loaded the first time a tab is opened, not with the landing page.
    function componentFor(page) {
        return AppRouter.pageComponent(page.inShell ? view.shellUrl : page.url, view)
    }

    function propertiesFor(page, component) {
        return page.inShell ? { routedPage: page } : AppRouter.pageProperties(page, component)
    }

    function apply(op) {
        view.kind = op.transition
        const page = op.page
        switch (op.op) {
        case "reset": {
            const component = componentFor(page)
            if (view.depth === 0)
                view.push(component, propertiesFor(page, component), StackView.Immediate)
            else if (op.back && op.transition !== "none")
                // Back from a page that stood alone: it leaves as a popped page does.
                view.replace(null, component, propertiesFor(page, component),
                             StackView.PopTransition)
            else
                view.replace(null, component, propertiesFor(page, component),
                             operationFor(op.transition))
            break
        }
        case "push": {
            const component = componentFor(page)
            view.push(component, propertiesFor(page, component), operationFor(op.transition))
            break
        }
        case "pop":
            view.pop(operationFor(op.transition))
            break
        case "tab":
        case "flags":
            if (op.popAbove > 0 && view.depth > 1)
                view.pop(view.get(0), operationFor(op.transition))
            const shell = view.shellPage()
            if (shell) {
                if (op.op === "tab")
                    shell.showTab(page)
                else
                    shell.applyFlags(page)
            }
            break
        }
    }

    objectName: "router-view"
    focus: true

    Connections {
        target: AppRouter
        function onOperation(op) { view.apply(op) }
    }

    Component.onCompleted: {
        // Pages the router already holds when the view appears (the first location), unless
        // its operation has reached the view already.
        if (view.depth > 0)
            return
        for (let i = 0; i < AppRouter.depth; ++i) {
            const page = AppRouter.entryAt(i)
            const component = componentFor(page)
            view.push(component, propertiesFor(page, component), StackView.Immediate)
        }
    }

    // Fade: opacity 0 -> 1 on the way in, back to 0 on the way out.
    // Slide: in from the right over one page width, cubic (0.42, 0, 0.58, 1); out the same way.
    pushEnter: Transition {
        NumberAnimation {
            property: view.kind === "slide" ? "x" : "opacity"
            from: view.kind === "slide" ? view.width : 0
            to: view.kind === "slide" ? 0 : 1
            duration: view.kind === "none" ? 0 : view.duration
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }
    pushExit: Transition {
        PauseAnimation { duration: view.kind === "none" ? 0 : view.duration }
    }
    popEnter: Transition {
        PauseAnimation { duration: 0 }
    }
    popExit: Transition {
        NumberAnimation {
            property: view.kind === "slide" ? "x" : "opacity"
            from: view.kind === "slide" ? 0 : 1
            to: view.kind === "slide" ? view.width : 0
            duration: view.kind === "none" ? 0 : view.duration
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }
    replaceEnter: Transition {
        NumberAnimation {
            property: view.kind === "slide" ? "x" : "opacity"
            from: view.kind === "slide" ? view.width : 0
            to: view.kind === "slide" ? 0 : 1
            duration: view.kind === "none" ? 0 : view.duration
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }
    replaceExit: Transition {
        PauseAnimation { duration: view.kind === "none" ? 0 : view.duration }
    }
}
