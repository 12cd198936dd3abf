import QtQuick

// Shows the router's page stack: every page stays alive (its screen state kept) and only the top one is
// visible. A page receives its parameters in `routeParams` when it declares that property.
Item {
    id: view
    required property var router

    Repeater {
        id: pages
        model: view.router ? view.router.pages : null

        delegate: Loader {
            id: page
            required property int index
            required property string component
            required property var params
            required property string pageKey

            width: view.width
            height: view.height
            visible: index === pages.count - 1
            enabled: visible
            source: component.length > 0 ? Qt.resolvedUrl(component + ".qml") : ""

            onLoaded: {
                if (item.routeParams !== undefined)
                    item.routeParams = page.params
            }
            onParamsChanged: {
                if (item && item.routeParams !== undefined)
                    item.routeParams = page.params
            }
        }
    }
}
