import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Commerce

// The plan cards, paged sideways, their dots and, for memberships, the member
// count, the countdown and the chosen plan's benefits. Layout only.
Column {
    id: shelfView

    property MembershipShelf shelf
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    spacing: 16

    Label {
        width: parent.width
        visible: shelfView.shelf.empty
        horizontalAlignment: Text.AlignHCenter
        text: "暂无可购买套餐"
        color: "#98989d"
        font.pixelSize: 15
        topPadding: 24
        bottomPadding: 24
    }

    ListView {
        id: pager
        objectName: "planPager"
        width: parent.width
        height: 230
        visible: !shelfView.shelf.empty
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: shelfView.shelf.cards
        currentIndex: shelfView.shelf.currentIndex
        // Only a page turn by the user chooses a plan.
        onMovementEnded: shelfView.shelf.pageTo(currentIndex)

        delegate: Item {
            id: plan
            required property string badge
            required property string title
            required property string art
            required property string price
            required property string desc
            required property string poster
            width: pager.width
            height: pager.height

            Rectangle {
                id: card
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                radius: 14
                clip: true
                border.width: 1
                border.color: Qt.rgba(1, 0.82, 0.19, 0.75)
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: Qt.rgba(0.27, 0.19, 0.08, 1) }
                    GradientStop { position: 1; color: "#000000" }
                }

                Image {
                    id: poster
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: plan.poster !== "" && status === Image.Ready
                    source: plan.poster
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: poster.visible
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.28) }
                        GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.65) }
                    }
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 20
                    spacing: 6

                    Label {
                        width: parent.width
                        visible: plan.badge !== ""
                        horizontalAlignment: Text.AlignHCenter
                        text: plan.badge
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.bold: true
                        color: shelfView.accent
                    }
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: plan.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 22
                        font.bold: true
                        color: "#ffffff"
                    }
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: 60
                        width: parent.width
                        visible: plan.art !== ""
                        source: plan.art
                        sourceSize.height: 120
                        fillMode: Image.PreserveAspectFit
                    }
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: plan.price
                        font.pixelSize: 28
                        font.bold: true
                        color: shelfView.accent
                    }
                    Label {
                        width: parent.width
                        visible: plan.desc !== ""
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        text: plan.desc
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#d1d1d6"
                    }
                }
            }
        }
    }

    // One dot per plan; past the shelf's width they scroll with the choice.
    ListView {
        id: dots
        objectName: "planDots"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !shelfView.shelf.empty
        width: Math.min(Math.max(0, count * 11 - 5), shelfView.width - 40)
        height: 6
        orientation: ListView.Horizontal
        spacing: 5
        interactive: false
        clip: true
        Accessible.ignored: true
        model: shelfView.shelf.dots
        readonly property int chosen: shelfView.shelf.currentIndex
        onChosenChanged: if (chosen >= 0) positionViewAtIndex(chosen, ListView.Contain)
        onCountChanged: if (chosen >= 0) positionViewAtIndex(chosen, ListView.Contain)
        delegate: Rectangle {
            required property bool chosen
            width: 6
            height: 6
            radius: 3
            color: chosen ? shelfView.accent : "#98989d"
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: shelfView.shelf.showsMemberCount
        spacing: 4
        Text {
            text: Symbols.glyph("person.2.fill")
            font.family: Symbols.family
            font.pixelSize: 15
            color: shelfView.accent
        }
        Label {
            text: shelfView.shelf.memberCountText
            font.pixelSize: 13
            color: shelfView.accent
        }
    }

    Label {
        objectName: "countdown"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: shelfView.shelf.showsCountdown
        text: shelfView.shelf.countdownLabel + " " + shelfView.shelf.countdownText
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: shelfView.accent
    }

    Rectangle {
        width: parent.width
        visible: shelfView.shelf.showsBenefits
        height: benefitColumn.implicitHeight + 24
        radius: 12
        color: Qt.rgba(0.09, 0.08, 0.06, 1)

        Column {
            id: benefitColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 18

            Label {
                text: shelfView.shelf.benefitsTitle
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.bold: true
                color: "#ffffff"
            }
            // Four to a row; a very long list scrolls inside the panel and
            // makes items only for the rows on screen.
            ListView {
                id: benefitList
                objectName: "benefitList"
                width: parent.width
                height: Math.min(contentHeight, 400)
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                spacing: 16
                model: shelfView.shelf.benefitRows
                readonly property real cell: (width - 3 * 4) / 4
                delegate: Row {
                    required property var cells
                    spacing: 4
                    Repeater {
                        model: cells
                        Column {
                            required property var modelData
                            width: benefitList.cell
                            spacing: 6
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 40
                                height: 40
                                radius: 20
                                color: Qt.rgba(1, 0.82, 0.19, 0.12)
                                Text {
                                    anchors.centerIn: parent
                                    text: Symbols.glyph(modelData.symbol)
                                    font.family: Symbols.family
                                    font.pixelSize: 22
                                    color: shelfView.accent
                                }
                            }
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.bold: true
                                color: "#ffffff"
                            }
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: "#98989d"
                            }
                        }
                    }
                }
            }
        }
    }
}
