#pragma once

/** The one-pole low-pass that smooths a band's added signal while its dark switch is on.

    Its state is kept in double precision: at a low centre frequency the coefficient is near
    1e-3, and a single-precision state would gather a thousand roundings' worth of error.
*/
struct DarkFilter
{
    /** One-pole coefficient, in [0, 1]. */
    float coeff = 1.0f;

    /** 1 - coeff. */
    float complement = 0.0f;

    /** Low-pass output of each channel. */
    double state[2] = { 0.0, 0.0 };
};
