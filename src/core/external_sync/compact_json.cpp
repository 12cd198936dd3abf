/*
 * Appends JSON tokens to one growing string, with a single flag deciding whether a comma goes
 * before the next token. Keys and string values pass through the same escaping routine. Nesting is
 * not tracked or checked: the caller must pair begin and end calls and follow each key with one
 * value.
 */
#include "core/external_sync/compact_json.h"

namespace tarvo {

namespace {

void appendUnicodeEscape(QString& out, char16_t unit) {
  static const char kHex[] = "0123456789abcdef";
  out += QStringLiteral("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(kHex[(unit >> shift) & 0xf]);
}

}  // namespace

QString CompactJsonWriter::quoted(const QString& value) {
  QString out;
  out.reserve(value.size() + 2);
  out += QLatin1Char('"');
  const qsizetype n = value.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = value.at(i).unicode();
    switch (c) {
      case u'"': out += QStringLiteral("\\\""); continue;
      case u'\\': out += QStringLiteral("\\\\"); continue;
      case u'\n': out += QStringLiteral("\\n"); continue;
      case u'\r': out += QStringLiteral("\\r"); continue;
      case u'\t': out += QStringLiteral("\\t"); continue;
      case u'\b': out += QStringLiteral("\\b"); continue;
      case u'\f': out += QStringLiteral("\\f"); continue;
      default: break;
    }
    if (c < 0x20) {
      appendUnicodeEscape(out, c);
    } else if (QChar::isHighSurrogate(c)) {
      // A valid pair is copied whole and `++i` steps over its second half, which would otherwise
      // be met alone and escaped. The bounds test sends a high surrogate at the very end to the
      // escape branch.
      if (i + 1 < n && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
        out += value.at(i);
        out += value.at(++i);
      } else {
        appendUnicodeEscape(out, c);
      }
    } else if (QChar::isLowSurrogate(c)) {
      appendUnicodeEscape(out, c);
    } else {
      out += value.at(i);
    }
  }
  out += QLatin1Char('"');
  return out;
}

void CompactJsonWriter::separate() {
  if (needsComma_) text_ += QLatin1Char(',');
}

CompactJsonWriter& CompactJsonWriter::beginObject() {
  separate();
  text_ += QLatin1Char('{');
  needsComma_ = false;
  return *this;
}

// One flag is enough at any depth: a closed object is itself a finished value, so whatever follows
// it in the parent needs a comma.
CompactJsonWriter& CompactJsonWriter::endObject() {
  text_ += QLatin1Char('}');
  needsComma_ = true;
  return *this;
}

// Clearing the flag keeps a comma from landing between the colon and the value. Writing a="x" and
// then b=null gives {"a":"x","b":null}.
CompactJsonWriter& CompactJsonWriter::key(const QString& name) {
  separate();
  text_ += quoted(name);
  text_ += QLatin1Char(':');
  needsComma_ = false;
  return *this;
}

CompactJsonWriter& CompactJsonWriter::string(const QString& value) {
  separate();
  text_ += quoted(value);
  needsComma_ = true;
  return *this;
}

CompactJsonWriter& CompactJsonWriter::optionalString(const std::optional<QString>& value) {
  return value ? string(*value) : null();
}

CompactJsonWriter& CompactJsonWriter::null() {
  separate();
  text_ += QStringLiteral("null");
  needsComma_ = true;
  return *this;
}

}  // namespace tarvo
