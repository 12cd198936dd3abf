#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <vector>

namespace tarvo {

// Gives the window the Material look (theme, accent, primary, background, foreground) that `source` has.
// Popups, menus, dialogs and tool tips take their style from the window, not from the item that declares
// them, so in a window without a Material-styled root they were drawn light in the dark theme.
//   Control { id: root; Material.theme: ...; WindowStyleMirror { source: root } }
class WindowStyleMirror : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)

 public:
  explicit WindowStyleMirror(QObject* parent = nullptr);

  QQuickItem* source() const { return source_; }
  void setSource(QQuickItem* source);

  // The Material style object attached to `object` (created when `create` is set), or null when the
  // Material style is not loaded.
  static QObject* materialStyleOf(QObject* object, bool create);

 signals:
  void sourceChanged();

 private:
  Q_INVOKABLE void copy();
  void attach();

  QPointer<QQuickItem> source_;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace tarvo
