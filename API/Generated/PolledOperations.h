#pragma once

#include <QStringView>

// The operations of the generated client that the application repeats in the background (the
// side panel's refresh, the account check while the backend is away) and whose answer is one
// small object. Their answers are capped as the raw client caps its polled reads
// (AnswerLimit::Kind::polledObject): none needs more than a few hundred kilobytes, and an
// oversized answer repeated at every refresh would otherwise cost the window its parsed document
// each time.
namespace Vorix::PolledOperations {

// Whether the answer of the operation named `operationId` (as the document names it) is capped as
// a polled object's.
bool answersOneSmallObject(QStringView operationId);

} // namespace Vorix::PolledOperations
