#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

namespace tarvo {

class InlineEditFieldState;

// What an inline field saves into: the page state of the screen that shows it.
class InlineEditTarget {
 public:
  virtual ~InlineEditTarget() = default;
  // Saves the text of the field `key` (its key names what it edits, e.g. "one_2026-01-05").
  virtual void saveInlineField(const QString& key, const QString& text) = 0;
  // Fields tell their target when they start and end, so that the target can have them save first when it
  // moves to another cycle, is left or goes away.
  virtual void attachInlineField(InlineEditFieldState* field) = 0;
  virtual void detachInlineField(InlineEditFieldState* field) = 0;
};

// The state of one inline text field of the plan screen (InlineEditField.qml): it decides what the field
// shows and when its text is saved.
// - The text the screen gives (`text`) is taken when the field is created and whenever it changes while
//   the field has no focus; while it has focus the user's typing stays.
// - Losing focus, and Enter in a one-line field, save the trimmed text when it differs from the text last
//   saved or taken (lastSaved).
// - When the field goes away (its week or cycle left, the page closed) it saves the same way, so text
//   typed just before is not lost.
class InlineEditFieldState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The page state to save into (an InlineEditTarget).
  Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
  // The text the screen has for the field.
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
  // What the field shows now.
  Q_PROPERTY(QString editText READ editText NOTIFY editTextChanged)
  Q_PROPERTY(QString lastSaved READ lastSaved NOTIFY lastSavedChanged)

 public:
  explicit InlineEditFieldState(QObject* parent = nullptr);
  ~InlineEditFieldState() override;

  void classBegin() override {}
  void componentComplete() override;

  QObject* target() const { return target_; }
  void setTarget(QObject* target);
  QString key() const { return key_; }
  void setKey(const QString& key);
  QString text() const { return text_; }
  void setText(const QString& text);
  bool focused() const { return focused_; }
  void setFocused(bool focused);
  QString editText() const { return editText_; }
  QString lastSaved() const { return lastSaved_; }

  // The user changed the field's text.
  Q_INVOKABLE void edited(const QString& text);
  // Enter in a one-line field.
  Q_INVOKABLE void submitted();
  // Saves the trimmed text now when it differs from lastSaved (losing focus, leaving, moving).
  Q_INVOKABLE void commit();
  // Shows the text the screen has for the field, also while it has focus, and follows it until the user types
  // or the focus changes: what was typed has been saved (commit) into a store that another one has replaced.
  void takeText();

 signals:
  void targetChanged();
  void keyChanged();
  void textChanged();
  void focusedChanged();
  void editTextChanged();
  void lastSavedChanged();
  // The field must show this text (taken from the screen).
  void applyText(const QString& text);

 private:
  void trySave(const QString& text);
  // Makes the shown and the last saved text the screen's text; true when the shown text changed.
  bool adoptText();
  InlineEditTarget* targetInterface() const;

  QPointer<QObject> target_;
  QString key_;
  QString text_;
  QString editText_;
  QString lastSaved_;
  bool focused_ = false;
  bool complete_ = false;
  // Shows the screen's text though focused (takeText), until the user types or the focus changes.
  bool followsText_ = false;
};

}  // namespace tarvo
