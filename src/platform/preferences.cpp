/*
 * Keeps typed preferences on top of a virtual read and write pair, held either in a hash or in a
 * JSON file. The typed getters check the QVariant's type id and do not convert, so the file format
 * has to bring back the same types it was given. readJson and writeJson do that and are registered
 * with QSettings as a custom format. The file store first moves an unusable file aside, then opens
 * QSettings, and syncs after each change.
 */
#include "platform/preferences.h"

#include "platform/json.h"
#include "platform/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tarvo {
namespace {

// Names the type for messages, in the same words the getters pass as the expected type.
QString typeName(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString: return QStringLiteral("text");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return QStringLiteral("integer");
    case QMetaType::Double: return QStringLiteral("real");
    case QMetaType::Bool: return QStringLiteral("boolean");
    case QMetaType::QStringList: return QStringLiteral("text list");
    default: return QString::fromLatin1(v.typeName() ? v.typeName() : "unknown");
  }
}

// Integers count as one type whatever their width or sign: setInt stores a qint64, but a QVariant
// can hold others.
bool isInteger(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

// QSettings format that stores one flat JSON object with typed values.
bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
  const QByteArray bytes = device.readAll();
  // An empty file is a valid store without entries, not a failure.
  if (bytes.trimmed().isEmpty()) return true;
  // With exceptions turned off, a syntax error gives a discarded value, which the next line tests.
  Json doc = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  // Nulls and nested objects match no branch below and get no entry in the map.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const QString key = QString::fromStdString(it.key());
    const Json& v = it.value();
    if (v.is_string()) {
      map.insert(key, QString::fromStdString(v.get<std::string>()));
    } else if (v.is_boolean()) {
      map.insert(key, v.get<bool>());
    } else if (v.is_number_integer()) {
      // The JSON number's spelling decides the type: 1 becomes a qint64 here, 1.0 a double in the
      // next branch.
      map.insert(key, QVariant::fromValue<qint64>(v.get<qint64>()));
    } else if (v.is_number_float()) {
      map.insert(key, v.get<double>());
    } else if (v.is_array()) {
      QStringList list;
      for (const auto& e : v) {
        // Elements that are not strings are dropped: ["a", 1] reads as a list holding only "a".
        if (e.is_string()) list << QString::fromStdString(e.get<std::string>());
      }
      map.insert(key, list);
    }
  }
  return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
  Json doc = Json::object();
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    const std::string key = it.key().toStdString();
    const QVariant& v = it.value();
    if (isInteger(v)) {
      doc[key] = v.toLongLong();
    } else if (v.typeId() == QMetaType::Double) {
      // The dump writes a whole real with its fraction, 1.0 and not 1, so it reads back as a real.
      doc[key] = v.toDouble();
    } else if (v.typeId() == QMetaType::Bool) {
      doc[key] = v.toBool();
    } else if (v.typeId() == QMetaType::QStringList) {
      Json list = Json::array();
      for (const QString& s : v.toStringList()) list.push_back(s.toStdString());
      doc[key] = std::move(list);
    } else {
      // Strings end up here, as does any type without a branch of its own, which then reads back
      // as text.
      doc[key] = v.toString().toStdString();
    }
  }
  const std::string text = doc.dump(2);
  // A short write counts as failure, which QSettings learns from the result.
  return device.write(text.data(), qint64(text.size())) == qint64(text.size());
}

QSettings::Format typedJsonFormat() {
  // Static, so the format is registered once; QSettings has only a limited number of custom format
  // slots.
  static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
  return format;
}

}  // namespace

PreferenceTypeError::PreferenceTypeError(const QString& key, const QString& expected, const QString& found)
    : std::runtime_error(
          QStringLiteral("Preference \"%1\" holds a %2 value, not a %3").arg(key, found, expected).toStdString()) {}

// Like the other getters, gives nothing for a missing or null value and throws on another type, so
// a stored 5 is not turned into "5".
std::optional<QString> PreferencesStore::getString(const QString& key) const {
  const auto v = read(key);
  if (!v || v->isNull()) return std::nullopt;
  if (v->typeId() != QMetaType::QString) throw PreferenceTypeError(key, QStringLiteral("text"), typeName(*v));
  return v->toString();
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
  const auto v = read(key);
  if (!v || v->isNull()) return std::nullopt;
  if (!isInteger(*v)) throw PreferenceTypeError(key, QStringLiteral("integer"), typeName(*v));
  return v->toLongLong();
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
  const auto v = read(key);
  if (!v || v->isNull()) return std::nullopt;
  if (v->typeId() != QMetaType::Bool) throw PreferenceTypeError(key, QStringLiteral("boolean"), typeName(*v));
  return v->toBool();
}

