import QtQuick
import QtQuick.Controls
import Pomelaro.Watching

// Like, comments, favourite and share, stacked on the right edge.
Column {
    id: rail

    required property WatchView screen
    property color accent: "#ffd130"

    spacing: 1

    component RailItem: AbstractButton {
        id: item
        property string symbol
        property string caption
        property bool active: false
        property color accent: "#ffd130"

        implicitWidth: Math.max(42, label.implicitWidth)
        implicitHeight: Math.max(48, glyph.implicitHeight + 3 + label.implicitHeight)
        background: null
        contentItem: Column {
            spacing: 3
            WatchSymbol {
                id: glyph
                anchors.horizontalCenter: parent.horizontalCenter
                name: item.symbol
                font.weight: Font.DemiBold
                color: item.active ? item.accent : "#ffffff"
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.33)
            }
            Text {
                id: label
                anchors.horizontalCenter: parent.horizontalCenter
                text: item.caption
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: item.active ? item.accent : "#ffffff"
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.33)
            }
        }
    }

    RailItem {
        symbol: "heart.fill"
        accent: rail.accent
        caption: rail.screen.likeText
        active: rail.screen.model.liked
        Accessible.name: qsTr("点赞")
        onClicked: rail.screen.react(true)
    }
    RailItem {
        symbol: "message.fill"
        caption: rail.screen.commentsText
        Accessible.name: qsTr("评论")
        onClicked: rail.screen.openComments()
    }
    RailItem {
        symbol: "star.fill"
        accent: rail.accent
        caption: rail.screen.favoriteText
        active: rail.screen.model.favorite
        Accessible.name: qsTr("收藏")
        onClicked: rail.screen.react(false)
    }
    RailItem {
        symbol: "arrowshape.turn.up.right.fill"
        caption: qsTr("分享")
        onClicked: rail.screen.openInvite()
    }
}
