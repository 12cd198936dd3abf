import QtQuick
import TarvoApp

// One landing section revealed on scroll: until RevealOnScroll lets it appear it is transparent, lowered
// by 4 % of its height and takes no input; then it fades in and rises over 420 ms.
//   LandingReveal { delay: 80; LandingPhilosophySection { ... } }
RevealOnScroll {
    id: reveal
    default property alias content: body.data
    width: parent ? parent.width : 0
    height: body.childrenRect.height

    Item {
        id: body
        width: reveal.width
        height: reveal.height
        opacity: reveal.revealed ? 1 : 0
        enabled: reveal.revealed
        Behavior on opacity { NumberAnimation { duration: 420; easing.type: Easing.OutCubic } }
        transform: Translate {
            y: reveal.revealed ? 0 : reveal.height * 0.04
            Behavior on y { NumberAnimation { duration: 420; easing.type: Easing.OutCubic } }
        }
    }
}
