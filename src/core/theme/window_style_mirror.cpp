/*
 * Copies five Material properties from the source item's style to the style of its window, and
 * does so again on every change notice. A new source, or a source that moves to another window,
 * runs attach(), which drops the old connections, subscribes to the source style and ends in
 * copy(). copy() looks up both styles afresh on each run, so no style pointer is held between
 * calls.
 */
#include "core/theme/window_style_mirror.h"

#include <QQmlEngine>

#include <array>

namespace tarvo {

namespace {

constexpr std::array<const char*, 5> kStyleProperties{"theme", "accent", "primary", "background", "foreground"};

// The attached Material style of an object is one of its children; its type is private to Qt, so it is
// found by its class name and its attached-properties function is taken from it.
QObject* attachedStyleChild(QObject* object) {
  for (QObject* child : object->children()) {
    if (qstrcmp(child->metaObject()->className(), "QQuickMaterialStyle") == 0) return child;
  }
  return nullptr;
}

}  // namespace

WindowStyleMirror::WindowStyleMirror(QObject* parent) : QObject(parent) {}

QObject* WindowStyleMirror::materialStyleOf(QObject* object, bool create) {
  if (!object) return nullptr;
  // Shared by all calls and learned from the first object seen with a style; until then nothing
  // can be created. That is why copy() asks for the source's style before the window's.
  static const QMetaObject* styleType = nullptr;
  if (QObject* existing = attachedStyleChild(object)) {
    styleType = existing->metaObject();
    return existing;
  }
  if (!create || !styleType) return nullptr;
  const QQmlAttachedPropertiesFunc func = qmlAttachedPropertiesFunction(object, styleType);
  return func ? qmlAttachedPropertiesObject(object, func, true) : nullptr;
}

void WindowStyleMirror::setSource(QQuickItem* source) {
  if (source_ == source) return;
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) connect(source_, &QQuickItem::windowChanged, this, &WindowStyleMirror::attach);
  attach();
  emit sourceChanged();
}

void WindowStyleMirror::attach() {
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
  connections_.clear();
  QObject* style = materialStyleOf(source_, false);
  if (!style) return;
  // The notify signals are known only by index at run time, so the slot must be an index too;
  // copy() has one because it is Q_INVOKABLE.
  const int slot = metaObject()->indexOfMethod("copy()");
  for (const char* name : kStyleProperties) {
    const QMetaProperty property = style->metaObject()->property(style->metaObject()->indexOfProperty(name));
    if (property.hasNotifySignal()) {
      connections_.push_back(QMetaObject::connect(style, property.notifySignalIndex(), this, slot));
    }
  }
  copy();
}

void WindowStyleMirror::copy() {
  QObject* style = materialStyleOf(source_, false);
  QQuickWindow* window = source_ ? source_->window() : nullptr;
  QObject* windowStyle = materialStyleOf(window, true);
  if (!style || !windowStyle) return;
  for (const char* name : kStyleProperties) windowStyle->setProperty(name, style->property(name));
}

}  // namespace tarvo
