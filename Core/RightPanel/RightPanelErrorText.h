#pragma once

#include <QString>

#include <exception>

// The texts the right panel's controllers show for a failure.
namespace RightPanelErrorText {

// The plain description: a Vorix error's own text ("HTTP 500 <body>"), else what() says.
QString description(const std::exception_ptr& error);
// What the user is shown for it: what happened and what to do, in plain words
// (UserErrorText).
QString userFacing(const std::exception_ptr& error);

} // namespace RightPanelErrorText
