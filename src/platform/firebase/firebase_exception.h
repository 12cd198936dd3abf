#pragma once

#include <QString>

#include <stdexcept>

namespace tarvo {

// An error reported by one of the Firebase client layers (app set-up, authentication, callable functions).
// `code` is the short kebab-case code callers decide by ("duplicate-app", "wrong-password", "not-found");
// `message` is a human-readable text that is never shown to users as is. The text form is
// "[" + plugin + "/" + code + "] " + message.
class FirebaseException : public std::runtime_error {
 public:
  FirebaseException(QString plugin, QString code, QString message);

  const QString& plugin() const { return plugin_; }
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }

 private:
  QString plugin_;
  QString code_;
  QString message_;
};

}  // namespace tarvo
