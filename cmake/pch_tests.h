// Precompiled for the test programs: the widgets' headers and the test frameworks'. Qt Test's headers stay
// out (and Qt Test is not linked here): a macro it defines differs per test folder (QT_TESTCASE_BUILDDIR).
#pragma once

#include "pch_widgets.h"

#ifdef __cplusplus
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif
