#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace tarvo {

// Starts a task without waiting for it. Any exception it ends with goes to the uncaught-error hook with
// the label, so no error of work started this way is lost.
void runDetached(QCoro::Task<> task, QString label);

}  // namespace tarvo
