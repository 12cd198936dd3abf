#pragma once

#include <QGuiApplication>

// The application object. An exception that escapes an event handler is handed to the uncaught-error
// hook instead of ending the process.
class TarvoApplication final : public QGuiApplication {
 public:
  TarvoApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
