#pragma once

// Text that an input method is still composing (a Korean syllable, say) is committed before a mouse
// press or an editing shortcut reaches the scene, so that the scene sees such events only after the
// composition has become text.

#include <QObject>
#include <QPoint>
#include <QtGlobal>

#include <optional>

class QEvent;

namespace tarvo::host {

// What the rule looks at of one event.
struct MarkedTextEvent {
  enum class Kind { MousePress, MouseDoubleClick, KeyPress, ShortcutOverride, Other };
  Kind kind = Kind::Other;
  Qt::MouseButton button = Qt::NoButton;
  int key = 0;
  Qt::KeyboardModifiers modifiers;
};

// A range of the focused text: its start and length.
struct TextRange {
  int start = 0;
  int length = 0;
  bool operator==(const TextRange&) const = default;
};

// What the rule looks at of the focused text: the selection (none when nothing focused answers the
// input-method query) and the composing range (none while nothing is composed).
struct FocusedText {
  std::optional<TextRange> selection;
  std::optional<TextRange> composing;
};

// First match wins:
//   1. a left or right press, or a double-click: commit;
//   2. anything but a key press (or its shortcut override): no;
//   3. Ctrl held (the desktop's command key): commit;
//   4. Shift with Home, PageUp, End, PageDown or an arrow: commit;
//   5. Alt with Backspace or Delete: commit;
//   6. Backspace or Delete with any modifiers: commit only when a non-empty selection differs from the
//      composing range;
//   7. anything else (Super with a letter included): no.
bool shouldCommitBeforeEvent(const MarkedTextEvent& event, const FocusedText& focused);

// The event's parts that the rule reads; Kind::Other for events it does not look at.
MarkedTextEvent describeEvent(const QEvent& event);
// The focus object's selection (from its input-method query) and composing range (its "preeditText" at
// the cursor).
FocusedText focusedText(QObject* focusObject);

// Commits the composition of the focus object: the input method's commit, and when the object still
// composes (no input-method plug-in is there to commit) an input-method event that commits its preedit;
// then the input method is reset.
void commitComposition(QObject* focusObject);

// An event filter for the main window applying the rule to every event before the scene sees it.
class MarkedTextCommitFilter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tarvo::host
