#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// Writes JSON text compactly (no spaces or line breaks between tokens) straight from UTF-16 text, keys in
// the order they are written. Unlike the parsed Json type it can hold any QString, a lone surrogate
// included: quotation mark and backslash are escaped with a backslash; line feed, carriage return, tab,
// backspace and form feed as their two-character escapes; other code units below U+0020 and every
// unpaired surrogate as \u with four lower-case hexadecimal digits; everything else as itself.
class CompactJsonWriter {
 public:
  CompactJsonWriter& beginObject();
  CompactJsonWriter& endObject();
  CompactJsonWriter& key(const QString& name);
  CompactJsonWriter& string(const QString& value);
  // A text value, or null when none.
  CompactJsonWriter& optionalString(const std::optional<QString>& value);
  CompactJsonWriter& null();

  const QString& text() const { return text_; }

  // `value` as a JSON string literal, quotation marks included.
  static QString quoted(const QString& value);

 private:
  void separate();

  QString text_;
  bool needsComma_ = false;
};

}  // namespace tarvo
