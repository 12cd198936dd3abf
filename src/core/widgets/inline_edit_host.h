#pragma once

// InlineEditHost: the root of an inline field that shows its text in plain text items until it is first
// used, and only then makes its editor (a text area is many times the cost of a text: a plan page holds
// about 150 fields and a day page about 20, of which a user edits a few). InlineEditField (the plan's
// fields), SectionTextItem (the day page's Focus, Actions and habits) and the day page's reflection answers
// stand on it.
//
// Until the editor exists, the host stands in for it: it takes a left press (and passes the press, the
// moves and the release on to the editor it has made, so the caret lands at the clicked place and a drag
// selects, as if the editor had been pressed), and it takes the focus in the Tab chain (and hands it to the
// editor with the same reason). Its view makes the editor when asked:
//
//   InlineEditHost {
//       id: host
//       onEditorWanted: editor = editorComponent.createObject(host)
//       Component { id: editorComponent; TextArea { width: host.width; ... } }
//   }

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

namespace tarvo {

class InlineEditHost : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The editor, once made (null before).
  Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)

 public:
  explicit InlineEditHost(QQuickItem* parent = nullptr);

  QQuickItem* editor() const { return editor_; }
  void setEditor(QQuickItem* editor);

 signals:
  void editorChanged();
  // The field is being used: the view makes its editor now (before the signal returns).
  void editorWanted();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  QQuickItem* ensureEditor();
  // Passes a mouse event of the host's on to the editor at the same place; false when there is none.
  bool forward(QMouseEvent* event);

  QPointer<QQuickItem> editor_;
  // A press the host took and passed on: its moves and release follow it to the editor.
  bool forwarding_ = false;
};

}  // namespace tarvo
