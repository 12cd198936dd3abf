// Raised Material controls where the scene is drawn in software (the offscreen platform here, as a
// display without hardware OpenGL in the host): the style's elevation effect ends in a shader, which the
// software renderer leaves out together with the control's panel; the engine takes our effect instead.

#include "core/theme/software_elevation.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace tarvo {
namespace {

TEST(SoftwareElevationTest, OnlyTheStylesElevationEffectIsTakenOver) {
  const QUrl ours("qrc:/tarvo/software/SoftwareElevationEffect.qml");
  struct Case {
    const char* url;
    bool replaced;
  };
  const Case cases[] = {
      {"qrc:/qt-project.org/imports/QtQuick/Controls/Material/impl/ElevationEffect.qml", true},
      {"file:///usr/lib/x86_64-linux-gnu/qt6/qml/QtQuick/Controls/Material/impl/ElevationEffect.qml", true},
      {"qrc:/qt-project.org/imports/QtQuick/Controls/Material/Dialog.qml", false},
      {"qrc:/qt-project.org/imports/QtQuick/Controls/Universal/impl/ElevationEffect.qml", false},
      {"file:///home/me/ElevationEffect.qml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(softwareElevationStandIn(url), c.replaced ? ours : url);
  }
}

// A raised green pane over a red page: the colour in the middle of the pane, as drawn.
QColor paneMiddle(bool withOurEffect) {
  QQuickView view;
  if (withOurEffect) useSoftwareElevationWhereNeeded(view.engine());
  QQmlComponent component(view.engine());
  component.setData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
Rectangle {
    width: 300; height: 200; color: "#ff0000"
    Pane { x: 60; y: 50; width: 180; height: 100; Material.elevation: 6; Material.background: "#00ff00" }
}
)",
                    QUrl("qrc:/test/raised.qml"));
  std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
  if (!root) {
    ADD_FAILURE() << component.errorString().toStdString();
    return {};
  }
  view.setContent(QUrl(), &component, root.get());
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return {};
  const QImage frame = view.grabWindow();
  root.release();  // the view owns it now
  return frame.pixelColor(150, 100);
}

TEST(SoftwareElevationTest, ARaisedPanelIsDrawnOnlyWithOurEffect) {
  ASSERT_TRUE(sceneDrawnInSoftware()) << "the offscreen platform draws with the software renderer";
  EXPECT_EQ(paneMiddle(false), QColor("#ff0000")) << "the style's own effect leaves the panel out";
  EXPECT_EQ(paneMiddle(true), QColor("#00ff00"));
}

}  // namespace
}  // namespace tarvo
