/*
 * Builds the exception's what() text from its three parts.
 */
#include "platform/firebase/firebase_exception.h"

namespace tarvo {

// The base is initialised first, so the text is made before the strings are moved from.
FirebaseException::FirebaseException(QString plugin, QString code, QString message)
    : std::runtime_error(QStringLiteral("[%1/%2] %3").arg(plugin, code, message).toStdString()),
      plugin_(std::move(plugin)),
      code_(std::move(code)),
      message_(std::move(message)) {}

}  // namespace tarvo
