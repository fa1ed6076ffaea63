/*
 * Checks the text made from a stored exception: the kind with its quoted detail, else the error's
 * own message, else a fixed text for a thrown value that is no exception, such as 42.
 */
#include "API/VorixAPIError.h"
#include "Support/VorixError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vorix;

TEST(VorixError, PlainDescriptionNamesTheKindWhereThereIsOne)
{
    // The generic lambda keeps each error's concrete type; a parameter of a base type would slice
    // it before it is stored.
    const auto described
        = [](auto error) { return plainDescription(std::make_exception_ptr(std::move(error))); };
    EXPECT_EQ(described(VorixAPIError::invalidServerURL(QStringLiteral("ftp://x"))),
        QStringLiteral(R"(invalidServerURL("ftp://x"))"));
    EXPECT_EQ(described(VorixAPIError::unexpectedAuthResponse(QStringLiteral("HTTP 500 {}"))),
        QStringLiteral(R"(unexpectedAuthResponse("HTTP 500 {}"))"));
    // Errors without kinds keep their own text, whatever their class.
    EXPECT_EQ(described(VorixError(QStringLiteral("quote_needs_one_plan_or_pack"))),
        QStringLiteral("quote_needs_one_plan_or_pack"));
    EXPECT_EQ(described(NetworkError(NetworkError::Code::timedOut, QStringLiteral("timed out"))),
        QStringLiteral("timed out"));
    EXPECT_EQ(described(std::runtime_error("disk full")), QStringLiteral("disk full"));
    EXPECT_EQ(described(42), QStringLiteral("unknown error"));
}