// The lenient counterpart of getBool, and not const because it may remove the entry. A stored 1 is
// not taken as true: it is logged, removed and reported as absent.
std::optional<bool> PreferencesStore::getFlag(const QString& key) {
  const auto v = read(key);
  if (!v || v->isNull()) return std::nullopt;
  if (v->typeId() == QMetaType::Bool) return v->toBool();
  logLine(
      QStringLiteral("Preferences: \"%1\" holds a value of type %2, not a boolean; it counts as absent and was removed")
          .arg(key, typeName(*v)));
  remove(key);
  return std::nullopt;
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const {
  const auto v = read(key);
  if (!v || v->isNull()) return std::nullopt;
  // Integers are refused too: a file edited by hand to hold 2 instead of 2.0 makes this throw.
  if (v->typeId() != QMetaType::Double) throw PreferenceTypeError(key, QStringLiteral("real"), typeName(*v));
  return v->toDouble();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
  const auto v = read(key);
  if (!v || v->isNull()) return std::nullopt;
  if (v->typeId() != QMetaType::QStringList) {
    throw PreferenceTypeError(key, QStringLiteral("text list"), typeName(*v));
  }
  return v->toStringList();
}

std::optional<QVariant> InMemoryPreferencesStore::read(const QString& key) const {
  const auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

namespace {

// Why the file cannot serve as the preferences ("" when it can: absent, empty or one JSON object).
QString unreadableReason(const QString& filePath) {
  // These tests mirror what readJson accepts and must change together with it; otherwise a file
  // could pass here and then fail to load.
  QFile file(filePath);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("it cannot be opened: ") + file.errorString();
  const QByteArray bytes = file.readAll();
  if (bytes.trimmed().isEmpty()) return {};
  const Json doc = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (doc.is_discarded()) return QStringLiteral("it is not valid JSON");
  if (!doc.is_object()) return QStringLiteral("it does not hold a JSON object");
  return {};
}

// Moves an unreadable preferences file out of the way, so the first write does not replace what it held
// (per-user flags among it) and someone can still look at it.
void keepUnreadableFileAside(const QString& filePath) {
  const QString reason = unreadableReason(filePath);
  if (reason.isEmpty()) return;
  const QString aside = filePath + QStringLiteral(".unreadable-") +
                        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  // QFile::rename does not overwrite, so if a file of that name exists, set aside within the same
  // second, this fails and the other message is logged.
  if (QFile::rename(filePath, aside)) {
    logLine(QStringLiteral("Preferences: %1 could not be read (%2); it was kept as %3 and the preferences start from "
                           "their defaults")
                .arg(filePath, reason, aside));
  } else {
    logLine(QStringLiteral("Preferences: %1 could not be read (%2) and could not be moved aside; the preferences "
                           "start from their defaults")
                .arg(filePath, reason));
  }
}

}  // namespace

QSettingsPreferencesStore::QSettingsPreferencesStore(const QString& filePath) {
  QDir().mkpath(QFileInfo(filePath).absolutePath());
  // Has to come before QSettings is created, which would otherwise work on the unreadable file.
  keepUnreadableFileAside(filePath);
  settings_ = std::make_unique<QSettings>(filePath, typedJsonFormat());
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
QSettingsPreferencesStore::~QSettingsPreferencesStore() = default;

QString QSettingsPreferencesStore::defaultFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

void QSettingsPreferencesStore::remove(const QString& key) {
  // QSettings treats "/" as a group separator, so removing "a" also removes "a/b".
  settings_->remove(key);
  // Without the sync, QSettings would write the change at some later point from the event loop.
  settings_->sync();
}

bool QSettingsPreferencesStore::contains(const QString& key) const { return settings_->contains(key); }

QStringList QSettingsPreferencesStore::keys() const { return settings_->allKeys(); }

std::optional<QVariant> QSettingsPreferencesStore::read(const QString& key) const {
  // value() gives an invalid QVariant for a missing key, so absence is settled first.
  if (!settings_->contains(key)) return std::nullopt;
  return settings_->value(key);
}

void QSettingsPreferencesStore::write(const QString& key, const QVariant& value) {
  settings_->setValue(key, value);
  settings_->sync();
}

}  // namespace tarvo
