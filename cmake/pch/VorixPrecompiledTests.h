// Precompiled into every test executable: the project's common headers and the test framework.
#pragma once

#include "VorixPrecompiled.h"

#include <gtest/gtest.h>

#if __has_include(<QTest>)
#include <QSignalSpy>
#include <QTest>
#endif
