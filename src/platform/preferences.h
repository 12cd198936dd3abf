#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

namespace tarvo {

// A stored preference had another type than the one asked for.
class PreferenceTypeError : public std::runtime_error {
 public:
  PreferenceTypeError(const QString& key, const QString& expected, const QString& found);
};

// The key-value preferences store (display settings, per-user flags). Values keep their type: a value
// written as an integer reads back as an integer. Typed getters return nothing for a missing key and
// throw PreferenceTypeError when the stored value has another type.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;

  std::optional<QString> getString(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;
  // A flag (a per-user boolean such as "is_local_first_user_<uid>"): a value of another type counts as
  // absent; it is logged (key and type, never the value) and removed, so it is logged once and the file
  // holds no such value any more.
  std::optional<bool> getFlag(const QString& key);

  void setString(const QString& key, const QString& value) { write(key, value); }
  void setInt(const QString& key, qint64 value) { write(key, value); }
  void setBool(const QString& key, bool value) { write(key, value); }
  void setDouble(const QString& key, double value) { write(key, value); }
  void setStringList(const QString& key, const QStringList& value) { write(key, value); }

  virtual void remove(const QString& key) = 0;
  virtual bool contains(const QString& key) const = 0;
  virtual QStringList keys() const = 0;

 protected:
  virtual std::optional<QVariant> read(const QString& key) const = 0;
  virtual void write(const QString& key, const QVariant& value) = 0;
};

// Keeps values in memory only; for tests and background work that must not touch the user's file.
class InMemoryPreferencesStore final : public PreferencesStore {
 public:
  void remove(const QString& key) override { values_.remove(key); }
  bool contains(const QString& key) const override { return values_.contains(key); }
  QStringList keys() const override { return values_.keys(); }

 protected:
  std::optional<QVariant> read(const QString& key) const override;
  void write(const QString& key, const QVariant& value) override { values_.insert(key, value); }

 private:
  QHash<QString, QVariant> values_;
};

// Persists to a JSON file through QSettings with a typed format, so integers, reals, booleans, texts and
// text lists all read back with the type they were written with. Writes reach the file at once. A file that
// cannot be read as preferences (not JSON, not an object) is renamed to "<file>.unreadable-<UTC stamp>" and
// logged, and the store starts from the defaults.
class QSettingsPreferencesStore final : public PreferencesStore {
 public:
  explicit QSettingsPreferencesStore(const QString& filePath);
  ~QSettingsPreferencesStore() override;

  // The file in the user's config folder used by the application.
  static QString defaultFilePath();

  void remove(const QString& key) override;
  bool contains(const QString& key) const override;
  QStringList keys() const override;

 protected:
  std::optional<QVariant> read(const QString& key) const override;
  void write(const QString& key, const QVariant& value) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tarvo
