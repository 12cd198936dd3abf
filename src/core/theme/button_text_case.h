#pragma once

// One case rule for the text of every control: as it is written. The Material style sets the fonts of
// buttons, tab bars and tool bars in capitals, so its buttons read "CANCEL" beside a "Delete" drawn by
// hand and a title-case label; the application's texts are written in the case they are shown in (title
// case for English buttons, as the sentences around them), so no control changes it.

class QQmlEngine;

namespace tarvo {

// Takes the capitals out of the fonts the Controls style gives its controls, for every control created
// after it, in every engine. The style sets up its fonts when QtQuick.Controls is first imported; when that
// has not happened yet, the import is made through `engine` first (never while that engine is importing a
// module: pass no engine there). Call before documents create controls.
void showControlTextAsWritten(QQmlEngine* engine);

}  // namespace tarvo
