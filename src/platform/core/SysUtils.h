// The platform's general run-time routines in one include: formatting
// settings, number and date conversions, Format.
#pragma once

#include "platform/core/CodePage.h"
#include "platform/core/Conversions.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Decimal.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Strings.h"
