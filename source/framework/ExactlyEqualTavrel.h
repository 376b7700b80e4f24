// The exact floating-point comparison that later JUCE versions provide, for JUCE 7.0.5 and
// earlier.

#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

#if JUCE_MAJOR_VERSION < 7 || (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER <= 5)
/** The exact comparison that later JUCE versions provide, for JUCE 7.0.5 and earlier.

    Equivalent to operator==, without the float-equality warning: the product writes every
    comparison of floating-point numbers that is meant to be exact (a guard in front of a
    division, a scale's exact ends, a value that must survive a round trip unchanged) this way,
    so that -Wfloat-equal only points at comparisons that should be a tolerance or an ordered
    test.
*/
template <typename Type>
constexpr bool exactlyEqual (Type a, Type b)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wfloat-equal")
    return a == b;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
#endif

} // namespace juce
