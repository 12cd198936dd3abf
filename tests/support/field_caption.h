#pragma once

// A text field named by a caption that stays: the caption shows the name above the field before and after
// text is typed into it (a placeholder alone goes with the first letter).
//
//   EXPECT_TRUE(captionStays(ui, "loginPassword", "loginPasswordCaption", "Password"));

#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QQuickItem>

namespace tarvo::testing {

inline ::testing::AssertionResult captionShown(UiHarness& ui, QQuickItem* field, QQuickItem* caption,
                                               const QString& name) {
  if (!caption || !caption->isVisible()) return ::testing::AssertionFailure() << "no caption shown";
  if (caption->property("text").toString() != name)
    return ::testing::AssertionFailure() << "caption reads " << caption->property("text").toString().toStdString();
  const QPointF captionBottom = ui.toWindow(caption, QPointF(0, caption->height()));
  const QPointF fieldTop = ui.toWindow(field, QPointF(0, 0));
  if (captionBottom.y() > fieldTop.y() + 1 || captionBottom.y() < fieldTop.y() - 24)
    return ::testing::AssertionFailure() << "caption not right above the field: bottom " << captionBottom.y()
                                         << ", field top " << fieldTop.y();
  if (caption->width() < 20) return ::testing::AssertionFailure() << "caption has no room";
  return ::testing::AssertionSuccess();
}

// Clicks the field, types `typed` and checks the caption before and after.
inline ::testing::AssertionResult captionStays(UiHarness& ui, const QString& fieldName, const QString& captionName,
                                               const QString& name, const QString& typed = QStringLiteral("Abc 1")) {
  QQuickItem* field = ui.find(fieldName);
  if (!field) return ::testing::AssertionFailure() << "no field " << fieldName.toStdString();
  if (auto before = captionShown(ui, field, ui.find(captionName), name); !before) return before << " (empty field)";
  ui.click(field);
  ui.typeText(typed);
  ui.runFor(30);
  if (!field->property("text").toString().contains(typed))
    return ::testing::AssertionFailure() << "typing did not reach " << fieldName.toStdString();
  if (auto after = captionShown(ui, field, ui.find(captionName), name); !after) return after << " (with text)";
  return ::testing::AssertionSuccess();
}

}  // namespace tarvo::testing
