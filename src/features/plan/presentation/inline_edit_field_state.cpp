/*
 * Reconciles three texts: the one shown, the one the screen gives and the one last saved. Typing
 * reaches edited() and changes only the shown text; commit() then hands its trimmed form to
 * trySave(), which calls the target only on a difference. Screen text enters through setText() or
 * takeText(), and applyText() makes the field show it. Until componentComplete() nothing is taken
 * or saved.
 */
#include "features/plan/presentation/inline_edit_field_state.h"

namespace tarvo {

InlineEditFieldState::InlineEditFieldState(QObject* parent) : QObject(parent) {}

InlineEditFieldState::~InlineEditFieldState() {
  // Saves what was typed since the last save; nothing is announced any more.
  if (complete_ && editText_.trimmed() != lastSaved_) {
    if (InlineEditTarget* t = targetInterface()) t->saveInlineField(key_, editText_.trimmed());
  }
  if (InlineEditTarget* t = targetInterface()) t->detachInlineField(this);
}

void InlineEditFieldState::componentComplete() {
  complete_ = true;
  adoptText();
}

bool InlineEditFieldState::adoptText() {
  if (lastSaved_ != text_) {
    lastSaved_ = text_;
    emit lastSavedChanged();
  }
  if (editText_ == text_) return false;
  editText_ = text_;
  emit editTextChanged();
  return true;
}

InlineEditTarget* InlineEditFieldState::targetInterface() const {
  // Null when no target is set, when it was destroyed (the QPointer clears itself) or when it
  // lacks the interface, so callers test the result.
  return dynamic_cast<InlineEditTarget*>(target_.data());
}

void InlineEditFieldState::setTarget(QObject* target) {
  if (target == target_) return;
  // The old target must be detached before target_ changes, because targetInterface() reads
  // target_.
  if (InlineEditTarget* old = targetInterface()) old->detachInlineField(this);
  target_ = target;
  if (InlineEditTarget* now = targetInterface()) now->attachInlineField(this);
  emit targetChanged();
}

void InlineEditFieldState::setKey(const QString& key) {
  if (key == key_) return;
  key_ = key;
  emit keyChanged();
}

void InlineEditFieldState::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit textChanged();
  if (!complete_) return;  // the first text is taken when the field is complete
  if (focused_ && !followsText_) return;  // typing is never overwritten
  lastSaved_ = text;
  emit lastSavedChanged();
  if (editText_ != text) {
    editText_ = text;
    emit editTextChanged();
    emit applyText(text);
  }
}

void InlineEditFieldState::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  followsText_ = false;
  emit focusedChanged();
  if (focused) return;
  // Must be read before commit(), which makes lastSaved_ equal the typed text. With "a" saved and
  // "b" typed, a later check would call the field untouched and put the screen's "a" back.
  const bool untouched = editText_.trimmed() == lastSaved_;
  commit();
  // Left without a change: show what arrived from elsewhere while the field had focus.
  if (untouched && complete_ && text_ != lastSaved_) {
    lastSaved_ = text_;
    emit lastSavedChanged();
    editText_ = text_;
    emit editTextChanged();
    emit applyText(text_);
  }
}

void InlineEditFieldState::edited(const QString& text) {
  if (text == editText_) return;
  followsText_ = false;
  editText_ = text;
  emit editTextChanged();
}

void InlineEditFieldState::submitted() { commit(); }

void InlineEditFieldState::commit() {
  if (!complete_) return;
  trySave(editText_.trimmed());
}

void InlineEditFieldState::takeText() {
  if (!complete_) return;
  followsText_ = true;
  if (adoptText()) emit applyText(text_);
}

void InlineEditFieldState::trySave(const QString& text) {
  if (text == lastSaved_) return;
  // Recorded before the target is called, so Enter followed by losing focus saves once.
  lastSaved_ = text;
  emit lastSavedChanged();
  if (InlineEditTarget* t = targetInterface()) t->saveInlineField(key_, text);
}

}  // namespace tarvo
