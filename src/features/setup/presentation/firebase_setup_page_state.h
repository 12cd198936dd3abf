#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tarvo {

// What the backend set-up page shows: the commands that configure this build (the backend settings file
// of the user's own project, or the local backend) and the last start-up error, if any.
class FirebaseSetupPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString settingsFile READ settingsFile CONSTANT)
  Q_PROPERTY(QStringList commands READ commands CONSTANT)
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorTextChanged)

 public:
  explicit FirebaseSetupPageState(QObject* parent = nullptr);

  QString settingsFile() const;
  // Three commands, one per line: create the settings folder, write the settings of the user's project
  // (with placeholders for its id and keys), start the local backend with the application.
  QStringList commands() const;
  // The recorded start-up error's text ("" when none).
  QString errorText() const { return errorText_; }
  bool hasError() const { return !errorText_.isEmpty(); }

  // Reads the error from the application's backend start-up (done by the page when it is shown).
  Q_INVOKABLE void load();

  // The three commands for a settings file path.
  static QStringList commandsFor(const QString& settingsFile);

 signals:
  void errorTextChanged();

 private:
  QString errorText_;
};

}  // namespace tarvo
