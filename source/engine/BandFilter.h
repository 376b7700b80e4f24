// A band's peaking filter: its coefficients as designed and each channel's history, and the
// recursion of the bell it adds.

#pragma once

/** A band's peaking filter: coefficients as designed (not normalised) and the history of each
    channel.

    The filter runs on its coefficients divided by a0, in single precision as designed. Since
    the design gives b1 and a1 the same value, the bell the band shapes (the filter's output
    less its input) obeys a recursion of its own:

        bell = (b0 - 1) x + (b2 - a2) x2 - a1 bell1 - a2 bell2

    which is the direct form I of the same transfer function with the input taken away. It is
    summed in double precision, on the band's double-precision input, with its history in double
    precision: the poles of a low, narrow peak lie within about 1e-4 of the unit circle, where
    each single-precision rounding would come back amplified up to some ten thousand times.
*/
struct BandFilter
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    /** Previous two inputs and bells of one channel. */
    struct History
    {
        double x1 = 0.0, x2 = 0.0, bell1 = 0.0, bell2 = 0.0;
    };

    History left, right;
};
