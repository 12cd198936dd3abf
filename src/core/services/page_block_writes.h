#pragma once

// Small pieces shared by the pages that write time blocks through their write queue (the weekly grid and
// the day view): the user's language and the message bar, the wall-clock time of a grid slot, the dates
// whose night follows a block write, and running a write whose outcome nobody waits for.
//
//   const QDateTime start = slotDateTime(day, slot);
//   runDetached(discardOutcome(runWriteAction(action, sleepSyncDates(block.category, {day}))), name);

#include "core/widgets/block_editor_model.h"
#include "data/repositories/planner_repository_interface.h"
#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace tarvo {

// The application speaks Korean.
bool isKoreanIn(ProviderContainer& container);
// Shows the Korean or the English text on the message bar, if there is one.
void postPageMessage(ProviderContainer& container, const QString& korean, const QString& english, int durationMs);
// Title of the blocks of a managed night in the user's language.
QString managedSleepTitle(ProviderContainer& container);
// The uid of the signed-in user, none when nobody is signed in.
std::optional<QString> signedInUid(ProviderContainer& container);

// Start of the 15-minute slot on the wall clock of `day` (a time the clock skips moves forward).
QDateTime slotDateTime(const QDate& day, int slot);
// The dates whose night is derived again after a write: only for ordinary blocks, each valid date once, in order.
QList<QDate> sleepSyncDates(const QString& category, std::initializer_list<QDate> dates);

// One block write of a page, run by its write wrapper with the page's repository.
using BlockWriteAction = std::function<QCoro::Task<>(std::shared_ptr<PlannerRepositoryInterface>)>;

// What a closed block dialog writes: create (trimmed title, priority 1), delete, or update (the old title
// when the field was emptied, the block's priority), the dates whose night follows, and the operation's
// name ("createBlock", "deleteBlock", "updateBlock"). None for Cancel, or an empty title when creating.
struct BlockDialogWrite {
  BlockWriteAction action;
  QList<QDate> sleepDates;
  QString operation;
};
std::optional<BlockDialogWrite> blockDialogWrite(const BlockEditorModel& editor, BlockEditorModel::Result result,
                                                 const std::optional<PlannerTimeBlock>& edited);

// Awaits a write and drops its outcome (for runDetached).
QCoro::Task<> discardOutcome(QCoro::Task<bool> write);

}  // namespace tarvo
